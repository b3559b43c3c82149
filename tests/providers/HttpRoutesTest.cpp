/*
 * Checks how HttpExchange::send routes a request: through the test ConnectProxy when the
 * environment names one, or directly to the addresses a session was told to resolve a host name
 * to. Each test runs inside a ProxyEnvironment that unsets the proxy, no_proxy and SSL_CERT_FILE
 * variables first and restores them afterwards, so a case sets only the variables it tests. The
 * fetch helper sends one GET on the manual clock and waits for the answer callback. The proxy's
 * recorded targets then show whether a request went through it. The last test puts a listener that
 * never accepts on one loopback family and the working server on the other, at the same port.
 */
#include "providers/HttpExchange.h"

#include "support/ConnectProxy.h"
#include "support/HttpTestServer.h"
#include "support/ManualClock.h"
#include "support/TlsTestServer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace velnora;

// Which way a request leaves the machine: through the proxies the environment names, or
// directly, racing the address families of a host.
namespace {

using Response = test::HttpTestServer::Response;

// Clears the variables that choose proxies and authorities for one test, and puts back what
// was there.
class ProxyEnvironment {
public:
    // Saves each variable that is set before unsetting it, so the destructor can tell a variable
    // that was absent, which it leaves unset, from one that held a value.
    ProxyEnvironment()
    {
        for (const char* name : names) {
            if (qEnvironmentVariableIsSet(name))
                m_saved[name] = qgetenv(name);
            qunsetenv(name);
        }
    }
    ~ProxyEnvironment()
    {
        // m_saved is keyed by the pointers in names, not by string contents; lookups here work
        // only because they use the same pointers the constructor stored.
        for (const char* name : names)
            m_saved.count(name) ? qputenv(name, m_saved[name]) : qunsetenv(name);
    }
    // Unsets everything without touching m_saved, so a test can start each case from an empty
    // environment and still get the original values back at destruction.
    void clear()
    {
        for (const char* name : names)
            qunsetenv(name);
    }

private:
    // SSL_CERT_FILE is in the list too, so clear() also drops it and a test that needs it must set
    // it again after each clear.
    static constexpr const char* names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                            "ALL_PROXY",  "no_proxy",   "NO_PROXY",    "SSL_CERT_FILE"};
    std::map<const char*, QByteArray> m_saved;
};

// A listener at `address` and `port` that takes one connection into its queue and drops every
// later attempt without a word, as an address family with a broken route does.
class DeadListener {
public:
    // Only the family of address is used; the socket is always bound to the loopback address of
    // that family.
    DeadListener(const QHostAddress& address, quint16 port)
    {
        const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (v6) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(port);
            in6->sin6_addr = in6addr_loopback;
            length = sizeof *in6;
        } else {
            auto* in = reinterpret_cast<sockaddr_in*>(&storage);
            in->sin_family = AF_INET;
            in->sin_port = htons(port);
            in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof *in;
        }
        const auto* where = reinterpret_cast<const sockaddr*>(&storage);
        m_listener = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_filler = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // With a backlog of 0 and m_filler's connection sitting in the queue, and nothing ever
        // calling accept, the queue stays full. m_ready is false if any of the three calls fails,
        // and && skips the calls after the first failure.
        m_ready = ::bind(m_listener, where, length) == 0 && ::listen(m_listener, 0) == 0 && ::connect(m_filler, where, length) == 0;
    }
    ~DeadListener()
    {
        ::close(m_filler);
        ::close(m_listener);
    }
    // Callers skip the test rather than fail when this is false, for example when bind fails
    // because the port is taken on that family.
    bool ready() const { return m_ready; }

private:
    int m_listener = -1;
    int m_filler = -1;
    bool m_ready = false;
};

class HttpRoutesTest : public ::testing::Test {
protected:
    // Sends one GET with default limits and a 5-second value in the request, keeps the answer the
    // callback delivers, and waits for it. If none arrives the expectation records the URL and an
    // empty HttpAnswer is returned, so the caller's checks fail instead of the test crashing.
    HttpAnswer fetch(HttpSession& session, const QUrl& url)
    {
        std::optional<HttpAnswer> answer;
        HttpExchange::send(session, clock, HttpLimits{}, {"GET", url, {}, std::chrono::seconds(5)}, {},
                           [&](const HttpAnswer& a) { answer = a; });
        EXPECT_TRUE(test::waitUntil([&] { return answer.has_value(); })) << url.toString().toStdString();
        return answer.value_or(HttpAnswer{});
    }

    // Empty when there is no error, so it can be streamed into any failure message.
    static std::string described(const HttpAnswer& answer) { return answer.error ? answer.error->description.toStdString() : std::string(); }

    // Members are built in declaration order, so the variables are cleared before the proxy exists
    // and restored only after it is destroyed.
    ProxyEnvironment environment;
    test::ManualClock clock;
    test::ConnectProxy proxy;
};

