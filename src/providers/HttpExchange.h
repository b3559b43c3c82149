#pragma once

#include "common/Clock.h"
#include "providers/HttpRequest.h"
#include "providers/SpeechError.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace velnora {

// What came back for one request: a transport failure, or an HTTP status (-1 when the
// answer was not HTTP) with its body.
struct HttpAnswer {
    std::optional<TransportError> error;
    int status = -1;
    QByteArray body;
    // The body cannot be used: it passed the size limit (and was cut off there) or came in a
    // content coding that was not asked for. The status is still known.
    bool unreadable = false;
};

// The transfer limits of a session; tests shorten them.
struct HttpLimits {
    std::chrono::milliseconds idleTimeout{120000};
    std::chrono::milliseconds transferLimit{420000};
    qint64 maxAnswerBytes = 8 * 1024 * 1024;
};

// A session as the services use it: no persistent cookies, cache or credentials.
std::unique_ptr<QNetworkAccessManager> makeSession(const HttpLimits& limits);

// One request in flight. The request's own time-out (reset whenever bytes move) and the
// whole-transfer limit run on the injected clock. `done` is called exactly once, from the
// event loop, never from inside send().
// Requests carry keys and audio, so an exchange never follows a redirect: the redirect comes
// back as the answer. Bodies are asked for without content coding, so nothing is inflated.
class HttpExchange final : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const HttpAnswer&)>;

    static QPointer<HttpExchange> send(QNetworkAccessManager& session, Clock& clock, const HttpLimits& limits,
                                       const HttpRequest& request, const QByteArray& body, Done done);
    ~HttpExchange() override;

    // Ends the exchange as cancelled (code -999).
    void cancel();

private:
    enum class Abort { none, cancelled, timedOut, oversized };
    HttpAnswer answerFromServer(int status);

    HttpExchange(Clock& clock, const HttpLimits& limits, Done done);
    void start(QNetworkAccessManager& session, const HttpRequest& request, const QByteArray& body);
    void touch();
    void abort(Abort reason);
    void finish();
    void complete(const HttpAnswer& answer);

    HttpLimits m_limits;
    Done m_done;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<Timer> m_idle;
    std::unique_ptr<Timer> m_whole;
    std::chrono::milliseconds m_timeout{0};
    QByteArray m_body;
    Abort m_abort = Abort::none;
    bool m_finished = false;
};

} // namespace velnora
