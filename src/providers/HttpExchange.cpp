#include "providers/HttpExchange.h"

#include "common/Log.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace velnora {
namespace {

// What one connection buffers ahead of us, and the most taken from it at a time: a server
// faster than the event loop cannot pile its answer up in memory past the cap.
constexpr qint64 readAhead = 256 * 1024;
constexpr qint64 readPiece = 64 * 1024;

bool isSecure(const QUrl& url) { return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0; }

bool sendable(const QByteArray& text) { return !text.contains('\r') && !text.contains('\n') && !text.contains('\0'); }

} // namespace

std::unique_ptr<HttpSession> makeSession() { return std::make_unique<HttpSession>(); }

QPointer<HttpExchange> HttpExchange::send(HttpSession& session, Clock& clock, const HttpLimits& limits,
                                          const HttpRequest& request, const QByteArray& body, Done done)
{
    auto* exchange = new HttpExchange(session, clock, limits, request, std::move(done));
    QPointer<HttpExchange> handle(exchange);
    // Start from the event loop so a caller never sees its callback before send() returns.
    QTimer::singleShot(0, exchange, [exchange, body] { exchange->start(body); });
    return handle;
}

QPointer<HttpExchange> HttpExchange::receive(HttpSession& session, Clock& clock, const HttpLimits& limits,
                                             const HttpRequest& request, Receiver receiver, Done done)
{
    QPointer<HttpExchange> handle = send(session, clock, limits, request, {}, std::move(done));
    handle->m_receiver = std::move(receiver);
    return handle;
}

HttpExchange::HttpExchange(HttpSession& session, Clock& clock, const HttpLimits& limits, const HttpRequest& request, Done done)
    : m_session(&session)
    , m_limits(limits)
    , m_request(request)
    , m_done(std::move(done))
    , m_idle(clock.createTimer())
    , m_whole(clock.createTimer())
{
}

HttpExchange::~HttpExchange()
{
    dropSocket();
    endTurn();
}

void HttpExchange::start(const QByteArray& body)
{
    if (m_finished)
        return;
    if (m_cancelledEarly)
        return fail(TransportError::of(TransportError::Kind::cancelled));
    const QString scheme = m_request.url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || m_request.url.host().isEmpty())
        return fail(TransportError::unsupportedAddress());
    for (const auto& [name, value] : m_request.headers) {
        if (!sendable(name) || !sendable(value) || name.isEmpty())
            return fail(TransportError::other(-1, QStringLiteral("The request has a header that cannot be sent (%1).")
                                                      .arg(QString::fromLatin1(name.left(40).toPercentEncoding()))));
    }
    if (isSecure(m_request.url) && !QSslSocket::supportsSsl())
        return fail(TransportError::of(TransportError::Kind::secureConnectionFailed));
    m_payload = body;
    m_started = true;
    // Waiting for a turn counts against the request's time like any other wait.
    touch();
    if (m_limits.transferLimit.count() > 0)
        m_whole->start(m_limits.transferLimit, [this] { abort(Abort::timedOut); });
    const auto go = [this] {
        m_claimed = true;
        connectSocket(true);
    };
    if (!m_session || m_session->claim(m_request.url, this, go))
        go();
}

void HttpExchange::connectSocket(bool mayReuse)
{
    m_reader.emplace(m_request.method == "HEAD");
    m_headSeen = false;
    m_body.clear();
    m_socket = mayReuse && m_session ? m_session->reuse(m_request.url) : nullptr;
    m_reused = m_socket != nullptr;
    const bool secure = isSecure(m_request.url);
    if (!m_socket)
        m_socket = secure ? new QSslSocket : new QTcpSocket;
    m_socket->setParent(this);
    m_socket->setReadBufferSize(readAhead);
    connect(m_socket, &QAbstractSocket::readyRead, this, &HttpExchange::received);
    connect(m_socket, &QAbstractSocket::bytesWritten, this, &HttpExchange::touch);
    connect(m_socket, &QAbstractSocket::disconnected, this, &HttpExchange::closed);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &HttpExchange::socketFailed);
    if (m_reused)
        return sendRequest();

    const QString host = m_request.url.host();
    const quint16 port = quint16(m_request.url.port(secure ? 443 : 80));
    if (auto* tls = qobject_cast<QSslSocket*>(m_socket)) {
        // Qt's default configuration verifies the certificate chain and the host name.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
        tls->setSslConfiguration(configuration);
        connect(tls, &QSslSocket::encrypted, this, &HttpExchange::sendRequest);
        tls->connectToHostEncrypted(host, port);
    } else {
        connect(m_socket, &QAbstractSocket::connected, this, &HttpExchange::sendRequest);
        m_socket->connectToHost(host, port);
    }
}

void HttpExchange::sendRequest()
{
    const QUrl& url = m_request.url;
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray head = m_request.method + ' ' + target + " HTTP/1.1\r\nHost: "
        + url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    for (const auto& [name, value] : m_request.headers)
        head += name + ": " + value + "\r\n";
    // Without a coding of its own choosing a server sends the body as it is: nothing to inflate.
    head += "Accept-Encoding: identity\r\n";
    if (!m_payload.isEmpty() || m_request.method == "POST" || m_request.method == "PUT" || m_request.method == "PATCH")
        head += "Content-Length: " + QByteArray::number(m_payload.size()) + "\r\n";
    head += "\r\n";
    m_socket->write(head);
    m_socket->write(m_payload);
    touch();
}

