/*
 * Tests HttpExchange against a loopback HttpTestServer that is fed scripted answers, some of them
 * raw bytes that stop early, reset, break their framing or stay open. The fixture's exchange
 * helper sends one request through the shared session, waits for its completion callback and hands
 * back the answer. Each test enqueues answers in the order the requests will take them, then
 * checks the error kind, status and body, together with the server's request and connection
 * counts. Later tests cover how many requests go to the wire at once, header values that are
 * refused, streamed receiving, and TLS trust.
 */
#include "providers/HttpExchange.h"

#include "support/HttpTestServer.h"
#include "support/ManualClock.h"
#include "support/TlsTestServer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace velnora;

namespace {

using Response = test::HttpTestServer::Response;
using Kind = TransportError::Kind;

// Servers on loopback whose answers end early, break their framing or never end.
class HttpExchangeTest : public ::testing::Test {
protected:
    // Resolves path against the server's URL and sends with default limits and a five-second
    // timeout. It blocks until the callback has filled the answer. If waitUntil gives up, the
    // helper still returns an answer, one with an error of kind other, so callers that read
    // error->kind get a failed expectation instead of an empty optional.
    HttpAnswer exchange(const QByteArray& path = "/answer", const QByteArray& method = "GET")
    {
        std::optional<HttpAnswer> answer;
        const HttpRequest request{method, server.url().resolved(QUrl(QString::fromLatin1(path))), {}, std::chrono::seconds(5)};
        HttpExchange::send(*session, clock, HttpLimits{}, request, {}, [&](const HttpAnswer& a) { answer = a; });
        EXPECT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        // Reached only after the EXPECT above has already failed; the error keeps later assertions
        // from reading an answer that never came.
        if (!answer) {
            answer.emplace();
            answer->error = TransportError::of(Kind::other);
        }
        return *answer;
    }

    // An answer sent exactly as given; the server closes the connection after it, or resets it.
    static Response raw(const QByteArray& bytes, bool keepOpen = false, bool reset = false)
    {
        Response response;
        response.raw = bytes;
        response.rawKeepsOpen = keepOpen;
        response.reset = reset;
        return response;
    }

    // Only the head of a chunked 200 JSON answer is fixed here; the chunks are appended exactly as
    // given, so a test can end or corrupt them anywhere.
    static QByteArray chunked(const QByteArray& chunks)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks;
    }

    // Passed to every send; the tests never advance it. One test reads its activeTimers count.
    test::ManualClock clock;
    test::HttpTestServer server;
    // One session serves every request in a test, which is what lets connections be kept and
    // counted. As the last member it is destroyed before the server and the clock.
    std::unique_ptr<HttpSession> session = makeSession();
};

