#include "providers/HttpExchange.h"

#include "common/Log.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace velnora {
namespace {

constexpr qint64 readAhead = 256 * 1024;

} // namespace

std::unique_ptr<QNetworkAccessManager> makeSession(const HttpLimits& limits)
{
    auto session = std::make_unique<QNetworkAccessManager>();
    session->setCookieJar(nullptr);
    session->setCache(nullptr);
    session->setAutoDeleteReplies(false);
    // Qt's own idle time-out backs up the clock-driven one.
    session->setTransferTimeout(int(limits.idleTimeout.count()));
    return session;
}

QPointer<HttpExchange> HttpExchange::send(QNetworkAccessManager& session, Clock& clock, const HttpLimits& limits,
                                          const HttpRequest& request, const QByteArray& body, Done done)
{
    auto* exchange = new HttpExchange(clock, limits, std::move(done));
    QPointer<HttpExchange> handle(exchange);
    // Start from the event loop so a caller never sees its callback before send() returns.
    QTimer::singleShot(0, exchange, [exchange, &session, request, body] { exchange->start(session, request, body); });
    return handle;
}

HttpExchange::HttpExchange(Clock& clock, const HttpLimits& limits, Done done)
    : m_limits(limits)
    , m_done(std::move(done))
    , m_idle(clock.createTimer())
    , m_whole(clock.createTimer())
{
}

HttpExchange::~HttpExchange()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void HttpExchange::start(QNetworkAccessManager& session, const HttpRequest& request, const QByteArray& body)
{
    if (m_abort == Abort::cancelled) {
        complete({TransportError::of(TransportError::Kind::cancelled), -1, {}, false});
        return;
    }
    QNetworkRequest qrequest(request.url);
    for (const auto& [name, value] : request.headers)
        qrequest.setRawHeader(name, value);
    qrequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    qrequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    qrequest.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    qrequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Without a coding of its own choosing Qt would inflate answers unbounded before we see a byte.
    qrequest.setRawHeader("Accept-Encoding", "identity");
    m_timeout = request.timeout;

    // HEAD goes through its own call so that Qt expects no body after the headers.
    if (request.method == "HEAD")
        m_reply = session.head(qrequest);
    else if (body.isEmpty() && request.method != "POST")
        m_reply = session.sendCustomRequest(qrequest, request.method);
    else
        m_reply = session.sendCustomRequest(qrequest, request.method, body);
    // Qt's network thread stops reading the socket while this much waits for us, so a server
    // faster than the event loop cannot pile its answer up in memory past the cap.
    m_reply->setReadBufferSize(readAhead);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        m_body += m_reply->readAll();
        touch();
        if (m_body.size() > m_limits.maxAnswerBytes)
            abort(Abort::oversized);
    });
    connect(m_reply, &QNetworkReply::uploadProgress, this, [this] { touch(); });
    connect(m_reply, &QNetworkReply::finished, this, [this] { finish(); });
    touch();
    m_whole->start(m_limits.transferLimit, [this] { abort(Abort::timedOut); });
}

void HttpExchange::touch()
{
    if (m_finished)
        return;
    m_idle->start(std::min(m_timeout, m_limits.idleTimeout), [this] { abort(Abort::timedOut); });
}

void HttpExchange::cancel()
{
    if (m_finished)
        return;
    if (!m_reply) {
        m_abort = Abort::cancelled;
        return;
    }
    abort(Abort::cancelled);
}

void HttpExchange::abort(Abort reason)
{
    if (m_finished || !m_reply)
        return;
    m_abort = reason;
    m_reply->abort();
}

void HttpExchange::finish()
{
    if (m_finished || !m_reply)
        return;
    if (m_reply->isOpen())
        m_body += m_reply->readAll();
    HttpAnswer answer;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = m_reply->error();
    // Qt reports HTTP error statuses as content, protocol or server errors; with a status line
    // received those are answers. Failures of the connection or the framing are not.
    const bool httpLevel = error == QNetworkReply::NoError
        || (status.isValid() && error >= 201 && error != QNetworkReply::ProtocolFailure
            && error != QNetworkReply::ProtocolUnknownError);
    switch (m_abort) {
    case Abort::cancelled:
        answer.error = TransportError::of(TransportError::Kind::cancelled);
        break;
    case Abort::timedOut:
        answer.error = TransportError::of(TransportError::Kind::timedOut);
        break;
    case Abort::oversized:
        answer.unreadable = true;
        answer.status = status.isValid() ? status.toInt() : -1;
        break;
    case Abort::none:
        if (!httpLevel)
            answer.error = TransportError::fromNetworkError(error, m_reply->errorString());
        else
            answer = answerFromServer(status.isValid() ? status.toInt() : -1);
        break;
    }
    complete(answer);
}

HttpAnswer HttpExchange::answerFromServer(int status)
{
    HttpAnswer answer;
    answer.status = status;
    // Qt takes a connection closed in the middle of a body for its end: a body shorter than
    // its declared length was cut off on the way.
    bool declared = false;
    const qint64 length = m_reply->rawHeader("Content-Length").toLongLong(&declared);
    const bool bodyExpected = m_reply->operation() != QNetworkAccessManager::HeadOperation && status != 204 && status != 304;
    if (declared && bodyExpected && m_body.size() < length) {
        answer.error = TransportError::of(TransportError::Kind::networkConnectionLost);
        return answer;
    }
    if (status >= 300 && status < 400 && m_reply->hasRawHeader("Location")) {
        const QUrl target = m_reply->url().resolved(QUrl::fromEncoded(m_reply->rawHeader("Location")));
        const auto origin = QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment;
        log::info(QStringLiteral("did not follow a redirect to %1").arg(target.toString(origin)));
    }
    const QByteArray coding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
    answer.unreadable = !coding.isEmpty() && coding != "identity";
    answer.body = std::move(m_body);
    return answer;
}

void HttpExchange::complete(const HttpAnswer& answer)
{
    m_finished = true;
    m_idle->stop();
    m_whole->stop();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    Done done = std::move(m_done);
    deleteLater();
    if (done)
        done(answer);
}

} // namespace velnora