TEST_F(HttpRoutesTest, SecureRequestsUseTheProxiesTheEnvironmentNames)
{
    test::TlsTestServer tls(QStringLiteral("named"));
    // host:port is the form the proxy is expected to record for a tunnel.
    const QByteArray target = "speech.velnora.test:" + QByteArray::number(tls.port());
    const QUrl url(QStringLiteral("https://") + QString::fromLatin1(target) + u'/');
    struct Case {
        const char* what;
        QList<std::pair<const char*, QByteArray>> variables;
        bool proxied;
    };
    const Case cases[] = {
        {"https_proxy", {{"https_proxy", proxy.url()}}, true},
        {"HTTPS_PROXY", {{"HTTPS_PROXY", proxy.url()}}, true},
        {"all_proxy", {{"all_proxy", proxy.url()}}, true},
        {"ALL_PROXY", {{"ALL_PROXY", proxy.url()}}, true},
        {"none", {}, false},
        {"http_proxy is for plain HTTP only", {{"http_proxy", proxy.url()}}, false},
        {"no_proxy by domain", {{"https_proxy", proxy.url()}, {"no_proxy", "velnora.test"}}, false},
        {"NO_PROXY by domain with a dot", {{"https_proxy", proxy.url()}, {"NO_PROXY", "localhost,.velnora.test"}}, false},
        {"no_proxy for other hosts", {{"https_proxy", proxy.url()}, {"no_proxy", "example.org,10.0.0.0/8"}}, true},
    };
    for (const Case& c : cases) {
        environment.clear();
        // Set after clear() because clear() removes it; it points at the certificate of the
        // "named" test server.
        qputenv("SSL_CERT_FILE", test::TlsTestServer::certificatePath(QStringLiteral("named")).toUtf8());
        for (const auto& [name, value] : c.variables)
            qputenv(name, value);
        // Sent directly, the name leads to the server only for this session.
        HttpSession session;
        session.resolveAs(QStringLiteral("speech.velnora.test"), tls.port(), {QStringLiteral("127.0.0.1")});
        // The proxy keeps its record across iterations, so only the targets added during this case
        // are compared.
        const qsizetype before = proxy.targets().size();
        const HttpAnswer answer = fetch(session, url);
        EXPECT_FALSE(answer.error) << c.what << ": " << described(answer);
        EXPECT_EQ(answer.body, "ok") << c.what;
        // A proxied case expects exactly one tunnel, to target; the others expect none.
        EXPECT_EQ(proxy.targets().mid(before), c.proxied ? QList<QByteArray>{target} : QList<QByteArray>{}) << c.what;
    }
}

TEST_F(HttpRoutesTest, PlainRequestsUseHttpProxyAndLoopbackIsNeverProxied)
{
    test::HttpTestServer server;
    server.setHandler([](const test::HttpTestServer::Request&) { return Response{200, "plain"}; });
    const QByteArray target = "speech.velnora.test:" + QByteArray::number(server.port());
    const QUrl named(QStringLiteral("http://") + QString::fromLatin1(target) + QStringLiteral("/answer"));
    // The fixture already unset every proxy variable, so only http_proxy is set here.
    qputenv("http_proxy", proxy.url());
    HttpSession session;
    session.resolveAs(QStringLiteral("speech.velnora.test"), server.port(), {QStringLiteral("127.0.0.1")});
    HttpAnswer answer = fetch(session, named);
    EXPECT_EQ(answer.body, "plain") << described(answer);
    EXPECT_EQ(proxy.targets(), QList<QByteArray>{target});
    // Checks only the end of the path, so it holds whatever form the request line took through the
    // proxy.
    EXPECT_TRUE(server.requests().last().path.endsWith("/answer"));

    // Upper case HTTP_PROXY is not read, as curl does not: CGI sets it from a request header.
    environment.clear();
    qputenv("HTTP_PROXY", proxy.url());
    HttpSession direct;
    direct.resolveAs(QStringLiteral("speech.velnora.test"), server.port(), {QStringLiteral("127.0.0.1")});
    answer = fetch(direct, named);
    EXPECT_EQ(answer.body, "plain") << described(answer);
    // Still one target: with only HTTP_PROXY set the request went direct.
    EXPECT_EQ(proxy.targets().size(), 1);

    for (const char* name : {"http_proxy", "all_proxy", "https_proxy"})
        qputenv(name, proxy.url());
    const QString port = QString::number(server.port());
    // No resolveAs here; these hosts are reached by their own names, and with three proxy
    // variables set the count staying at 1 shows both bypass the proxy.
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        HttpSession local;
        answer = fetch(local, QUrl(QStringLiteral("http://%1:%2/answer").arg(host, port)));
        EXPECT_EQ(answer.body, "plain") << host.toStdString() << ": " << described(answer);
        EXPECT_EQ(proxy.targets().size(), 1) << host.toStdString();
    }
}

TEST_F(HttpRoutesTest, ADeadAddressFamilyIsPassedOverWithoutALongWait)
{
    struct Case {
        const char* what;
        QHostAddress live;
        QHostAddress dead;
    };
    // The two cases swap which loopback family serves and which one hangs.
    const Case cases[] = {
        {"IPv6 first and dead", QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)},
        {"IPv4 first and dead", QHostAddress(QHostAddress::LocalHostIPv6), QHostAddress(QHostAddress::LocalHost)},
    };
    for (const Case& c : cases) {
        test::HttpTestServer server(c.live);
        // A port of 0 means the server could not listen on that family; GTEST_SKIP returns from
        // the test body, so the other case does not run either.
        if (server.port() == 0)
            GTEST_SKIP() << "this machine has no " << c.live.toString().toStdString() << " to listen on";
        server.setHandler([](const test::HttpTestServer::Request&) { return Response{200, "alive"}; });
        // Same port as the live server, so the two resolved addresses differ only in family.
        const DeadListener dead(c.dead, server.port());
        if (!dead.ready())
            GTEST_SKIP() << "cannot listen on " << c.dead.toString().toStdString() << " at port " << server.port();
        // The dead family comes first; without racing, its connection attempt would only give
        // up after minutes, long past the wait below.
        HttpSession session;
        session.resolveAs(QStringLiteral("dual.velnora.test"), server.port(), {c.dead.toString(), c.live.toString()});
        const HttpAnswer answer = fetch(session, QUrl(QStringLiteral("http://dual.velnora.test:%1/").arg(server.port())));
        EXPECT_EQ(answer.body, "alive") << c.what << ": " << described(answer);
        // Exactly one connection reached the live server for the answer.
        EXPECT_EQ(server.connectionCount(), 1) << c.what;
    }
}

} // namespace
