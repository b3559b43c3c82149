#include "providers/HttpExchange.h"

#include "support/HttpTestServer.h"
#include "support/ManualClock.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <gtest/gtest.h>

using namespace velnora;

namespace {

using Response = test::HttpTestServer::Response;
using Kind = TransportError::Kind;

// Servers on loopback whose answers end early, break their framing or never end.
class HttpExchangeTest : public ::testing::Test {
protected:
    HttpAnswer exchange(const QByteArray& path = "/answer")
    {
        std::optional<HttpAnswer> answer;
        const HttpRequest request{"GET", server.url().resolved(QUrl(QString::fromLatin1(path))), {}, std::chrono::seconds(5)};
        HttpExchange::send(*session, clock, HttpLimits{}, request, {}, [&](const HttpAnswer& a) { answer = a; });
        EXPECT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        if (!answer) {
            answer.emplace();
            answer->error = TransportError::of(Kind::other);
        }
        return *answer;
    }

    // An answer sent exactly as given; the server closes the connection after it.
    static Response raw(const QByteArray& bytes, bool keepOpen = false)
    {
        Response response;
        response.raw = bytes;
        response.rawKeepsOpen = keepOpen;
        return response;
    }

    static QByteArray chunked(const QByteArray& chunks)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks;
    }

    test::ManualClock clock;
    test::HttpTestServer server;
    std::unique_ptr<HttpSession> session = makeSession();
};

TEST_F(HttpExchangeTest, BodiesThatStopBeforeTheirEndAreLostConnections)
{
    const QByteArray answer = R"({"text":"ask not"})";
    const QByteArray size = QByteArray::number(answer.size(), 16);
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"chunked, cut after a whole chunk", chunked(size + "\r\n" + answer + "\r\n")},
        {"chunked, cut after the chunk's data", chunked(size + "\r\n" + answer)},
        {"chunked, cut within a chunk", chunked(size + "\r\n" + answer.left(7))},
        {"chunked, cut within the last chunk's size line", chunked(size + "\r\n" + answer + "\r\n0")},
        {"chunked, cut within the trailers", chunked(size + "\r\n" + answer + "\r\n0\r\nX-Checksum: 1\r\n")},
        {"length, cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + answer},
        {"cut within the headers", "HTTP/1.1 200 OK\r\nContent-Len"},
    };
    for (const Case& c : cases) {
        server.enqueue(raw(c.bytes));
        const HttpAnswer cut = exchange();
        ASSERT_TRUE(cut.error) << c.what << ": taken as HTTP " << cut.status << " with " << cut.body.toStdString();
        EXPECT_EQ(cut.error->kind, Kind::networkConnectionLost) << c.what << ": " << cut.error->description.toStdString();
    }
    // Whole answers over the same kinds of connection are answers.
    server.enqueue(raw(chunked(size + "\r\n" + answer + "\r\n0\r\n\r\n")));
    server.enqueue(raw("HTTP/1.1 200 OK\r\n\r\n" + answer));
    for (int i = 0; i < 2; ++i) {
        const HttpAnswer whole = exchange();
        EXPECT_FALSE(whole.error) << whole.error->description.toStdString();
        EXPECT_EQ(whole.status, 200);
        EXPECT_EQ(whole.body, answer);
    }
}

TEST_F(HttpExchangeTest, BrokenFramingIsABadServerResponse)
{
    const QByteArray cases[] = {
        chunked("zz\r\nhello\r\n0\r\n\r\n"),
        chunked("5 5\r\nhello\r\n0\r\n\r\n"),
        chunked("3\r\nhello\r\n0\r\n\r\n"),
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nhello",
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 7\r\n\r\nhello",
        "ICY 200 OK\r\n\r\nhello",
    };
    for (const QByteArray& bytes : cases) {
        server.enqueue(raw(bytes));
        const HttpAnswer broken = exchange();
        ASSERT_TRUE(broken.error) << bytes.toStdString();
        EXPECT_EQ(broken.error->kind, Kind::badServerResponse) << bytes.toStdString();
    }
}

