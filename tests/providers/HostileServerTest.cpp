#include "providers/ServerText.h"

#include "SpeechServiceFixture.h"

#include "support/FloodServer.h"
#include "support/Gzip.h"
#include "support/SpeechAnswers.h"

#include <QFile>
#include <QSignalSpy>

using namespace velnora;
using velnora::test::SpeechServiceTest;

// Servers that try to send a key or the audio elsewhere, to fill memory, or to pass a broken
// body off as a transcript.
namespace {

using Response = test::HttpTestServer::Response;

constexpr qint64 cap = 8 * 1024 * 1024;

// The most the kernel may buffer on a loopback connection: the largest receive and send buffers.
qint64 kernelBuffers()
{
    qint64 total = 0;
    for (const char* name : {"/proc/sys/net/ipv4/tcp_rmem", "/proc/sys/net/ipv4/tcp_wmem"}) {
        QFile file(QString::fromLatin1(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        total += file.readAll().simplified().split(' ').value(2).toLongLong();
    }
    return total;
}

QString unexpected(int status) { return QStringLiteral("The provider returned an unexpected response (HTTP %1).").arg(status); }

Response raw(const QByteArray& head, const QByteArray& body = {}, const QByteArray& streamUnit = {}, qint64 streamLimit = -1)
{
    Response response;
    response.raw = head + "\r\n" + body;
    response.streamUnit = streamUnit;
    response.streamLimit = streamLimit;
    return response;
}

} // namespace

TEST_F(SpeechServiceTest, RedirectsAreNeverFollowed)
{
    test::HttpTestServer elsewhere;
    elsewhere.setHandler([](const Request&) { return Response{200, test::googleSpeechAnswer(QStringLiteral("stolen"))}; });
    const QByteArray targets[] = {elsewhere.url().toEncoded() + "/v1/audio/transcriptions",
                                  "https://127.0.0.1:" + QByteArray::number(server.port()) + "/speech-api/v2/recognize",
                                  server.url().toEncoded() + "/elsewhere-on-the-same-server"};
    int sent = 0;
    for (SpeechProvider provider : {SpeechProvider::google, SpeechProvider::openAI, SpeechProvider::gemini}) {
        for (int status : {301, 302, 303, 307, 308}) {
            for (const QByteArray& target : targets) {
                server.enqueue(Response{status, "{}", {{"Location", target}}});
                const SpeechResult outcome = transcribe(take(provider));
                EXPECT_EQ(outcome.description(), unexpected(status)) << target.toStdString();
                EXPECT_EQ(server.requests().size(), ++sent);
            }
        }
    }

    // The key check, the model listing and the warm-up stay at their origin as well.
    server.setHandler([&](const Request&) { return Response{307, "{}", {{"Location", targets[0]}}}; });
    std::optional<QString> verdict;
    service->verifyKey(SpeechProvider::openAI, QString(), QStringLiteral("sk-test"), [&](const QString& v) { verdict = v; });
    ASSERT_TRUE(test::waitUntil([&] { return verdict.has_value(); }));
    EXPECT_EQ(*verdict, QStringLiteral("Rejected (HTTP 307)."));
    catalog->refresh(SpeechProvider::gemini, QStringLiteral("g-test"));
    ASSERT_TRUE(test::waitUntil([&] { return !catalog->isFetching(SpeechProvider::gemini); }));
    EXPECT_TRUE(catalog->fetched().isEmpty());
    QSignalSpy warmed(service.get(), &SpeechService::prewarmFinished);
    service->prewarm(SpeechProvider::openAI);
    ASSERT_TRUE(test::waitUntil([&] { return warmed.size() == 1; }));
    EXPECT_EQ(server.requests().size(), sent + 3);
    EXPECT_EQ(elsewhere.requests().size(), 0);
}

TEST_F(SpeechServiceTest, AnswersPastTheCapAreCutOffAsTheyArrive)
{
    const test::GzipZeros bomb = test::gzipZeros(1024 * 1024);
    const QByteArray block(64 * 1024, 'x');
    const QByteArray chunk = "10000;n=1\r\n" + block + "\r\n";
    struct Case {
        const char* what;
        Response response;
    };
    const Case cases[] = {
        {"endless body", raw("HTTP/1.1 200 OK\r\nConnection: close\r\n", {}, block)},
        {"huge length", raw("HTTP/1.1 200 OK\r\nContent-Length: 100000000000\r\n", {}, block)},
        {"endless chunks", raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", {}, chunk)},
        {"one endless chunk", raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", "FFFFFFFFFFFF\r\n", block)},
        {"endless gzip", raw("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nConnection: close\r\n", bomb.head, bomb.unit)},
        {"gzip bomb", Response{200, test::gzip(QByteArray(64 * 1024 * 1024, ' ')), {{"Content-Encoding", "gzip"}}}},
    };
    // Beyond the cap the server gets rid of what the kernel buffers and a little more, not what
    // it likes: nothing is inflated, and Qt reads no further ahead than we take.
    const qint64 bound = cap + kernelBuffers() + 2 * 1024 * 1024;
    for (const Case& c : cases) {
        server.enqueue(c.response);
        const SpeechResult outcome = transcribe(take(SpeechProvider::openAI));
        EXPECT_EQ(outcome.description(), unexpected(200)) << c.what;
        EXPECT_LT(server.bytesSent(server.requests().last().connection), bound) << c.what;
    }
}

TEST_F(SpeechServiceTest, AFastServerCannotPileAnAnswerUpPastTheCap)
{
    const QByteArray block(64 * 1024, 'x');
    struct Case {
        const char* what;
        QByteArray head;
        QByteArray unit;
    };
    const Case cases[] = {
        {"endless chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "10000;n=1\r\n" + block + "\r\n"},
        {"one endless chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFF\r\n", block},
        {"endless body", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", block},
    };
    // What the client has not taken stays in the kernel's buffers, not in ours.
    const qint64 bound = cap + kernelBuffers() + 2 * 1024 * 1024;
    for (const Case& c : cases) {
        test::FloodServer flood(c.head, c.unit);
        build(flood.url());
        const SpeechResult outcome = transcribe(take(SpeechProvider::openAI));
        EXPECT_EQ(outcome.description(), unexpected(200)) << c.what;
        EXPECT_EQ(flood.connections(), 1) << c.what;
        EXPECT_LT(flood.bytesSent(), bound) << c.what;
    }
}

TEST_F(SpeechServiceTest, BodiesThatCannotBeDecodedAreBadResponses)
{
    const QByteArray answer = R"({"text":"ask not"})";
    const QByteArray packed = test::gzip(answer);
    QByteArray badChecksum = packed;
    badChecksum[badChecksum.size() - 5] = char(badChecksum[badChecksum.size() - 5] ^ 0x55);
    struct Case {
        const char* what;
        QByteArray encoding;
        QByteArray body;
    };
    const Case cases[] = {
        {"not gzip at all", "gzip", "this is not gzip"},
        {"cut short", "gzip", packed.left(packed.size() / 2)},
        {"header only", "gzip", packed.left(10)},
        {"wrong checksum", "gzip", badChecksum},
        {"not deflate", "deflate", "neither is this"},
        {"unknown coding", "x-velnora-unknown", answer},
        // Answers are asked for without coding, so even an intact one was not asked for.
        {"intact gzip", "gzip", packed},
    };
    for (const Case& c : cases) {
        server.enqueue(Response{200, c.body, {{"Content-Encoding", c.encoding}}});
        const SpeechResult outcome = transcribe(take(SpeechProvider::openAI));
        EXPECT_EQ(outcome.description(), unexpected(200)) << c.what;
        EXPECT_EQ(server.requests().size(), qsizetype(&c - cases) + 1) << c.what << ": a broken body is not retried";
        EXPECT_EQ(server.requests().last().header("Accept-Encoding"), "identity");
    }
    server.enqueue(Response{200, answer, {{"Content-Encoding", "identity"}}});
    EXPECT_EQ(transcribe(take(SpeechProvider::openAI)).transcript(), QStringLiteral("ask not"));
}

// Answers cut off at every place a body can stop short (every byte near its ends, every few
// bytes between): each one is a lost connection, tried three times, never a transcript.
class CutBodyTest : public SpeechServiceTest {
protected:
    void expectEveryCutLosesTheConnection(const QByteArray& head, const QByteArray& body, qsizetype step, qsizetype tail, bool reset = false)
    {
        for (qsizetype cut = 0; cut < body.size(); cut += (cut < 30 || cut > body.size() - tail) ? 1 : step) {
            Response response;
            response.raw = head + body.left(cut);
            response.repeat = 3;
            response.reset = reset;
            server.enqueue(response);
            log.clear();
            const SpeechResult outcome = transcribe(take(SpeechProvider::google));
            ASSERT_FALSE(outcome.isSuccess()) << "cut at " << cut << " of " << body.size() << ": " << outcome.transcript().toStdString();
            ASSERT_TRUE(outcome.error());
            EXPECT_EQ(outcome.error()->kind(), SpeechError::Kind::network) << "cut at " << cut << ": " << outcome.description().toStdString();
            EXPECT_EQ(outcome.error()->transport().kind, TransportError::Kind::networkConnectionLost) << "cut at " << cut;
            EXPECT_EQ(outcome.error()->attempts(), 3);
        }
    }

    const QByteArray answer = test::googleSpeechAnswer(QStringLiteral("ask not what your country can do for you"));
};

TEST_F(CutBodyTest, BodiesShorterThanTheirLengthAreTransportFailures)
{
    expectEveryCutLosesTheConnection("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(answer.size()) + "\r\n\r\n",
                                     answer, 7, 12);
}

// The last chunk's line break included, up to the carriage return of the empty line that ends
// the message: the body is whole by then, and libcurl takes a close before the final line feed
// as the end.
TEST_F(CutBodyTest, ChunkedBodiesCutBeforeTheirLastChunkAreTransportFailures)
{
    expectEveryCutLosesTheConnection("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
                                     QByteArray::number(answer.size(), 16) + "\r\n" + answer + "\r\n0\r\n\r", 9, 16);
}

// Framed by the connection's end, which a reset is not: HTTP/1.0 answers and those without a length.
TEST_F(CutBodyTest, BodiesCutByAResetAreTransportFailures)
{
    expectEveryCutLosesTheConnection("HTTP/1.0 200 OK\r\n\r\n", answer, 23, 3, true);
    expectEveryCutLosesTheConnection("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", answer, 37, 2, true);
}

TEST_F(SpeechServiceTest, ServerTextsAreShownWithoutEscapesAndCut)
{
    const QByteArray hostile = R"(\u001b[2J\u001b]0;owned\u0007Bad key\r\u009b31m)" + QByteArray(100000, 'x');
    const QString clean = QStringLiteral("[2J]0;ownedBad key31m") + QString(ServerText::maxShown - 22, u'x') + u'…';
    const QByteArray error = R"({"error":{"message":")" + hostile + R"("}})";
    server.enqueue(Response{401, error});
    EXPECT_EQ(transcribe(take(SpeechProvider::openAI)).description(), clean);
    server.enqueue(Response{200, error});
    EXPECT_EQ(transcribe(take(SpeechProvider::gemini)).description(), clean);
    server.enqueue(Response{400, error});
    std::optional<QString> verdict;
    service->verifyKey(SpeechProvider::gemini, QString(), QStringLiteral("g"), [&](const QString& v) { verdict = v; });
    ASSERT_TRUE(test::waitUntil([&] { return verdict.has_value(); }));
    EXPECT_EQ(*verdict, clean);
}

TEST_F(SpeechServiceTest, AWatchedTranscriptionEndsAtTheTakesLimitWhateverTheServerDoes)
{
    // A server that never finishes: every attempt would wait out its own time-out, three in all.
    server.enqueue(Response{200, {}, {}, {}, true, -1, false, {}, 3});
    result.reset();
    handle = service->transcribeWatched(take(SpeechProvider::openAI), [this](const SpeechResult& r) { result = r; });
    ASSERT_TRUE(server.waitForRequests(1));
    clock.advance(std::chrono::seconds(60));
    ASSERT_TRUE(test::waitUntil([&] { return failures() == 1; }));
    clock.advance(std::chrono::milliseconds(300));
    ASSERT_TRUE(server.waitForRequests(2));
    // The recording is 11 s long: 60 s + 1.5 × 11 s.
    clock.advance(std::chrono::milliseconds(76500 - 60300 - 1));
    EXPECT_FALSE(result);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->description(), QStringLiteral("Transcription timed out after 76s — check your firewall or VPN."));
    EXPECT_EQ(count(QStringLiteral("watchdog fired — transcription never returned")), 1);
    EXPECT_EQ(inhibitor.held, 0);
    EXPECT_EQ(server.requests().size(), 2);
}