// Every case ends the bytes before its framing is complete and then closes or resets. Each must
// come back as a lost connection and never as an HTTP status with a partial body.
TEST_F(HttpExchangeTest, BodiesThatStopBeforeTheirEndAreLostConnections)
{
    const QByteArray answer = R"({"text":"ask not"})";
    // The chunk size line is the body length in hex: the JSON here is 18 bytes, so size is "12".
    const QByteArray size = QByteArray::number(answer.size(), 16);
    struct Case {
        const char* what;
        QByteArray bytes;
        bool reset = false;
    };
    const Case cases[] = {
        {"chunked, cut after a whole chunk", chunked(size + "\r\n" + answer + "\r\n")},
        {"chunked, cut after the chunk's data", chunked(size + "\r\n" + answer)},
        {"chunked, cut within a chunk", chunked(size + "\r\n" + answer.left(7))},
        {"chunked, cut within the last chunk's size line", chunked(size + "\r\n" + answer + "\r\n0")},
        {"chunked, cut within the trailers", chunked(size + "\r\n" + answer + "\r\n0\r\nX-Checksum: 1\r\n")},
        {"length, cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + answer},
        {"cut within the headers", "HTTP/1.1 200 OK\r\nContent-Len"},
        // A body that the connection's end frames ends there, but never at a reset.
        {"to the connection's end, cut by a reset", "HTTP/1.1 200 OK\r\n\r\n" + answer.left(9), true},
        {"HTTP/1.0, cut by a reset", "HTTP/1.0 200 OK\r\n\r\n" + answer.left(9), true},
        {"length, cut short by a reset", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + answer, true},
    };
    // The server closes after each case's bytes (keepOpen is false), so every case starts on a
    // fresh connection.
    for (const Case& c : cases) {
        server.enqueue(raw(c.bytes, false, c.reset));
        const HttpAnswer cut = exchange();
        // ASSERT rather than EXPECT, because the next line dereferences the error.
        ASSERT_TRUE(cut.error) << c.what << ": taken as HTTP " << cut.status << " with " << cut.body.toStdString();
        EXPECT_EQ(cut.error->kind, Kind::networkConnectionLost) << c.what << ": " << cut.error->description.toStdString();
    }
    // Whole answers over the same kinds of connection are answers.
    server.enqueue(raw(chunked(size + "\r\n" + answer + "\r\n0\r\n\r\n")));
    // Without a length or chunking, this body is framed by a clean close, which the server gives
    // here because no reset is asked for.
    server.enqueue(raw("HTTP/1.1 200 OK\r\n\r\n" + answer));
    // Two passes take the two enqueued answers in order: first the terminated chunked one, then
    // the one framed by the close.
    for (int i = 0; i < 2; ++i) {
        const HttpAnswer whole = exchange();
        // gtest builds the streamed message only when the check fails, that is only when error is
        // set, so the dereference never runs on an empty error.
        EXPECT_FALSE(whole.error) << whole.error->description.toStdString();
        EXPECT_EQ(whole.status, 200);
        EXPECT_EQ(whole.body, answer);
    }
}

// Bad hex, negative, empty and overflowing chunk sizes, data longer than its size, codings other
// than chunked, conflicting or non-numeric lengths, a protocol switch and a non-HTTP status line.
// All must give badServerResponse, kept apart from a lost connection.
TEST_F(HttpExchangeTest, BrokenFramingIsABadServerResponse)
{
    const QByteArray cases[] = {
        chunked("zz\r\nhello\r\n0\r\n\r\n"),
        chunked("3\r\nhello\r\n0\r\n\r\n"),
        chunked("-5\r\nhello\r\n0\r\n\r\n"),
        chunked("\r\nhello\r\n0\r\n\r\n"),
        chunked("FFFFFFFFFFFFFFFFF\r\nhello\r\n"),
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nhello",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 7\r\n\r\nhello",
        "HTTP/1.1 200 OK\r\nContent-Length: five\r\n\r\nhello",
        "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello",
        "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nhello",
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\nhello",
        "ICY 200 OK\r\n\r\nhello",
    };
    for (const QByteArray& bytes : cases) {
        server.enqueue(raw(bytes));
        const HttpAnswer broken = exchange();
        ASSERT_TRUE(broken.error) << bytes.toStdString();
        EXPECT_EQ(broken.error->kind, Kind::badServerResponse) << bytes.toStdString();
    }
}

TEST_F(HttpExchangeTest, BodiesEndWhereTheirFramingSays)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        int status;
        QByteArray body;
        // Only the head case overrides this. With HEAD, a Content-Length of 100 must not make the
        // exchange wait for a body.
        QByteArray method = "GET";
    };
    const Case cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "hello"},
        {"length zero", "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n", 201, ""},
        {"same length twice", "HTTP/1.1 200 OK\r\nContent-Length: 5, 5\r\ncontent-length: 5\r\n\r\nhello", 200, "hello"},
        {"no reason phrase", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", 200, "ok"},
        {"chunk sizes in capitals", chunked("A\r\n0123456789\r\n0\r\n\r\n"), 200, "0123456789"},
        {"chunks beat a length", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: Chunked\r\n\r\n4\r\nfour\r\n0\r\n\r\n", 200, "four"},
        {"head", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", 200, "", "HEAD"},
        {"no content", "HTTP/1.1 204 No Content\r\nContent-Length: 9\r\n\r\n", 204, ""},
        {"not modified", "HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n", 304, ""},
        {"interim answers first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: x\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\n{}", 404, "{}"},
        {"HTTP/1.0 with a length", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", 200, "ok"},
        // A size line with something after the number reads as that size with an extension.
        {"junk after a chunk size", chunked("5 5\r\nhello\r\n0\r\n\r\n"), 200, "hello"},
    };
    for (const Case& c : cases) {
        server.enqueue(raw(c.bytes));
        const HttpAnswer answer = exchange("/answer", c.method);
        EXPECT_FALSE(answer.error) << c.what << ": " << (answer.error ? answer.error->description.toStdString() : "");
        EXPECT_EQ(answer.status, c.status) << c.what;
        EXPECT_EQ(answer.body, c.body) << c.what;
        // Run for every case, though only the interim-answers case sends Link. The 103 answer's
        // headers must not leak into the final 404's headers.
        EXPECT_TRUE(headerValue(answer.headers, "Link").isEmpty()) << c.what << ": an interim answer's headers";
    }
}

TEST_F(HttpExchangeTest, ChunkExtensionsAndTrailersAreReadAndTheConnectionCarriesOn)
{
    // Kept open, so the second request can reuse this connection only if the reader has consumed
    // the extensions, including the quoted semicolon, the last chunk and both trailers exactly.
    server.enqueue(raw(chunked("4;name=value\r\nask \r\n4 ; q=\"a;b\"\r\nnot!\r\n0;last\r\nX-Checksum: 1\r\nExpires: 0\r\n\r\n"), true));
    server.enqueue(Response{200, "then this"});
    const HttpAnswer first = exchange();
    EXPECT_FALSE(first.error);
    EXPECT_EQ(first.body, "ask not!");
    // Sent as Content-Type and looked up in lower case, so the lookup is expected to ignore case.
    EXPECT_EQ(headerValue(first.headers, "content-type"), "application/json");
    const HttpAnswer second = exchange("/second");
    EXPECT_FALSE(second.error);
    EXPECT_EQ(second.body, "then this");
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].path, "/second");
    // A single connection shows the second request went on the kept one.
    EXPECT_EQ(server.connectionCount(), 1);
}

