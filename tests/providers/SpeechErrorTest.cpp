/*
 * Covers the failure texts users see and the helpers behind them. It tests SpeechError
 * descriptions and how curlFailure maps a curl code, OS error and message to a TransportError
 * kind, code and retry decision. It also checks how SpeechService pulls a provider message and a
 * suggested model out of error text, how ServerText cleans and cuts text from servers, and how
 * TranscriptionWatchdog sizes its time limit from the recording length. Most tests trace a table
 * through one call; the last one is a fixed-seed fuzz of ServerText.
 */
#include "providers/SpeechError.h"
#include "providers/CurlFailure.h"
#include "providers/ServerText.h"
#include "providers/SpeechService.h"
#include "providers/TranscriptionWatchdog.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velnora;
using Kind = TransportError::Kind;

TEST(SpeechErrorTest, Descriptions)
{
    // This note is added only for kinds where the connection was dropped partway.
    const QString cut = QStringLiteral("\n\nThe connection was cut mid-request. A firewall (such as OpenSnitch or firewalld) or "
                                       "a VPN filter is the usual cause — check that Velnora is allowed to reach the network.");
    const TransportError timedOut = TransportError::of(Kind::timedOut);
    struct Case {
        SpeechError error;
        QString expected;
    };
    // 401 and 403 both read as a rejected key and 429 as a quota limit, while any other status,
    // even -1, gets the generic text. Network messages use "attempt" for one and "attempts"
    // otherwise, then give the description, then the bracketed code, then a note that depends on
    // the kind. No-internet gets its own note; lost connections, failed host connections and
    // failed secure connections get the cut note; refused, certificate and other failures get
    // none.
    const Case cases[] = {
        {SpeechError::missingKey(SpeechProvider::openAI), QStringLiteral("OpenAI needs an API key. Add one in Settings → Providers.")},
        {SpeechError::missingKey(SpeechProvider::gemini), QStringLiteral("Google Gemini needs an API key. Add one in Settings → Providers.")},
        {SpeechError::badResponse(401), QStringLiteral("The provider rejected the API key (HTTP 401). Check it in Settings → Providers.")},
        {SpeechError::badResponse(403), QStringLiteral("The provider rejected the API key (HTTP 403). Check it in Settings → Providers.")},
        {SpeechError::badResponse(429), QStringLiteral("Rate limit or quota reached (HTTP 429). Wait a moment, or switch provider in Settings.")},
        {SpeechError::badResponse(503), QStringLiteral("The provider returned an unexpected response (HTTP 503).")},
        {SpeechError::badResponse(-1), QStringLiteral("The provider returned an unexpected response (HTTP -1).")},
        {SpeechError::providerMessage(QStringLiteral("Quota exceeded.\nSee docs")), QStringLiteral("Quota exceeded.\nSee docs")},
        {SpeechError::network(timedOut, 3), QStringLiteral("Network error after 3 attempts: ") + timedOut.description + QStringLiteral(" [-1001]")},
        {SpeechError::network(TransportError::of(Kind::notConnectedToInternet), 1),
         QStringLiteral("Network error after 1 attempt: ") + TransportError::of(Kind::notConnectedToInternet).description
             + QStringLiteral(" [-1009]\n\nThis computer reports no internet connection.")},
        {SpeechError::network(TransportError::of(Kind::networkConnectionLost), 3),
         QStringLiteral("Network error after 3 attempts: ") + TransportError::of(Kind::networkConnectionLost).description
             + QStringLiteral(" [-1005]") + cut},
        {SpeechError::network(TransportError::of(Kind::cannotConnectToHost), 2),
         QStringLiteral("Network error after 2 attempts: ") + TransportError::of(Kind::cannotConnectToHost).description
             + QStringLiteral(" [-1004]") + cut},
        // Refused is not cut: the server at the address said no.
        {SpeechError::network(TransportError::of(Kind::connectionRefused), 3),
         QStringLiteral("Network error after 3 attempts: Could not connect to the server. [-1004]")},
        {SpeechError::network(TransportError::of(Kind::serverCertificateUntrusted), 1),
         QStringLiteral("Network error after 1 attempt: The certificate for this server is invalid. [-1202]")},
        {SpeechError::network(TransportError::of(Kind::secureConnectionFailed), 3),
         QStringLiteral("Network error after 3 attempts: ") + TransportError::of(Kind::secureConnectionFailed).description
             + QStringLiteral(" [-1200]") + cut},
        {SpeechError::network(TransportError::other(-1002, QStringLiteral("Bad address.")), 1),
         QStringLiteral("Network error after 1 attempt: Bad address. [-1002]")},
        {SpeechError::unreadableAudio(), QStringLiteral("The recording could not be read, so there was nothing to send.")},
        {SpeechError::modelMissing(), QStringLiteral("The offline model has not been downloaded yet. Open Settings → Providers and download it.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error.description(), c.expected);
}

TEST(SpeechErrorTest, TransportKindsCodesAndRetries)
{
    struct Case {
        CURLcode curl;
        long osError;
        const char* message;
        Kind kind;
        int code;
        bool transient;
    };
    // One curl code can split by OS error or message: COULDNT_CONNECT is refused with ECONNREFUSED
    // but cannotConnectToHost with ETIMEDOUT, both -1004, and RECV_ERROR is a lost connection on
    // ECONNRESET but a bad server response on the chunked-encoding message. Among these cases only
    // certificate failures, a malformed URL and out of memory are not retried.
    const Case cases[] = {
        {CURLE_OPERATION_TIMEDOUT, 0, "", Kind::timedOut, -1001, true},
        {CURLE_COULDNT_RESOLVE_HOST, 0, "", Kind::cannotFindHost, -1003, true},
        {CURLE_COULDNT_RESOLVE_PROXY, 0, "", Kind::cannotFindHost, -1003, true},
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, "", Kind::connectionRefused, -1004, true},
        {CURLE_COULDNT_CONNECT, ETIMEDOUT, "", Kind::cannotConnectToHost, -1004, true},
        {CURLE_RECV_ERROR, ECONNRESET, "Recv failure: Connection reset by peer", Kind::networkConnectionLost, -1005, true},
        {CURLE_RECV_ERROR, 0, "Malformed encoding found in chunked-encoding", Kind::badServerResponse, -1011, true},
        {CURLE_PARTIAL_FILE, 0, "", Kind::networkConnectionLost, -1005, true},
        {CURLE_GOT_NOTHING, 0, "", Kind::networkConnectionLost, -1005, true},
        {CURLE_SEND_ERROR, EPIPE, "", Kind::networkConnectionLost, -1005, true},
        {CURLE_SEND_FAIL_REWIND, 0, "", Kind::networkConnectionLost, -1005, true},
        {CURLE_WEIRD_SERVER_REPLY, 0, "", Kind::badServerResponse, -1011, true},
        {CURLE_UNSUPPORTED_PROTOCOL, 0, "Received HTTP/0.9 when not allowed", Kind::badServerResponse, -1011, true},
        {CURLE_SSL_CONNECT_ERROR, 0, "", Kind::secureConnectionFailed, -1200, true},
        {CURLE_PEER_FAILED_VERIFICATION, 0, "", Kind::serverCertificateUntrusted, -1202, false},
        {CURLE_URL_MALFORMAT, 0, "", Kind::other, -1002, false},
        {CURLE_OUT_OF_MEMORY, 0, "", Kind::other, -1, false},
    };
    // On loopback, so that whether this machine is online plays no part.
    const QUrl loopback(QStringLiteral("http://127.0.0.1:1/"));
    for (const Case& c : cases) {
        const TransportError error = curlFailure(c.curl, c.osError, c.message, loopback);
        EXPECT_EQ(error.kind, c.kind) << int(c.curl);
        EXPECT_EQ(error.code, c.code) << int(c.curl);
        EXPECT_EQ(error.isTransient(), c.transient) << int(c.curl);
        // Every description ends with a full stop before any code is added after it.
        EXPECT_TRUE(error.description.endsWith(u'.')) << error.description.toStdString();
    }
    struct Fixed {
        TransportError error;
        Kind kind;
        int code;
        bool transient;
    };
    // Errors made without curl: cancelled and no-internet are not retried, nor are the two address
    // errors.
    const Fixed fixed[] = {
        {TransportError::of(Kind::cancelled), Kind::cancelled, -999, false},
        {TransportError::of(Kind::notConnectedToInternet), Kind::notConnectedToInternet, -1009, false},
        {TransportError::unsupportedAddress(), Kind::other, -1002, false},
        {TransportError::tooManyRedirects(), Kind::other, -1007, false},
    };
    for (const Fixed& f : fixed) {
        EXPECT_EQ(f.error.kind, f.kind) << f.code;
        EXPECT_EQ(f.error.code, f.code);
        EXPECT_EQ(f.error.isTransient(), f.transient) << f.code;
        EXPECT_TRUE(f.error.description.endsWith(u'.')) << f.error.description.toStdString();
    }
    // These two kinds are retried even though no curl case above produces them.
    for (Kind kind : {Kind::dnsLookupFailed, Kind::resourceUnavailable})
        EXPECT_TRUE(TransportError::of(kind).isTransient());
    EXPECT_EQ(TransportError::of(Kind::dnsLookupFailed).code, -1006);
    EXPECT_EQ(TransportError::of(Kind::resourceUnavailable).code, -1008);
}

TEST(SpeechErrorTest, ProviderMessageAndSuggestedModel)
{
    // Only an error object with a string message gives a message; every other shape gives an empty
    // optional.
    EXPECT_EQ(SpeechService::providerMessage(R"({"error":{"message":"Bad key"}})"), QStringLiteral("Bad key"));
    for (const char* body : {R"({"error":{"message":3}})", R"({"error":"Bad key"})", R"({"message":"x"})", "<html>", "", "[{}]"})
        EXPECT_FALSE(SpeechService::providerMessage(body)) << body;

    // The id after the first "models/" is taken, running over letters, digits, dots, underscores
    // and hyphens and stopping at the comma. "model " without the slash, or nothing after
    // "models/", gives no suggestion.
    EXPECT_EQ(SpeechService::suggestedModel(QStringLiteral("use models/gemini-2.5-flash, not models/x")),
              QStringLiteral("gemini-2.5-flash"));
    EXPECT_EQ(SpeechService::suggestedModel(QStringLiteral("models/gemini-3.0_pro.v2 is gone")), QStringLiteral("gemini-3.0_pro.v2"));
    EXPECT_FALSE(SpeechService::suggestedModel(QStringLiteral("model gemini-2.5-flash not found")));
    EXPECT_FALSE(SpeechService::suggestedModel(QStringLiteral("models/ only")));
}

TEST(SpeechErrorTest, ResultDescriptions)
{
    // An empty transcript still counts as success.
    EXPECT_TRUE(SpeechResult::text(QString()).isSuccess());
    // Cancellation has an empty description, so callers must check isCancelled rather than the
    // text.
    EXPECT_EQ(SpeechResult::cancelled().description(), QString());
    EXPECT_TRUE(SpeechResult::cancelled().isCancelled());
    EXPECT_EQ(SpeechResult::failure(SpeechError::modelMissing()).description(), SpeechError::modelMissing().description());
    EXPECT_EQ(SpeechResult::otherFailure(QStringLiteral("Decoder broke.")).description(), QStringLiteral("Decoder broke."));
}

TEST(ServerTextTest, ControlsAndOverridesGoLongTextsAreCut)
{
    const QString longText(100000, u'x');
    const QString emoji = QStringLiteral("😀");
    struct Case {
        QString text;
        QString shown;
        QString withoutControls;
    };
    // shown drops control units except newline, tab included, and also bidi overrides and
    // isolates. Escape sequences only lose their control units, so "[2J" stays. withoutControls
    // keeps newline, tab and bidi marks. 500 units pass unchanged, while longer text is cut to 499
    // plus an ellipsis. In the emoji case 498 + 2 + 1 = 501 units, and a cut at 499 would split
    // the surrogate pair, so the whole pair goes and 498 units remain before the ellipsis.
    const Case cases[] = {
        {QStringLiteral("Incorrect API key provided."), QStringLiteral("Incorrect API key provided."), QStringLiteral("Incorrect API key provided.")},
        {QStringLiteral("\x1b[2J\x1b]0;title\x07" "Bad key"), QStringLiteral("[2J]0;titleBad key"), QStringLiteral("[2J]0;titleBad key")},
        {QStringLiteral("a\u009b31mb\u0000c\rd\x7f"), QStringLiteral("a31mbcd"), QStringLiteral("a31mbcd")},
        {QStringLiteral("line one\nline\ttwo"), QStringLiteral("line one\nlinetwo"), QStringLiteral("line one\nline\ttwo")},
        {QStringLiteral("key \u202Egnp.exe\u202C \u2066x\u2069"), QStringLiteral("key gnp.exe x"), QStringLiteral("key \u202Egnp.exe\u202C \u2066x\u2069")},
        // Joiners are part of words (Persian needs the zero-width non-joiner) and stay.
        {QStringLiteral("می\u200Cخواهم"), QStringLiteral("می\u200Cخواهم"), QStringLiteral("می\u200Cخواهم")},
        {QString(500, u'y'), QString(500, u'y'), QString(500, u'y')},
        {longText, QString(499, u'x') + u'…', longText},
        {QString(498, u'z') + emoji + u'z', QString(498, u'z') + u'…', QString(498, u'z') + emoji + u'z'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ServerText::shown(c.text), c.shown) << c.text.left(40).toStdString();
        EXPECT_EQ(ServerText::withoutControls(c.text), c.withoutControls) << c.text.left(40).toStdString();
    }
    // Provider messages go through the same cut, so even a huge message with a trailing escape
    // ends up exactly maxShown long.
    EXPECT_EQ(SpeechError::providerMessage(longText + QStringLiteral("\x1b[0m")).description().size(), ServerText::maxShown);
}

TEST(TranscriptionWatchdogTest, LimitFollowsTheRecordingLength)
{
    using namespace std::chrono_literals;
    struct Case {
        double recorded;
        std::chrono::milliseconds limit;
        QString notice;
    };
    // The cases fit 60 s plus 1.5 times the recorded seconds, with a floor of 75 s and the
    // recording capped at one day: 30 gives 105 s, 55 gives 142.5 s, 1e12 gives 60 + 86400 × 1.5 =
    // 129660 s. A negative length hits the floor. The notice shows whole seconds, so 142.5 s
    // prints as 142s.
    const Case cases[] = {
        {0, 75s, QStringLiteral("Transcription timed out after 75s — check your firewall or VPN.")},
        {10, 75s, QStringLiteral("Transcription timed out after 75s — check your firewall or VPN.")},
        {30, 105s, QStringLiteral("Transcription timed out after 105s — check your firewall or VPN.")},
        {55, 142500ms, QStringLiteral("Transcription timed out after 142s — check your firewall or VPN.")},
        {-5, 75s, QStringLiteral("Transcription timed out after 75s — check your firewall or VPN.")},
        {1e12, 129660s, QStringLiteral("Transcription timed out after 129660s — check your firewall or VPN.")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TranscriptionWatchdog::limit(c.recorded), c.limit) << c.recorded;
        EXPECT_EQ(TranscriptionWatchdog::notice(c.limit), c.notice);
    }
}

TEST(TranscriptionWatchdogTest, RecordingLengthFromTheFlacHeader)
{
    // The sample's FLAC header gives 11 seconds.
    EXPECT_DOUBLE_EQ(TranscriptionWatchdog::recordingSeconds(QStringLiteral(VELNORA_TEST_DATA "/whisper/jfk.flac")), 11.0);
    QTemporaryDir folder;
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // STREAMINFO of 1 Hz and the largest sample count: far more than a day, which is the bound.
    const QByteArray forged = QByteArray("fLaC\x00\x00\x00\x22", 8) + QByteArray(10, '\0') + QByteArray::fromHex("0000100fffffffff");
    struct Case {
        const char* name;
        QByteArray bytes;
        double seconds;
    };
    // Without a fLaC header the length comes from the file size at 32000 bytes per second, so
    // 320000 bytes gives 10 s. A header with no sample count falls back to the same rule: 8 + 18 +
    // 31974 = 32000 bytes gives 1 s. The forged header is read as it stands.
    const Case cases[] = {
        {"raw.flac", QByteArray(320000, 'x'), 10.0},
        {"no-count.flac", QByteArray("fLaC\x00\x00\x00\x22", 8) + QByteArray(18, '\0') + QByteArray(31974, 'x'), 1.0},
        {"forged.flac", forged, 68719476735.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TranscriptionWatchdog::recordingSeconds(write(c.name, c.bytes)), c.seconds) << c.name;
    // The forged length is capped at one day inside limit, giving 60 + 86400 × 3 / 2 seconds.
    EXPECT_EQ(TranscriptionWatchdog::limit(TranscriptionWatchdog::recordingSeconds(folder.filePath(QStringLiteral("forged.flac")))),
              std::chrono::seconds(60 + 86400 * 3 / 2));
    // A missing file reads as 0 seconds, which limit raises to its 75 s floor.
    EXPECT_EQ(TranscriptionWatchdog::recordingSeconds(folder.filePath(QStringLiteral("missing.flac"))), 0.0);
}

TEST(ServerTextTest, RandomTextsNeverCarryControlsOrRunLong)
{
    // A small fixed-seed fuzz: texts mixing printable, control, override and surrogate units.
    const char16_t alphabet[] = {u'a', u' ', u'\n', u'\t', u'\r', 0x1b, 0x07, 0x00, 0x7f, 0x85, 0x9b, 0x202E, 0x2067,
                                 0x200C, 0x4E2D, 0xD83D, 0xDE00, u'…'};
    // A fixed seed makes any failing round repeat the same way.
    QRandomGenerator random(20261212);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        // Lengths up to 1199 units make many texts run past the display limit.
        const int length = int(random.bounded(1200));
        for (int i = 0; i < length; ++i)
            text.append(QChar(alphabet[random.bounded(int(std::size(alphabet)))]));
        const QString shown = ServerText::shown(text);
        const QString plain = ServerText::withoutControls(text);
        // shown never exceeds maxShown, is unchanged when applied again, and keeps no control unit
        // except newline and neither of the two bidi characters in the alphabet.
        ASSERT_LE(shown.size(), ServerText::maxShown);
        ASSERT_EQ(ServerText::shown(shown), shown);
        for (const QChar c : shown) {
            ASSERT_TRUE(c.category() != QChar::Other_Control || c == u'\n') << round;
            ASSERT_FALSE(c.unicode() == 0x202E || c.unicode() == 0x2067) << round;
        }
        for (const QChar c : plain)
            ASSERT_TRUE(c.category() != QChar::Other_Control || c == u'\n' || c == u'\t') << round;
        // withoutControls removes exactly the seven control units counted here, one unit each.
        // Everything else, including tab, newline, the bidi characters and lone surrogate halves,
        // is kept unit for unit.
        ASSERT_EQ(plain.size() + text.count(QChar(u'\r')) + text.count(QChar(0x1b)) + text.count(QChar(0x07))
                      + text.count(QChar(0x00)) + text.count(QChar(0x7f)) + text.count(QChar(0x85)) + text.count(QChar(0x9b)),
                  text.size());
    }
}
