#pragma once

#include <QString>

#include <functional>

// The diagnostic channel: subsystem "com.kestu.velnora", category "speech".
namespace velnora::log {

enum class Level { Info, Error };

void info(const QString& message);
void error(const QString& message);

// Replaces where lines go (tests capture them); an empty sink restores the journal.
using Sink = std::function<void(Level, const QString&)>;
void setSink(Sink sink);

} // namespace velnora::log
