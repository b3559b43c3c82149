#pragma once

#include "providers/SpeechProvider.h"

#include <QString>

#include <optional>

namespace velnora {

// A failure below HTTP, with the code of the URL-loading error it corresponds to.
struct TransportError {
    enum class Kind {
        cancelled,
        timedOut,
        cannotFindHost,
        cannotConnectToHost,
        // Something answered at the address and turned the connection down: nothing was cut.
        connectionRefused,
        networkConnectionLost,
        dnsLookupFailed,
        resourceUnavailable,
        notConnectedToInternet,
        badServerResponse,
        secureConnectionFailed,
        // The server's certificate does not prove who it is; trying again cannot change that.
        serverCertificateUntrusted,
        other,
    };

    Kind kind = Kind::other;
    int code = -1;
    QString description;

    static TransportError of(Kind kind);
    // `other` carries its own code and description.
    static TransportError other(int code, const QString& description);
    // An address whose scheme is neither http nor https.
    static TransportError unsupportedAddress();
    static TransportError tooManyRedirects();

    // Whether the upload loop tries again after it.
    bool isTransient() const;
};

// The failure of a transcription, with the sentence the user sees.
class SpeechError {
public:
    enum class Kind { missingKey, badResponse, provider, network, unreadableAudio, modelMissing };

    static SpeechError missingKey(SpeechProvider provider);
    static SpeechError badResponse(int status);
    // The server's message as it can be shown (see ServerText::shown).
    static SpeechError providerMessage(const QString& message);
    static SpeechError network(const TransportError& error, int attempts);
    static SpeechError unreadableAudio();
    static SpeechError modelMissing();

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    int attempts() const { return m_attempts; }
    const QString& message() const { return m_message; }
    const TransportError& transport() const { return m_transport; }
    SpeechProvider provider() const { return m_provider; }

    QString description() const;

private:
    explicit SpeechError(Kind kind) : m_kind(kind) { }

    Kind m_kind;
    SpeechProvider m_provider = SpeechProvider::google;
    int m_status = 0;
    int m_attempts = 0;
    QString m_message;
    TransportError m_transport;
};

// How a transcription ended: a transcript (possibly empty), a failure, or the caller's cancellation.
class SpeechResult {
public:
    static SpeechResult text(const QString& text);
    static SpeechResult failure(const SpeechError& error);
    // A failure that is not a SpeechError (passed through from the on-device engine, say).
    static SpeechResult otherFailure(const QString& description);
    static SpeechResult cancelled();

    bool isSuccess() const { return m_state == State::success; }
    bool isCancelled() const { return m_state == State::cancelled; }
    const QString& transcript() const { return m_text; }
    const std::optional<SpeechError>& error() const { return m_error; }
    // The sentence to show for a failure; empty for success and cancellation.
    QString description() const;

private:
    enum class State { success, failure, cancelled };
    State m_state = State::success;
    QString m_text;
    std::optional<SpeechError> m_error;
};

} // namespace velnora
