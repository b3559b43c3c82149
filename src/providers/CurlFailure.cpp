#include "providers/CurlFailure.h"

#include "providers/NetworkReach.h"

#include <QUrl>

#include <cerrno>

#include <arpa/inet.h>

namespace velnora {
namespace {

using Kind = TransportError::Kind;

Kind kindOf(CURLcode code, long osError, QByteArrayView message)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return Kind::timedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Kind::cannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return osError == ECONNREFUSED ? Kind::connectionRefused : Kind::cannotConnectToHost;
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_FAIL_REWIND:
        return Kind::networkConnectionLost;
    case CURLE_RECV_ERROR:
        // Broken chunk framing is reported as a failed receive too.
        return message.contains("chunked-encoding") ? Kind::badServerResponse : Kind::networkConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL: // also what an answer that is not HTTP/1 or later gets
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_RANGE_ERROR:
    case CURLE_PROXY:
        return Kind::badServerResponse;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
        return Kind::secureConnectionFailed;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return Kind::serverCertificateUntrusted;
    default:
        return Kind::other;
    }
}

} // namespace

bool isLoopback(const QUrl& url)
{
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return true;
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    return inet_pton(AF_INET6, text.constData(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

TransportError curlFailure(CURLcode code, long osError, const char* message, const QUrl& url)
{
    if (code == CURLE_URL_MALFORMAT)
        return TransportError::unsupportedAddress();
    const Kind kind = kindOf(code, osError, QByteArrayView(message));
    if ((kind == Kind::cannotFindHost || kind == Kind::cannotConnectToHost) && !isLoopback(url) && !NetworkReach::hasRoute())
        return TransportError::of(Kind::notConnectedToInternet);
    if (kind == Kind::other)
        return TransportError::other(-1, QString::fromUtf8(curl_easy_strerror(code)) + u'.');
    return TransportError::of(kind);
}

} // namespace velnora
