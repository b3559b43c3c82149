/*
 * Turns failures into the sentence a user sees. TransportError::of fixes a code and English text
 * for each transport kind, and isTransient decides which of them the upload loop retries.
 * SpeechError records one failure kind with the data its sentence needs. SpeechResult wraps a
 * transcript, a failure or a cancellation, and its description() prefers the SpeechError's
 * sentence over free text.
 */
#include "providers/SpeechError.h"

#include "common/PlatformTexts.h"
#include "providers/ServerText.h"

namespace velnora {

TransportError TransportError::of(Kind kind)
{
    switch (kind) {
    case Kind::cancelled:
        return {kind, -999, QStringLiteral("The request was cancelled.")};
    case Kind::timedOut:
        return {kind, -1001, QStringLiteral("The request timed out.")};
    case Kind::cannotFindHost:
        return {kind, -1003, QStringLiteral("A server with the specified hostname could not be found.")};
    case Kind::cannotConnectToHost:
    // Refused and cannot-connect share a code and a text; only the kind tells them apart, which
    // decides the hint description() adds.
    case Kind::connectionRefused:
        return {kind, -1004, QStringLiteral("Could not connect to the server.")};
    case Kind::networkConnectionLost:
        return {kind, -1005, QStringLiteral("The network connection was lost.")};
    case Kind::dnsLookupFailed:
        return {kind, -1006, QStringLiteral("The name lookup of the server failed.")};
    case Kind::resourceUnavailable:
        return {kind, -1008, QStringLiteral("The resource is unavailable.")};
    case Kind::notConnectedToInternet:
        return {kind, -1009, QStringLiteral("The Internet connection appears to be offline.")};
    case Kind::badServerResponse:
        return {kind, -1011, QStringLiteral("The server returned a response that could not be read.")};
    case Kind::secureConnectionFailed:
        return {kind, -1200, QStringLiteral("A secure connection to the server could not be made.")};
    case Kind::serverCertificateUntrusted:
        return {kind, -1202, QStringLiteral("The certificate for this server is invalid.")};
    case Kind::other:
        break;
    }
    // Kind::other ends here with code -1; callers with a real code and text use other() instead.
    return {Kind::other, -1, QStringLiteral("An unknown network error occurred.")};
}

TransportError TransportError::other(int code, const QString& description) { return {Kind::other, code, description}; }

TransportError TransportError::unsupportedAddress()
{
    return other(-1002, QStringLiteral("The address is not a supported web address."));
}

TransportError TransportError::tooManyRedirects() { return other(-1007, QStringLiteral("There were too many redirects.")); }

// Cancelled, notConnectedToInternet, serverCertificateUntrusted and other return false, so the
// loop stops at the first of them.
bool TransportError::isTransient() const
{
    switch (kind) {
    case Kind::timedOut:
    case Kind::cannotFindHost:
    case Kind::cannotConnectToHost:
    case Kind::connectionRefused:
    case Kind::networkConnectionLost:
    case Kind::dnsLookupFailed:
    case Kind::resourceUnavailable:
    case Kind::badServerResponse:
    case Kind::secureConnectionFailed:
        return true;
    default:
        return false;
    }
}

SpeechError SpeechError::missingKey(SpeechProvider provider)
{
    SpeechError error(Kind::missingKey);
    error.m_provider = provider;
    return error;
}

SpeechError SpeechError::badResponse(int status)
{
    SpeechError error(Kind::badResponse);
    error.m_status = status;
    return error;
}

SpeechError SpeechError::providerMessage(const QString& message)
{
    SpeechError error(Kind::provider);
    // Sanitized when the error is created, so description() can return the text unchanged.
    error.m_message = ServerText::shown(message);
    return error;
}

SpeechError SpeechError::network(const TransportError& transport, int attempts)
{
    SpeechError error(Kind::network);
    error.m_transport = transport;
    error.m_attempts = attempts;
    return error;
}

SpeechError SpeechError::unreadableAudio() { return SpeechError(Kind::unreadableAudio); }
SpeechError SpeechError::modelMissing() { return SpeechError(Kind::modelMissing); }

QString SpeechError::description() const
{
    switch (m_kind) {
    case Kind::missingKey:
        return SpeechProviders::name(m_provider) + QStringLiteral(" needs an API key. Add one in Settings → Providers.");
    case Kind::badResponse:
        // 401 and 403 point at the key and 429 at limits; any other status, such as 500, gets the
        // generic sentence with its number.
        if (m_status == 401 || m_status == 403)
            return QStringLiteral("The provider rejected the API key (HTTP %1). Check it in Settings → Providers.").arg(m_status);
        if (m_status == 429)
            return QStringLiteral("Rate limit or quota reached (HTTP 429). Wait a moment, or switch provider in Settings.");
        return QStringLiteral("The provider returned an unexpected response (HTTP %1).").arg(m_status);
    case Kind::provider:
        return m_message;
    case Kind::network: {
        // Example: three attempts ending in a timeout read "Network error after 3 attempts: The
        // request timed out. [-1001]".
        const QString attempts = m_attempts == 1 ? QStringLiteral("1 attempt") : QStringLiteral("%1 attempts").arg(m_attempts);
        QString text = QStringLiteral("Network error after ") + attempts + QStringLiteral(": ") + m_transport.description
                       + QStringLiteral(" [%1]").arg(m_transport.code);
        using K = TransportError::Kind;
        // A connection cut partway gets the connection hint and being offline gets the offline
        // hint; refused connections and every other kind get none.
        switch (m_transport.kind) {
        case K::networkConnectionLost:
        case K::cannotConnectToHost:
        case K::secureConnectionFailed:
            text += QStringLiteral("\n\n") + PlatformTexts::connectionCut.toString();
            break;
        case K::notConnectedToInternet:
            text += QStringLiteral("\n\n") + PlatformTexts::noInternet.toString();
            break;
        default:
            break;
        }
        return text;
    }
    case Kind::unreadableAudio:
        return QStringLiteral("The recording could not be read, so there was nothing to send.");
    case Kind::modelMissing:
        return QStringLiteral("The offline model has not been downloaded yet. Open Settings → Providers and download it.");
    }
    // Not reached for a valid kind, since every enumerator returns above.
    return {};
}

SpeechResult SpeechResult::text(const QString& text)
{
    SpeechResult result;
    result.m_text = text;
    return result;
}

SpeechResult SpeechResult::failure(const SpeechError& error)
{
    SpeechResult result;
    result.m_state = State::failure;
    result.m_error = error;
    return result;
}

// The description is stored in m_text, so transcript() of such a result returns that description
// rather than a transcript.
SpeechResult SpeechResult::otherFailure(const QString& description)
{
    SpeechResult result;
    result.m_state = State::failure;
    result.m_text = description;
    return result;
}

SpeechResult SpeechResult::cancelled()
{
    SpeechResult result;
    result.m_state = State::cancelled;
    return result;
}

QString SpeechResult::description() const
{
    if (m_state != State::failure)
        return {};
    // A failure without a SpeechError comes only from otherFailure(), whose text is the
    // description.
    return m_error ? m_error->description() : m_text;
}

} // namespace velnora
