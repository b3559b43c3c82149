#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include "support/WaitUntil.h"

#include <chrono>
#include <deque>
#include <functional>
#include <utility>

class QTcpSocket;

namespace velnora::test {

// An HTTP/1.1 server on 127.0.0.1 for tests: records every request and answers with canned
// responses, keeping connections alive so that connection reuse can be observed.
class HttpTestServer final : public QObject {
    Q_OBJECT
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray query; // as sent, without "?"
        Headers headers;
        QByteArray body{};
        int connection = 0; // 1 for the first accepted connection, and so on

        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
    };

    struct Response {
        int status = 200;
        QByteArray body{};
        Headers headers{}; // Content-Length and Connection are added
        std::chrono::milliseconds delay{0}; // real time before answering
        bool hold = false;     // never answer; the client has to give up
        int dropAfter = -1;    // close the connection after the headers and this many bytes of the body
        bool close = false;    // close the connection after answering
        QByteArray raw{};      // sent exactly, instead of a formed answer
        int repeat = 1;        // how many requests this answer serves
        int stallAfter = -1;   // send the headers and this many bytes of the body, then nothing more
        QByteArray streamUnit{}; // after the answer, sent again and again as fast as the client takes it
        qint64 streamLimit = -1; // with streamUnit: close after this many bytes of it (-1: never stop)
        bool rawKeepsOpen = false; // with raw: the connection stays open for the next request
        bool closeUnanswered = false; // close the connection without a byte of answer
        bool reset = false;    // with raw or dropAfter: end with a reset once the client has every byte
    };
    using Handler = std::function<Response(const Request&)>;

    // Listens on 127.0.0.1, or on the loopback address given (::1, say).
    explicit HttpTestServer(const QHostAddress& address = QHostAddress::LocalHost);
    ~HttpTestServer() override;

    QUrl url() const;
    quint16 port() const;
    // Answers are served in order; when none is queued the handler answers (by default 404).
    void enqueue(Response response);
    void setHandler(Handler handler);
    // Stops listening and closes every connection, so new connections are refused.
    void shutDown();

    const QList<Request>& requests() const { return m_requests; }
    int connectionCount() const { return m_connections; }
    // Bytes handed to the operating system on a connection (numbered as in Request) so far.
    qint64 bytesSent(int connection) const { return m_bytesSent.value(connection); }
    // Processes events until `count` requests have arrived (or `timeout` passes in real time).
    bool waitForRequests(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    struct Connection;
    void accept();
    void read(Connection& connection);
    void answer(QPointer<QTcpSocket> socket, const Request& request, const Response& response);
    void stream(QPointer<QTcpSocket> socket, const QByteArray& unit, qint64 limit);
    void resetOnceDelivered(QPointer<QTcpSocket> socket);
    Response next(const Request& request);

    QTcpServer m_server;
    QUrl m_url;
    std::deque<Response> m_queue;
    Handler m_handler;
    QList<Request> m_requests;
    QList<QPointer<QTcpSocket>> m_sockets;
    int m_connections = 0;
    QHash<int, qint64> m_bytesSent;
};

} // namespace velnora::test
