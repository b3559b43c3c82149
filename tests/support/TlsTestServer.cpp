/*
 * Sets up a loopback HTTPS server from a named certificate and its key in the test data folder,
 * counting handshakes and answered requests. Each accepted socket replies with a fixed 200
 * response once a chunk it reads contains the blank line that ends HTTP headers.
 */
#include "support/TlsTestServer.h"

#include <QFile>
#include <QSslKey>
#include <QSslSocket>

#include <gtest/gtest.h>

namespace velnora::test {

TlsTestServer::TlsTestServer(const QString& certificate)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const auto found = QSslCertificate::fromPath(certificatePath(certificate));
    // A missing certificate file fails the test but construction goes on, and value(0) then yields
    // a null certificate.
    EXPECT_EQ(found.size(), 1) << certificate.toStdString();
    configuration.setLocalCertificate(found.value(0));
    QFile key(QStringLiteral(VELNORA_TEST_DATA "/tls/%1-key.pem").arg(certificate));
    EXPECT_TRUE(key.open(QIODevice::ReadOnly));
    // The key file is read whole and parsed as an RSA key in PEM, the QSslKey default encoding.
    configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
    m_server.setSslConfiguration(configuration);
    // Counted as the handshake starts: one the client breaks off never becomes pending.
    QObject::connect(&m_server, &QSslServer::startedEncryptionHandshake, [this] { ++m_connections; });
    QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                ++m_requests;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
            });
        }
    });
    // Port 0 lets the system pick a free port, which port() and url() report afterwards.
    EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
}

QString TlsTestServer::certificatePath(const QString& certificate)
{
    return QStringLiteral(VELNORA_TEST_DATA "/tls/%1-cert.pem").arg(certificate);
}

QUrl TlsTestServer::url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(port())); }

} // namespace velnora::test
