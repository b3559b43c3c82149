#pragma once

#include <QString>

#include <functional>

// The diagnostic channel: subsystem "com.kestu.velnora", category "speech".
namespace velnora::log {

enum class Level { Info, Error };

void info(const QString& message);
void error(const QString& message);
// A line for the journal only: the user is told elsewhere, once (the start-up line).
void journal(const QString& message, Level level = Level::Info);

// Dictated text is the user's own and the journal keeps it on disk: lines say only its length
// and language, unless the user started Velnora with --verbose.
void setVerbose(bool verbose);
bool isVerbose();

// Without journald, the lines of the running service go to standard error whatever it is
// connected to: they are its only diagnostics. A one-shot command prints its own outcome, and
// its lines reach standard error only on a terminal.
void setStandardErrorFallback(bool fallback);
QString dictated(const QString& text, const QString& language);

// Replaces where lines go (tests capture them); an empty sink restores the journal.
using Sink = std::function<void(Level, const QString&)>;
void setSink(Sink sink);

} // namespace velnora::log
