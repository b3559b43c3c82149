/*
 * A local HTTP proxy for tests that records each request's target as host:port, then connects that
 * port on localhost. `accept()` buffers each client's request head up to the blank line and opens
 * an upstream socket. For CONNECT it replies 200 and forwards only the bytes after the head;
 * otherwise it forwards the whole head. After that, `relay()` copies bytes both ways.
 */
#include "support/ConnectProxy.h"

#include <QTcpSocket>

#include <memory>

namespace velnora::test {
namespace {

// Carries bytes both ways until either side closes.
void relay(QTcpSocket* client, QTcpSocket* upstream)
{
    const auto pass = [](QTcpSocket* from, QTcpSocket* to) {
        // The receiving socket is the context object, so these connections end when it is
        // destroyed.
        QObject::connect(from, &QTcpSocket::readyRead, to, [from, to] { to->write(from->readAll()); });
        QObject::connect(from, &QTcpSocket::disconnected, to, [to] { to->disconnectFromHost(); });
    };
    pass(client, upstream);
    pass(upstream, client);
}

} // namespace

ConnectProxy::ConnectProxy()
{
    connect(&m_server, &QTcpServer::newConnection, this, &ConnectProxy::accept);
    // Port 0 lets the system pick a free port, which `url()` reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
}

QByteArray ConnectProxy::url() const { return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()); }

void ConnectProxy::accept()
{
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        // The upstream socket is parented to the client, so both are freed together.
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        // Shared pointers keep the buffer and the connection handle alive in the lambdas after
        // `accept()` returns.
        auto head = std::make_shared<QByteArray>();
        auto reading = std::make_shared<QMetaObject::Connection>();
        *reading = connect(client, &QTcpSocket::readyRead, this, [this, client, head, reading] {
            *head += client->readAll();
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Later bytes go through `relay()`, not this parser.
            disconnect(*reading);
            const QList<QByteArray> words = head->left(head->indexOf("\r\n")).split(' ');
            const bool tunnel = words.value(0) == "CONNECT";
            // A CONNECT target is "host:port" with no scheme, so a "//" prefix makes QUrl read it
            // as an authority. For example, "CONNECT example:443" gives host "example" and port
            // 443.
            const QUrl target = tunnel ? QUrl("//" + QString::fromLatin1(words.value(1))) : QUrl(QString::fromLatin1(words.value(1)));
            m_targets.append(target.host().toLatin1() + ':' + QByteArray::number(target.port(80)));
            auto* upstream = new QTcpSocket(client);
            connect(upstream, &QTcpSocket::connected, client, [client, upstream, head, tunnel, end] {
                if (tunnel) {
                    client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                    // Skips the four bytes of the blank line and passes on anything the client
                    // sent after the head.
                    upstream->write(head->mid(end + 4));
                } else {
                    upstream->write(*head);
                }
                relay(client, upstream);
            });
            connect(upstream, &QTcpSocket::errorOccurred, client, [client] { client->disconnectFromHost(); });
            // Whatever host was asked for, the connection goes to localhost, on port 80 when none
            // was given.
            upstream->connectToHost(QHostAddress::LocalHost, quint16(target.port(80)));
        });
    }
}

} // namespace velnora::test
