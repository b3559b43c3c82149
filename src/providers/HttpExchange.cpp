#include "providers/HttpExchange.h"

#include "common/Log.h"
#include "providers/CurlFailure.h"

#include <QTimer>

#include <algorithm>
#include <cstring>

namespace velnora {
namespace {

bool sendable(const QByteArray& text) { return !text.contains('\r') && !text.contains('\n') && !text.contains('\0'); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The comma-separated elements of every header called `name`, trimmed, empty ones left out.
QList<QByteArray> elements(const HttpHeaders& headers, QByteArrayView name)
{
    QList<QByteArray> found;
    for (const auto& [key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& part : value.split(',')) {
            const QByteArray element = part.trimmed();
            if (!element.isEmpty())
                found.append(element);
        }
    }
    return found;
}

// Framing that libcurl would read leniently but no sound server sends: a length that is not a
// number, lengths that disagree, or a transfer coding other than chunked alone.
bool soundFraming(const HttpHeaders& headers)
{
    const QList<QByteArray> codings = elements(headers, "Transfer-Encoding");
    if (!codings.isEmpty() && (codings.size() != 1 || codings[0].compare("chunked", Qt::CaseInsensitive) != 0))
        return false;
    const QList<QByteArray> lengths = elements(headers, "Content-Length");
    return std::all_of(lengths.begin(), lengths.end(), [&](const QByteArray& length) {
        return length.size() <= 18 && std::all_of(length.begin(), length.end(), isDigit) && length.toLongLong() == lengths[0].toLongLong();
    });
}

HttpAnswer failure(const TransportError& error)
{
    HttpAnswer answer;
    answer.error = error;
    return answer;
}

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
    if (m_easy && m_session)
        m_session->stop(m_easy);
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
    if (!m_session)
        return abandoned();
    CURL* easy = m_session->open(*this);
    if (!easy)
        return fail(TransportError::of(TransportError::Kind::other));
    m_payload = body;
    m_started = true;
    m_easy = easy;
    // Waiting for a turn on the wire counts against the request's time like any other wait.
    touch();
    if (m_limits.transferLimit.count() > 0)
        m_whole->start(m_limits.transferLimit, [this] { fail(TransportError::of(TransportError::Kind::timedOut)); });
    m_session->start(easy, configure(easy));
}

curl_slist* HttpExchange::configure(CURL* easy) const
{
    const QUrl& url = m_request.url;
    curl_easy_setopt(easy, CURLOPT_URL, url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment).toEncoded().constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A body stays as it came: a coding that was not asked for makes it unreadable, never inflated.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (isLoopback(url))
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    const struct {
        const char* variable;
        CURLoption server;
        CURLoption proxy;
    } authorities[] = {{"SSL_CERT_FILE", CURLOPT_CAINFO, CURLOPT_PROXY_CAINFO}, {"SSL_CERT_DIR", CURLOPT_CAPATH, CURLOPT_PROXY_CAPATH}};
    for (const auto& authority : authorities) {
        const QByteArray value = qgetenv(authority.variable);
        if (value.isEmpty())
            continue;
        curl_easy_setopt(easy, authority.server, value.constData());
        curl_easy_setopt(easy, authority.proxy, value.constData());
    }
    if (m_request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (m_request.method != "GET" || !m_payload.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_payload.size()));
        if (m_request.method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, m_request.method.constData());
    }
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : m_request.headers)
        headers = curl_slist_append(headers, QByteArray(name + ": " + value).constData());
    // Without a coding of its own choosing a server sends the body as it is: nothing to inflate.
    headers = curl_slist_append(headers, "Accept-Encoding: identity");
    // The body goes with the request, without waiting for a "100 Continue" first.
    return curl_slist_append(headers, "Expect:");
}

bool HttpExchange::headerLine(QByteArrayView line)
{
    if (m_finished)
        return false;
    touch();
    // Trailers after a chunked body say nothing we use.
    if (m_headSeen)
        return true;
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("HTTP/")) {
        m_headers.clear();
        return true;
    }
    if (!line.isEmpty()) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            m_headers.append({line.first(colon).trimmed().toByteArray(), line.sliced(colon + 1).trimmed().toByteArray()});
        return true;
    }
    long status = 0;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    m_status = int(status);
    // A protocol switch was never asked for.
    if (m_status == 101)
        return endWith(failure(TransportError::of(TransportError::Kind::badServerResponse)));
    // An interim answer; the real one follows.
    if (m_status < 200)
        return true;
    return headEnded();
}

