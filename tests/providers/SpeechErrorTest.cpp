#include "providers/SpeechError.h"
#include "providers/SpeechService.h"

#include <gtest/gtest.h>

using namespace velnora;
using Kind = TransportError::Kind;

TEST(SpeechErrorTest, Descriptions)
{
    const QString cut = QStringLiteral("\n\nThe connection was cut mid-request. A firewall (such as OpenSnitch or firewalld) or "
                                       "a VPN filter is the usual cause — check that Velnora is allowed to reach the network.");
    const TransportError timedOut = TransportError::of(Kind::timedOut);
    struct Case {
        SpeechError error;
        QString expected;
    };
    const Case cases[] = {
        {SpeechError::missingKey(SpeechProvider::openAI), QStringLiteral("OpenAI needs an API key. Add one in Settings → Providers.")},
        {SpeechError::missingKey(SpeechProvider::gemini), QStringLiteral("Google Gemini needs an API key. Add one in Settings → Providers.")},
        {SpeechError::badResponse(401), QStringLiteral("The provider rejected the API key (HTTP 401). Check it in Settings → Providers.")},
        {SpeechError::badResponse(403), QStringLiteral("The provider rejected the API key (HTTP 403). Check it in Settings → Providers.")},
        {SpeechError::badResponse(429), QStringLiteral("Rate limit or quota reached (HTTP 429). Wait a moment, or switch provider in Settings.")},
        {SpeechError::badResponse(503), QStringLiteral("The provider returned an unexpected response (HTTP 503).")},
        {SpeechError::badResponse(-1), QStringLiteral("The provider returned an unexpected response (HTTP -1).")},
        {SpeechError::providerMessage(QStringLiteral("Quota exceeded.\nSee docs")), QStringLiteral("Quota exceeded.\nSee docs")},
        {SpeechError::network(timedOut, 3), QStringLiteral("Network error after 3 attempts: ") + timedOut.description + QStringLiteral(" [URLError -1001]")},
        {SpeechError::network(TransportError::of(Kind::notConnectedToInternet), 1),
         QStringLiteral("Network error after 1 attempt: ") + TransportError::of(Kind::notConnectedToInternet).description
             + QStringLiteral(" [URLError -1009]\n\nThis computer reports no internet connection.")},
        {SpeechError::network(TransportError::of(Kind::networkConnectionLost), 3),
         QStringLiteral("Network error after 3 attempts: ") + TransportError::of(Kind::networkConnectionLost).description
             + QStringLiteral(" [URLError -1005]") + cut},
        {SpeechError::network(TransportError::of(Kind::cannotConnectToHost), 2),
         QStringLiteral("Network error after 2 attempts: ") + TransportError::of(Kind::cannotConnectToHost).description
             + QStringLiteral(" [URLError -1004]") + cut},
        {SpeechError::network(TransportError::of(Kind::secureConnectionFailed), 3),
         QStringLiteral("Network error after 3 attempts: ") + TransportError::of(Kind::secureConnectionFailed).description
             + QStringLiteral(" [URLError -1200]") + cut},
        {SpeechError::network(TransportError::other(-1002, QStringLiteral("Bad address.")), 1),
         QStringLiteral("Network error after 1 attempt: Bad address. [URLError -1002]")},
        {SpeechError::unreadableAudio(), QStringLiteral("The recording could not be read, so there was nothing to send.")},
        {SpeechError::modelMissing(), QStringLiteral("The offline model has not been downloaded yet. Open Settings → Providers and download it.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error.description(), c.expected);
}

TEST(SpeechErrorTest, TransportKindsCodesAndRetries)
{
    struct Case {
        QNetworkReply::NetworkError qt;
        Kind kind;
        int code;
        bool transient;
    };
    using E = QNetworkReply::NetworkError;
    const Case cases[] = {
        {E::OperationCanceledError, Kind::cancelled, -999, false},
        {E::TimeoutError, Kind::timedOut, -1001, true},
        {E::HostNotFoundError, Kind::cannotFindHost, -1003, true},
        {E::ConnectionRefusedError, Kind::cannotConnectToHost, -1004, true},
        {E::RemoteHostClosedError, Kind::networkConnectionLost, -1005, true},
        {E::TemporaryNetworkFailureError, Kind::networkConnectionLost, -1005, true},
        {E::NetworkSessionFailedError, Kind::notConnectedToInternet, -1009, false},
        {E::ProtocolFailure, Kind::badServerResponse, -1011, true},
        {E::SslHandshakeFailedError, Kind::secureConnectionFailed, -1200, true},
        {E::ProtocolUnknownError, Kind::other, -1002, false},
        {E::TooManyRedirectsError, Kind::other, -1007, false},
        {E::UnknownNetworkError, Kind::other, -1, false},
    };
    for (const Case& c : cases) {
        const TransportError error = TransportError::fromNetworkError(c.qt, QStringLiteral("Qt's own text"));
        EXPECT_EQ(error.kind, c.kind) << int(c.qt);
        EXPECT_EQ(error.code, c.code) << int(c.qt);
        EXPECT_EQ(error.isTransient(), c.transient) << int(c.qt);
        EXPECT_FALSE(error.description.isEmpty());
        EXPECT_TRUE(error.description.endsWith(u'.') || error.description == u"Qt's own text") << error.description.toStdString();
    }
    for (Kind kind : {Kind::dnsLookupFailed, Kind::resourceUnavailable})
        EXPECT_TRUE(TransportError::of(kind).isTransient());
    EXPECT_EQ(TransportError::of(Kind::dnsLookupFailed).code, -1006);
    EXPECT_EQ(TransportError::of(Kind::resourceUnavailable).code, -1008);
}

TEST(SpeechErrorTest, ProviderMessageAndSuggestedModel)
{
    EXPECT_EQ(SpeechService::providerMessage(R"({"error":{"message":"Bad key"}})"), QStringLiteral("Bad key"));
    for (const char* body : {R"({"error":{"message":3}})", R"({"error":"Bad key"})", R"({"message":"x"})", "<html>", "", "[{}]"})
        EXPECT_FALSE(SpeechService::providerMessage(body)) << body;

    EXPECT_EQ(SpeechService::suggestedModel(QStringLiteral("use models/gemini-2.5-flash, not models/x")),
              QStringLiteral("gemini-2.5-flash"));
    EXPECT_EQ(SpeechService::suggestedModel(QStringLiteral("models/gemini-3.0_pro.v2 is gone")), QStringLiteral("gemini-3.0_pro.v2"));
    EXPECT_FALSE(SpeechService::suggestedModel(QStringLiteral("model gemini-2.5-flash not found")));
    EXPECT_FALSE(SpeechService::suggestedModel(QStringLiteral("models/ only")));
}

TEST(SpeechErrorTest, ResultDescriptions)
{
    EXPECT_TRUE(SpeechResult::text(QString()).isSuccess());
    EXPECT_EQ(SpeechResult::cancelled().description(), QString());
    EXPECT_TRUE(SpeechResult::cancelled().isCancelled());
    EXPECT_EQ(SpeechResult::failure(SpeechError::modelMissing()).description(), SpeechError::modelMissing().description());
    EXPECT_EQ(SpeechResult::otherFailure(QStringLiteral("Decoder broke.")).description(), QStringLiteral("Decoder broke."));
}
