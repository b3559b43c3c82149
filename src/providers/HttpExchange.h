#pragma once

#include "common/Clock.h"
#include "providers/HttpRequest.h"
#include "providers/HttpResponseReader.h"
#include "providers/HttpSession.h"
#include "providers/SpeechError.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QAbstractSocket;

namespace velnora {

// What came back for one request: a transport failure, or an HTTP status with its headers and
// body.
struct HttpAnswer {
    std::optional<TransportError> error;
    int status = -1;
    QByteArray body;
    // The body cannot be used: it passed the size limit (and was cut off there) or came in a
    // content coding that was not asked for. The status is still known.
    bool unreadable = false;
    HttpHeaders headers{};
};

// The transfer limits of a session; tests shorten them.
struct HttpLimits {
    std::chrono::milliseconds idleTimeout{120000};
    // Zero: a transfer may take as long as bytes keep moving.
    std::chrono::milliseconds transferLimit{420000};
    qint64 maxAnswerBytes = 8 * 1024 * 1024;
};

// A session as the services use it: no persistent cookies, cache or credentials.
std::unique_ptr<HttpSession> makeSession();

// One HTTP/1.1 request in flight, on a connection of its session. The request's own time-out
// (reset whenever bytes move) and the whole-transfer limit run on the injected clock. `done`
// is called exactly once, from the event loop, never from inside send().
// A body counts only when it arrived whole: one cut short (by its length, or a chunked body
// without its last chunk) is a lost connection; broken framing is a bad server response.
// Requests carry keys and audio, so an exchange never follows a redirect: the redirect comes
// back as the answer. Bodies are asked for without content coding, so nothing is inflated.
class HttpExchange final : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const HttpAnswer&)>;
    // Takes a body as it arrives instead of collecting it: `head` once the status and headers are
    // in, then `data` for every piece. The answer `done` gets then has no body.
    struct Receiver {
        std::function<void(int status, const HttpHeaders& headers)> head;
        std::function<void(QByteArrayView data)> data;
    };

    // Collects the body, cut off as unreadable at `limits.maxAnswerBytes`.
    static QPointer<HttpExchange> send(HttpSession& session, Clock& clock, const HttpLimits& limits,
                                       const HttpRequest& request, const QByteArray& body, Done done);
    static QPointer<HttpExchange> receive(HttpSession& session, Clock& clock, const HttpLimits& limits,
                                          const HttpRequest& request, Receiver receiver, Done done);
    ~HttpExchange() override;

    // Ends the exchange as cancelled (code -999).
    void cancel();
    // Ends the exchange at once without calling `done`; may be called from its own callbacks.
    void abandon();

private:
    enum class Abort { cancelled, timedOut, unreadable };

    HttpExchange(HttpSession& session, Clock& clock, const HttpLimits& limits, const HttpRequest& request, Done done);
    void start(const QByteArray& body);
    void connectSocket(bool mayReuse);
    void sendRequest();
    void received();
    void closed();
    void socketFailed(QAbstractSocket::SocketError error);
    bool retryOnFreshConnection();
    void answered();
    void touch();
    void abort(Abort reason);
    void fail(const TransportError& error);
    void dropSocket();
    // Gives the session back this exchange's turn on the wire, or its place in the queue.
    void endTurn();
    void complete(const HttpAnswer& answer);

    QPointer<HttpSession> m_session;
    HttpLimits m_limits;
    HttpRequest m_request;
    QByteArray m_payload;
    Done m_done;
    Receiver m_receiver;
    QAbstractSocket* m_socket = nullptr;
    bool m_reused = false;
    std::optional<HttpResponseReader> m_reader;
    bool m_headSeen = false;
    QByteArray m_body;
    std::unique_ptr<Timer> m_idle;
    std::unique_ptr<Timer> m_whole;
    bool m_started = false;
    bool m_claimed = false;
    bool m_cancelledEarly = false;
    bool m_finished = false;
};

} // namespace velnora