bool HttpExchange::headEnded()
{
    m_headSeen = true;
    if (!soundFraming(m_headers))
        return endWith(failure(TransportError::of(TransportError::Kind::badServerResponse)));
    if (m_receiver.head) {
        m_receiver.head(m_status, m_headers);
        return !m_finished;
    }
    // A coding that was not asked for makes the body useless however long it is.
    const QByteArray coding = headerValue(m_headers, "Content-Encoding").trimmed().toLower();
    if (!coding.isEmpty() && coding != "identity")
        return endWith(unreadableAnswer());
    return true;
}

bool HttpExchange::bodyData(QByteArrayView data)
{
    if (m_finished)
        return false;
    touch();
    if (m_receiver.data) {
        m_receiver.data(data);
        return !m_finished;
    }
    if (m_body.size() + data.size() > m_limits.maxAnswerBytes)
        return endWith(unreadableAnswer());
    m_body.append(data);
    return true;
}

size_t HttpExchange::uploadData(char* buffer, size_t size)
{
    if (m_finished)
        return CURL_READFUNC_ABORT;
    const size_t count = std::min(size, size_t(m_payload.size()) - m_uploaded);
    std::memcpy(buffer, m_payload.constData() + m_uploaded, count);
    m_uploaded += count;
    if (count > 0)
        touch();
    return count;
}

// libcurl sends a request again on a fresh connection when a kept one drops it. A body that
// went out once (audio, say) is not sent again here: the caller decides, and counts it.
bool HttpExchange::restartUpload() { return m_uploaded == 0; }

void HttpExchange::finished(CURL* easy, CURLcode code, const char* message)
{
    m_easy = nullptr;
    if (m_finished)
        return;
    if (m_ending)
        return complete(*m_ending);
    // libcurl takes a connection that ends within the headers as the end of the answer.
    if (code == CURLE_OK && !m_headSeen)
        return fail(TransportError::of(TransportError::Kind::networkConnectionLost));
    if (code == CURLE_OK)
        return answered();
    long osError = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
    fail(curlFailure(code, osError, message, m_request.url));
}

void HttpExchange::abandoned()
{
    m_easy = nullptr;
    abandon();
}

bool HttpExchange::endWith(HttpAnswer answer)
{
    m_ending = std::move(answer);
    return false;
}

void HttpExchange::answered()
{
    HttpAnswer answer;
    answer.status = m_status;
    answer.headers = m_headers;
    const QByteArray location = headerValue(answer.headers, "Location");
    if (answer.status >= 300 && answer.status < 400 && !location.isEmpty()) {
        const QUrl target = m_request.url.resolved(QUrl::fromEncoded(location));
        const auto origin = QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment;
        log::info(QStringLiteral("did not follow a redirect to %1").arg(target.toString(origin)));
    }
    answer.body = std::move(m_body);
    complete(answer);
}

void HttpExchange::touch()
{
    if (m_finished)
        return;
    m_idle->start(std::min(m_request.timeout, m_limits.idleTimeout), [this] { fail(TransportError::of(TransportError::Kind::timedOut)); });
}

void HttpExchange::cancel()
{
    if (m_finished)
        return;
    if (!m_started) {
        m_cancelledEarly = true;
        return;
    }
    fail(TransportError::of(TransportError::Kind::cancelled));
}

void HttpExchange::abandon()
{
    if (m_finished)
        return;
    m_done = nullptr;
    complete({});
}

HttpAnswer HttpExchange::unreadableAnswer() const
{
    HttpAnswer answer;
    answer.unreadable = true;
    answer.status = m_status;
    answer.headers = m_headers;
    return answer;
}

void HttpExchange::fail(const TransportError& error) { complete(failure(error)); }

void HttpExchange::complete(const HttpAnswer& answer)
{
    m_finished = true;
    m_idle->stop();
    m_whole->stop();
    if (CURL* easy = std::exchange(m_easy, nullptr); easy && m_session)
        m_session->stop(easy);
    m_body.clear();
    Done done = std::move(m_done);
    deleteLater();
    if (done)
        done(answer);
}

} // namespace velnora
