#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace velnora {

// The SHA-256 of a file in lowercase hex, or nothing when it cannot be read. Reads the whole
// file: call it off the main thread for a model file.
std::optional<QByteArray> sha256OfFile(const QString& path);

} // namespace velnora
