#pragma once

#include <QSslServer>
#include <QUrl>

namespace velnora::test {

// An HTTPS server on 127.0.0.1 that answers every request with "ok". Its certificate is one
// of the self-signed ones in tests/data/tls: "loopback" names 127.0.0.1, "named" names
// speech.velnora.test. Trust one by pointing SSL_CERT_FILE at certificatePath().
class TlsTestServer {
public:
    explicit TlsTestServer(const QString& certificate = QStringLiteral("loopback"));

    static QString certificatePath(const QString& certificate);
    quint16 port() const { return m_server.serverPort(); }
    QUrl url() const;
    // Connections accepted so far, and requests answered over them.
    int connections() const { return m_connections; }
    int requests() const { return m_requests; }

private:
    QSslServer m_server;
    int m_connections = 0;
    int m_requests = 0;
};

} // namespace velnora::test
