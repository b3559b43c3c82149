#pragma once

#include <QString>

#include <functional>

// The diagnostic channel: subsystem "com.kestu.velnora", category "speech".
namespace velnora::log {

enum class Level { Info, Error };

void info(const QString& message);
void error(const QString& message);
// An info line for the journal only: the caller has shown it to the user already.
void journal(const QString& message);

// Dictated text is the user's own and the journal keeps it on disk: lines say only its length
// and language, unless the user started Velnora with --verbose.
void setVerbose(bool verbose);
bool isVerbose();
QString dictated(const QString& text, const QString& language);

// Replaces where lines go (tests capture them); an empty sink restores the journal.
using Sink = std::function<void(Level, const QString&)>;
void setSink(Sink sink);

} // namespace velnora::log
