#pragma once

#include "common/Clock.h"
#include "providers/HttpRequest.h"
#include "providers/HttpSession.h"
#include "providers/SpeechError.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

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

// One request in flight through libcurl, on a connection of its session. The request's own
// time-out (reset whenever bytes move) and the whole-transfer limit run on the injected clock.
// `done` is called exactly once, from the event loop, never from inside send().
// A body counts only when it arrived whole: one cut short (by its length, a chunked body
// without its last chunk, or a reset) is a lost connection; broken framing is a bad server
// response. Requests carry keys and audio, so an exchange never follows a redirect (the
// redirect comes back as the answer) and never sends a body twice: a kept connection that
// drops the request is a lost connection for the caller to try again. Bodies are asked for
// without content coding, so nothing is inflated. Proxies come from the environment as curl
// reads them (http_proxy, https_proxy, all_proxy, no_proxy); loopback is never proxied.
// Certificates are checked against the system's authorities, or those of SSL_CERT_FILE and
// SSL_CERT_DIR when set.
class HttpExchange final : public QObject, private HttpTransferHooks {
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
    HttpExchange(HttpSession& session, Clock& clock, const HttpLimits& limits, const HttpRequest& request, Done done);
    void start(const QByteArray& body);
    curl_slist* configure(CURL* easy) const;
    bool headerLine(QByteArrayView line) override;
    bool bodyData(QByteArrayView data) override;
    size_t uploadData(char* buffer, size_t size) override;
    bool restartUpload() override;
    void finished(CURL* easy, CURLcode code, const char* message) override;
    void abandoned() override;
    bool headEnded();
    // Ends the exchange with `answer` once libcurl has stopped; false, to make it stop.
    bool endWith(HttpAnswer answer);
    void answered();
    void touch();
    HttpAnswer unreadableAnswer() const;
    void fail(const TransportError& error);
    void complete(const HttpAnswer& answer);

    QPointer<HttpSession> m_session;
    HttpLimits m_limits;
    HttpRequest m_request;
    QByteArray m_payload;
    size_t m_uploaded = 0;
    Done m_done;
    Receiver m_receiver;
    CURL* m_easy = nullptr;
    int m_status = -1;
    HttpHeaders m_headers;
    bool m_headSeen = false;
    QByteArray m_body;
    std::optional<HttpAnswer> m_ending;
    std::unique_ptr<Timer> m_idle;
    std::unique_ptr<Timer> m_whole;
    bool m_started = false;
    bool m_cancelledEarly = false;
    bool m_finished = false;
};

} // namespace velnora
