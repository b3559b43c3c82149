#pragma once

#include "core/controller/AppController.h"
#include "core/controller/TakeHost.h"

#include <QObject>

namespace velnora {

// The transcription of one released take: stop the recorder, transcribe, rewrite, type.
// It owns the take's file and removes it however the take ends.
class ReleasedTake : public QObject {
    Q_OBJECT

public:
    ReleasedTake(const DictationNeighbours& neighbours, TakeHost& host, qint64 session, QObject* parent);
    ~ReleasedTake() override;

    // `held` is how long the take was recorded for, which its audio must roughly match.
    void start(std::chrono::milliseconds held);
    // Abandons the take at once; a result arriving later is ignored.
    void cancel();

private:
    void transcribed(const SpeechResult& result);
    void deliver(const QString& transcript);
    void typed(const std::optional<QString>& error);
    void fail(const QString& message);
    void end();

    const DictationNeighbours m_n;
    TakeHost& m_host;
    const qint64 m_session;
    QString m_file;
    SpeechRequest m_request;
    std::unique_ptr<TranscriptionHandle> m_handle;
    bool m_ended = false;
};

} // namespace velnora
