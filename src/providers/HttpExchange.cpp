#include "providers/HttpExchange.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace velnora {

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
    m_timeout = request.timeout;

    // HEAD goes through its own call so that Qt expects no body after the headers.
    if (request.method == "HEAD")
        m_reply = session.head(qrequest);
    else if (body.isEmpty() && request.method != "POST")
        m_reply = session.sendCustomRequest(qrequest, request.method);
    else
        m_reply = session.sendCustomRequest(qrequest, request.method, body);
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
        answer.oversized = true;
        answer.status = status.isValid() ? status.toInt() : -1;
        break;
    case Abort::none:
        if (!httpLevel) {
            answer.error = TransportError::fromNetworkError(error, m_reply->errorString());
        } else {
            answer.status = status.isValid() ? status.toInt() : -1;
            answer.body = std::move(m_body);
        }
        break;
    }
    complete(answer);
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
