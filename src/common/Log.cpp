#include "common/Log.h"

#include <systemd/sd-journal.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace velnora::log {
namespace {

std::mutex sinkMutex;
Sink currentSink;
std::atomic<bool> verboseLines = false;
std::atomic<bool> standardErrorFallback = false;

// Without journald (a container, a distribution without systemd) the journal is a hole: the
// lines go to standard error instead.
std::atomic<bool> journalRefused = false;

// libsystemd drops a line without a word when the journal's socket is missing, so the socket
// is what tells whether journald runs.
bool journaldRuns()
{
    static const bool runs = access("/run/systemd/journal/socket", F_OK) == 0;
    return runs;
}

void toJournal(Level level, const QString& message, bool echo = true)
{
    const QByteArray text = message.toUtf8();
    const int priority = level == Level::Error ? 3 : 6;
    if (!journalRefused && journaldRuns()) {
        const int sent = sd_journal_send("MESSAGE=%s", text.constData(), "PRIORITY=%i", priority,
                                         "SYSLOG_IDENTIFIER=com.kestu.velnora", "VELNORA_CATEGORY=speech", nullptr);
        if (sent >= 0) {
            if (echo && isatty(STDERR_FILENO))
                std::fprintf(stderr, "%s\n", text.constData());
            return;
        }
        journalRefused = true;
    }
    // A journal-only line is already told to the user elsewhere, on this same stream.
    if (echo && (standardErrorFallback || isatty(STDERR_FILENO)))
        std::fprintf(stderr, "%s\n", text.constData());
}

void write(Level level, const QString& message, bool echo = true)
{
    Sink sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = currentSink;
    }
    if (sink)
        sink(level, message);
    else
        toJournal(level, message, echo);
}

} // namespace

void info(const QString& message) { write(Level::Info, message); }
void error(const QString& message) { write(Level::Error, message); }
void journal(const QString& message, Level level) { write(level, message, false); }

void setVerbose(bool verbose) { verboseLines = verbose; }
void setStandardErrorFallback(bool fallback) { standardErrorFallback = fallback; }
bool isVerbose() { return verboseLines; }

QString dictated(const QString& text, const QString& language)
{
    if (verboseLines)
        return text;
    return QStringLiteral("%1 characters in %2").arg(text.size()).arg(language);
}

void setSink(Sink sink)
{
    std::lock_guard lock(sinkMutex);
    currentSink = std::move(sink);
}

} // namespace velnora::log
