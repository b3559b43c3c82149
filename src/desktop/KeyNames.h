#pragma once

#include <QString>

#include <optional>

namespace velnora::KeyNames {

// The names of keys that type nothing readable (space, arrows, function keys, …).
std::optional<QString> name(qint64 keyCode);

} // namespace velnora::KeyNames