// Queue trace: "first" on connection 1, which is kept. Request two takes an unanswered close on
// connection 1, is sent again on connection 2 and gets "second". Request three takes an unanswered
// close on kept connection 2, is sent again on connection 3, and is closed unanswered there too.
// That is five requests on three connections.
TEST_F(HttpExchangeTest, AKeptConnectionTheServerClosesIsReplacedOnce)
{
    // The server reads the request and closes without sending any answer.
    Response unanswered;
    unanswered.closeUnanswered = true;
    server.enqueue(Response{200, "first"});
    server.enqueue(unanswered);
    server.enqueue(Response{200, "second"});
    server.enqueue(unanswered);
    server.enqueue(unanswered);
    EXPECT_EQ(exchange().body, "first");
    // The kept connection takes the request and closes: it goes again on a new one.
    const HttpAnswer second = exchange();
    EXPECT_FALSE(second.error);
    EXPECT_EQ(second.body, "second");
    EXPECT_EQ(server.connectionCount(), 2);
    // On a new connection the same close is a lost connection, and nothing goes a third time.
    const HttpAnswer third = exchange();
    ASSERT_TRUE(third.error);
    EXPECT_EQ(third.error->kind, Kind::networkConnectionLost);
    EXPECT_EQ(server.requests().size(), 5);
    EXPECT_EQ(server.connectionCount(), 3);
}

// The first two requests are held unanswered. The handler echoes each later request's path as its
// body, so each answer shows which request it belongs to.
TEST_F(HttpExchangeTest, AtMostTwoRequestsToAnOriginAreOnTheWireAtOnce)
{
    Response held;
    held.hold = true;
    held.repeat = 2;
    server.enqueue(held);
    server.setHandler([](const test::HttpTestServer::Request& r) { return Response{200, r.path}; });
    std::optional<HttpAnswer> answers[4];
    // QPointer, so the exchanges can be reached later to cancel them.
    QPointer<HttpExchange> exchanges[4];
    for (int i = 0; i < 4; ++i) {
        const HttpRequest request{"GET", server.url().resolved(QUrl(QStringLiteral("/%1").arg(i))), {}, std::chrono::seconds(5)};
        exchanges[i] = HttpExchange::send(*session, clock, HttpLimits{}, request, {}, [&answers, i](const HttpAnswer& a) { answers[i] = a; });
    }
    // Four requests were started but only two reach the server, each on its own connection; /2 and
    // /3 wait for a turn.
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(server.connectionCount(), 2);
    EXPECT_EQ(server.requests().size(), 2);

    // A turn given up lets the next request go; a request waiting for one can time out.
    exchanges[0]->cancel();
    ASSERT_TRUE(test::waitUntil([&] { return answers[2].has_value(); }));
    EXPECT_EQ(answers[2]->body, "/2");
    EXPECT_EQ(answers[0]->error->kind, Kind::cancelled);
    ASSERT_TRUE(test::waitUntil([&] { return answers[3].has_value(); }));
    EXPECT_EQ(answers[3]->body, "/3");
    EXPECT_EQ(server.requests().size(), 4);
    // The third request's connection carried the fourth.
    EXPECT_EQ(server.connectionCount(), 3);

    // A request waiting for its turn can be cancelled, and no turn is lost on the way.
    held.repeat = 1;
    server.enqueue(held);
    const HttpRequest request{"GET", server.url().resolved(QUrl(QStringLiteral("/later"))), {}, std::chrono::seconds(5)};
    std::optional<HttpAnswer> heldToo, waiting, after;
    QPointer<HttpExchange> second = HttpExchange::send(*session, clock, HttpLimits{}, request, {}, [&](const HttpAnswer& a) { heldToo = a; });
    ASSERT_TRUE(server.waitForRequests(5));
    QPointer<HttpExchange> third = HttpExchange::send(*session, clock, HttpLimits{}, request, {}, [&](const HttpAnswer& a) { waiting = a; });
    ASSERT_TRUE(test::waitUntil([&] { return clock.activeTimers() == 2 * 3; }));
    third->cancel();
    // Checked with no waiting, so a cancelled request that was still waiting for its turn reports
    // from within cancel().
    ASSERT_TRUE(waiting.has_value());
    EXPECT_EQ(waiting->error->kind, Kind::cancelled);
    // Both held requests are given up. If the cancelled waiting request had used or lost a turn,
    // after would not get through.
    exchanges[1]->cancel();
    second->cancel();
    HttpExchange::send(*session, clock, HttpLimits{}, request, {}, [&](const HttpAnswer& a) { after = a; });
    ASSERT_TRUE(test::waitUntil([&] { return after.has_value(); }));
    EXPECT_EQ(after->body, "/later");
    // Five earlier requests plus after; the cancelled waiting request never reached the server.
    EXPECT_EQ(server.requests().size(), 6);
}

