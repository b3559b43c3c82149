#pragma once

#include "common/Clock.h"
#include "desktop/TextSink.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velnora {

// notTrusted: the desktop lets Velnora post no keys. notTyped: keys were allowed but some of the
// text did not go out (the connection to the desktop was lost, the window did not take a paste).
enum class InjectError { notTrusted, notTyped };
QString description(InjectError error);

// Types a transcript at the cursor in chunks of at most 20 UTF-16 units, pausing after
// each chunk without holding up the event loop.
class TextInjector : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype chunkSize = 20;
    static constexpr std::chrono::milliseconds pause{10};
    using Completion = std::function<void(std::optional<InjectError>)>;

    TextInjector(TextSink& sink, Clock& clock, QObject* parent = nullptr);

    // Calls `done` once the last chunk is posted, or with the failure: at once when the sink is not
    // trusted, or after the first chunk the sink could not post (the rest is not typed: text
    // that did arrive stays in order, and the whole take can be typed again from the last
    // transcript). A new call while one is typing queues behind it, so texts never interleave.
    void type(const QString& text, Completion done);

    // The chunks a text is sent in: 20 units each, never splitting a surrogate pair.
    static QStringList chunks(const QString& text);
    // The text as typed: Return or Tab would send a message or run a command, so each run of
    // line breaks and tabs becomes one space.
    static QString typable(const QString& text);

private:
    struct Job {
        QStringList chunks;
        Completion done;
    };
    void startNext();
    void postNextChunk();
    void finish(std::optional<InjectError> error);

    TextSink& m_sink;
    std::unique_ptr<Timer> m_pauseTimer;
    QList<Job> m_jobs;
    qsizetype m_nextChunk = 0;
    bool m_typing = false;
};

} // namespace velnora