TEST_F(HttpExchangeTest, ChunkExtensionsAndTrailersAreReadAndTheConnectionCarriesOn)
{
    server.enqueue(raw(chunked("4;name=value\r\nask \r\n4 ; q=\"a;b\"\r\nnot!\r\n0;last\r\nX-Checksum: 1\r\nExpires: 0\r\n\r\n"), true));
    server.enqueue(Response{200, "then this"});
    const HttpAnswer first = exchange();
    EXPECT_FALSE(first.error);
    EXPECT_EQ(first.body, "ask not!");
    EXPECT_EQ(headerValue(first.headers, "content-type"), "application/json");
    const HttpAnswer second = exchange("/second");
    EXPECT_FALSE(second.error);
    EXPECT_EQ(second.body, "then this");
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].path, "/second");
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(HttpExchangeTest, AKeptConnectionTheServerClosesIsReplacedOnce)
{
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

TEST_F(HttpExchangeTest, AtMostTwoRequestsToAnOriginAreOnTheWireAtOnce)
{
    Response held;
    held.hold = true;
    held.repeat = 2;
    server.enqueue(held);
    server.setHandler([](const test::HttpTestServer::Request& r) { return Response{200, r.path}; });
    std::optional<HttpAnswer> answers[4];
    QPointer<HttpExchange> exchanges[4];
    for (int i = 0; i < 4; ++i) {
        const HttpRequest request{"GET", server.url().resolved(QUrl(QStringLiteral("/%1").arg(i))), {}, std::chrono::seconds(5)};
        exchanges[i] = HttpExchange::send(*session, clock, HttpLimits{}, request, {}, [&answers, i](const HttpAnswer& a) { answers[i] = a; });
    }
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
    ASSERT_TRUE(waiting.has_value());
    EXPECT_EQ(waiting->error->kind, Kind::cancelled);
    exchanges[1]->cancel();
    second->cancel();
    HttpExchange::send(*session, clock, HttpLimits{}, request, {}, [&](const HttpAnswer& a) { after = a; });
    ASSERT_TRUE(test::waitUntil([&] { return after.has_value(); }));
    EXPECT_EQ(after->body, "/later");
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
        EXPECT_EQ(answer->error->description, QStringLiteral("The request has a header that cannot be sent (Authorization)."));
        EXPECT_FALSE(answer->error->isTransient());
    }
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(HttpExchangeTest, AnswersArriveAsTheyComeWhenReceived)
{
    const QByteArray chunk(1000, 'a');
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

// An HTTPS server on loopback with a self-signed certificate for 127.0.0.1, answering "ok".
class LoopbackTlsServer {
public:
    LoopbackTlsServer()
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate());
        QFile key(QStringLiteral(VELNORA_TEST_DATA "/tls/loopback-key.pem"));
        EXPECT_TRUE(key.open(QIODevice::ReadOnly));
        configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        m_server.setSslConfiguration(configuration);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (socket->readAll().contains("\r\n\r\n"))
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
                });
            }
        });
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
    }

    static QSslCertificate certificate()
    {
        const auto found = QSslCertificate::fromPath(QStringLiteral(VELNORA_TEST_DATA "/tls/loopback-cert.pem"));
        EXPECT_EQ(found.size(), 1);
        return found.value(0);
    }
    QUrl url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(m_server.serverPort())); }

private:
    QSslServer m_server;
};

TEST_F(HttpExchangeTest, SecureConnectionsTrustOnlyCertificatesTheSystemTrusts)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    LoopbackTlsServer tls;
    const auto fetch = [&] {
        std::optional<HttpAnswer> answer;
        HttpExchange::send(*session, clock, HttpLimits{}, {"GET", tls.url(), {}, std::chrono::seconds(5)}, {},
                           [&](const HttpAnswer& a) { answer = a; });
        EXPECT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(HttpAnswer{});
    };
    const HttpAnswer untrusted = fetch();
    ASSERT_TRUE(untrusted.error);
    EXPECT_EQ(untrusted.error->kind, Kind::secureConnectionFailed);

    const QSslConfiguration system = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = system;
    trusting.addCaCertificate(LoopbackTlsServer::certificate());
    QSslConfiguration::setDefaultConfiguration(trusting);
    const HttpAnswer trusted = fetch();
    QSslConfiguration::setDefaultConfiguration(system);
    EXPECT_FALSE(trusted.error) << trusted.error->description.toStdString();
    EXPECT_EQ(trusted.status, 200);
    EXPECT_EQ(trusted.body, "ok");
}

} // namespace
