/*
 * Types a transcript through a TextSink as a queue of jobs. type() flattens line breaks, splits
 * the text into chunks and appends a job. startNext, postNextChunk and finish then run the jobs
 * one at a time, posting one chunk per timer pause. m_typing says whether a job is running, so a
 * type() call made meanwhile only queues.
 */
#include "desktop/TextInjector.h"

#include "common/PlatformTexts.h"

#include <QRegularExpression>

namespace velnora {

QString description(InjectError error)
{
    switch (error) {
    case InjectError::notTrusted:
        return PlatformTexts::keyboardAccessMissing.toString();
    case InjectError::notTyped:
        return QStringLiteral("The text could not be typed at the cursor. Type it again with velnora last --type.");
    }
    // Reached only for a value outside the enum, which gets an empty description.
    return {};
}

TextInjector::TextInjector(TextSink& sink, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_sink(sink)
    , m_pauseTimer(clock.createTimer())
{
}

QStringList TextInjector::chunks(const QString& text)
{
    QStringList result;
    qsizetype start = 0;
    while (start < text.size()) {
        // For a 45-unit text this gives chunks of 20, 20 and 5. If unit 19 is a high surrogate and
        // unit 20 its low one, the first chunk shrinks to 19 and the pair opens the next chunk.
        qsizetype length = std::min(chunkSize, text.size() - start);
        // A pair cut in two would reach the application as two broken characters.
        if (start + length < text.size() && text[start + length - 1].isHighSurrogate() && text[start + length].isLowSurrogate())
            --length;
        result.append(text.mid(start, length));
        start += length;
    }
    return result;
}

QString TextInjector::typable(const QString& text)
{
    // For example, "a\r\n\tb" becomes "a b", because the whole run of break characters is one
    // match.
    static const QRegularExpression breaks(QStringLiteral("[\\t\\n\\v\\f\\r\\x{85}\\x{2028}\\x{2029}]+"));
    QString result = text;
    return result.replace(breaks, QStringLiteral(" "));
}

void TextInjector::type(const QString& text, Completion done)
{
    if (!m_sink.isTrusted()) {
        if (done)
            done(InjectError::notTrusted);
        return;
    }
    m_jobs.append({chunks(typable(text)), std::move(done)});
    if (!m_typing)
        startNext();
}

void TextInjector::startNext()
{
    if (m_jobs.isEmpty()) {
        m_typing = false;
        return;
    }
    m_typing = true;
    m_nextChunk = 0;
    m_sink.begin();
    postNextChunk();
}

void TextInjector::postNextChunk()
{
    const Job& job = m_jobs.first();
    if (m_nextChunk >= job.chunks.size()) {
        finish(std::nullopt);
        return;
    }
    // The index advances before the pause, so the timer callback posts the following chunk. A
    // failed post ends the job at once, and its remaining chunks are dropped.
    if (!m_sink.post(job.chunks[m_nextChunk++])) {
        finish(m_sink.accessRefused() ? InjectError::notTrusted : InjectError::notTyped);
        return;
    }
    m_pauseTimer->start(pause, [this] { postNextChunk(); });
}

void TextInjector::finish(std::optional<InjectError> error)
{
    // The callback is taken out and the job removed before done() runs. A type() called from
    // inside done() then only queues, because m_typing is still true, and startNext picks it up
    // afterwards.
    const Completion done = std::move(m_jobs.first().done);
    m_jobs.removeFirst();
    m_sink.end();
    if (done)
        done(error);
    startNext();
}

} // namespace velnora