TEST_F(HttpExchangeTest, HeadersThatWouldBreakTheRequestAreNeverSent)
{
    // A key pasted with a line break would otherwise add headers of its own choosing.
    const QByteArray values[] = {"Bearer sk-1\r\nX-Injected: 1", "Bearer sk-1\nX-Injected: 1", QByteArray("Bearer sk\0-1", 12)};
    for (const QByteArray& value : values) {
        std::optional<HttpAnswer> answer;
        const HttpRequest request{"GET", server.url(), {{"Authorization", value}}, std::chrono::seconds(5)};
        HttpExchange::send(*session, clock, HttpLimits{}, request, {}, [&](const HttpAnswer& a) { answer = a; });
        ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        ASSERT_TRUE(answer->error);
        // The error names the header but not its value.
        EXPECT_EQ(answer->error->description, QStringLiteral("The request has a header that cannot be sent (Authorization)."));
        // Not transient, so a retry would meet the same refusal.
        EXPECT_FALSE(answer->error->isTransient());
    }
    // No connection was opened, so each value is refused before anything is sent.
    EXPECT_EQ(server.connectionCount(), 0);
}

// receive hands the status and headers, then the body pieces, to the two callbacks. The final
// answer's body stays empty because the data went to the callback.
TEST_F(HttpExchangeTest, AnswersArriveAsTheyComeWhenReceived)
{
    const QByteArray chunk(1000, 'a');
    // 3e8 is 1000 in hex, the size of each chunk.
    server.enqueue(raw(chunked("3e8\r\n" + chunk + "\r\n3e8\r\n" + chunk + "\r\n0\r\n\r\n")));
    int status = 0;
    QByteArray received;
    std::optional<HttpAnswer> answer;
    const HttpRequest request{"GET", server.url(), {}, std::chrono::seconds(5)};
    HttpExchange::receive(*session, clock, HttpLimits{}, request,
                          {[&](int s, const HttpHeaders&) { status = s; }, [&](QByteArrayView data) { received += data; }},
                          [&](const HttpAnswer& a) { answer = a; });
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->error);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(received, chunk + chunk);
    EXPECT_TRUE(answer->body.isEmpty());
}

TEST_F(HttpExchangeTest, SecureConnectionsTrustOnlyCertificatesTheSystemTrusts)
{
    test::TlsTestServer tls;
    const auto fetch = [&] {
        std::optional<HttpAnswer> answer;
        HttpExchange::send(*session, clock, HttpLimits{}, {"GET", tls.url(), {}, std::chrono::seconds(5)}, {},
                           [&](const HttpAnswer& a) { answer = a; });
        EXPECT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        // Gives a default answer on timeout, so the caller can go on to its ASSERT.
        return answer.value_or(HttpAnswer{});
    };
    // A certificate nobody vouches for cannot heal: it is not worth a second attempt.
    const HttpAnswer untrusted = fetch();
    ASSERT_TRUE(untrusted.error);
    EXPECT_EQ(untrusted.error->kind, Kind::serverCertificateUntrusted);
    EXPECT_EQ(untrusted.error->code, -1202);
    EXPECT_FALSE(untrusted.error->isTransient());
    // The failure comes in the handshake, before the server reads any request.
    EXPECT_EQ(tls.requests(), 0);

    // Authorities of the user's choosing, as OpenSSL takes them.
    qputenv("SSL_CERT_FILE", test::TlsTestServer::certificatePath(QStringLiteral("loopback")).toUtf8());
    const HttpAnswer trusted = fetch();
    // Unset at once, so no later fetch in the process trusts this certificate.
    qunsetenv("SSL_CERT_FILE");
    EXPECT_FALSE(trusted.error) << trusted.error->description.toStdString();
    EXPECT_EQ(trusted.status, 200);
    EXPECT_EQ(trusted.body, "ok");
}

} // namespace