void HttpExchange::received()
{
    if (m_finished || !m_socket)
        return;
    touch();
    QByteArray piece;
    while (m_socket->bytesAvailable() > 0) {
        const QByteArray bytes = m_socket->read(readPiece);
        piece.clear();
        m_reader->read(bytes, m_receiver.data ? piece : m_body);
        if (!m_headSeen && m_reader->hasHead()) {
            m_headSeen = true;
            if (m_receiver.head) {
                m_receiver.head(m_reader->status(), m_reader->headers());
                if (m_finished)
                    return;
            } else {
                // A coding that was not asked for makes the body useless however long it is.
                const QByteArray coding = headerValue(m_reader->headers(), "Content-Encoding").trimmed().toLower();
                if (!coding.isEmpty() && coding != "identity")
                    return abort(Abort::unreadable);
            }
        }
        if (m_receiver.data && !piece.isEmpty()) {
            m_receiver.data(piece);
            if (m_finished)
                return;
        }
        if (!m_receiver.data && m_body.size() > m_limits.maxAnswerBytes)
            return abort(Abort::unreadable);
        switch (m_reader->state()) {
        case HttpResponseReader::State::complete:
            return answered();
        case HttpResponseReader::State::malformed:
            return fail(TransportError::of(TransportError::Kind::badServerResponse));
        default:
            break;
        }
    }
}

void HttpExchange::closed()
{
    if (m_finished || !m_socket)
        return;
    received();
    if (m_finished)
        return;
    m_reader->closed();
    if (m_reader->state() == HttpResponseReader::State::complete)
        return answered();
    if (!retryOnFreshConnection())
        fail(TransportError::of(TransportError::Kind::networkConnectionLost));
}

void HttpExchange::socketFailed(QAbstractSocket::SocketError error)
{
    if (m_finished || !m_socket)
        return;
    if (error == QAbstractSocket::RemoteHostClosedError)
        return closed();
    const TransportError transport = TransportError::fromSocketError(error, m_socket->errorString());
    if (transport.kind == TransportError::Kind::networkConnectionLost && retryOnFreshConnection())
        return;
    fail(transport);
}

bool HttpExchange::retryOnFreshConnection()
{
    // A kept connection the server closed before it took the request: the request never got
    // there, so it goes again, once, on a connection of its own.
    if (!m_reused || m_reader->started())
        return false;
    dropSocket();
    connectSocket(false);
    return true;
}

void HttpExchange::answered()
{
    HttpAnswer answer;
    answer.status = m_reader->status();
    answer.headers = m_reader->headers();
    const QByteArray location = headerValue(answer.headers, "Location");
    if (answer.status >= 300 && answer.status < 400 && !location.isEmpty()) {
        const QUrl target = m_request.url.resolved(QUrl::fromEncoded(location));
        const auto origin = QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment;
        log::info(QStringLiteral("did not follow a redirect to %1").arg(target.toString(origin)));
    }
    answer.body = std::move(m_body);
    if (m_reader->keepsConnection() && m_socket->bytesAvailable() == 0 && m_session) {
        m_socket->disconnect(this);
        m_session->keep(m_request.url, std::exchange(m_socket, nullptr));
    }
    complete(answer);
}

void HttpExchange::touch()
{
    if (m_finished)
        return;
    m_idle->start(std::min(m_request.timeout, m_limits.idleTimeout), [this] { abort(Abort::timedOut); });
}

void HttpExchange::cancel()
{
    if (m_finished)
        return;
    if (!m_started) {
        m_cancelledEarly = true;
        return;
    }
    abort(Abort::cancelled);
}

void HttpExchange::abandon()
{
    if (m_finished)
        return;
    m_done = nullptr;
    complete({});
}

void HttpExchange::abort(Abort reason)
{
    if (m_finished)
        return;
    switch (reason) {
    case Abort::cancelled:
        return fail(TransportError::of(TransportError::Kind::cancelled));
    case Abort::timedOut:
        return fail(TransportError::of(TransportError::Kind::timedOut));
    case Abort::unreadable:
        break;
    }
    HttpAnswer answer;
    answer.unreadable = true;
    answer.status = m_reader->status();
    answer.headers = m_reader->headers();
    complete(answer);
}

void HttpExchange::endTurn()
{
    if (!m_session)
        return;
    if (m_claimed)
        m_session->release(m_request.url);
    else
        m_session->withdraw(this);
    m_claimed = false;
}

void HttpExchange::fail(const TransportError& error)
{
    HttpAnswer answer;
    answer.error = error;
    complete(answer);
}

void HttpExchange::dropSocket()
{
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

void HttpExchange::complete(const HttpAnswer& answer)
{
    m_finished = true;
    m_idle->stop();
    m_whole->stop();
    dropSocket();
    endTurn();
    m_body.clear();
    Done done = std::move(m_done);
    deleteLater();
    if (done)
        done(answer);
}

} // namespace velnora
