/*
 * Accepts connections on a QTcpServer, parses HTTP/1.1 requests out of each connection's buffered
 * bytes, records them, and answers each with the next queued Response, or with the handler's when
 * the queue is empty. The fields of a Response choose how it goes out: held, closed unanswered,
 * delayed, cut short, reset, streamed, stalled or sent whole. All of this runs on the event loop
 * of the server's thread. Sockets are held through QPointer, because a disconnect deletes them
 * while timers and callbacks may still refer to them.
 */
#include "support/HttpTestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

#include <sys/ioctl.h>
#include <sys/socket.h>

namespace velnora::test {

// State for one connection, shared with its readyRead handler; buffer holds bytes that do not yet
// make a whole request.
struct HttpTestServer::Connection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    int number = 0;
};

QByteArray HttpTestServer::Request::header(const QByteArray& name) const
{
    // Names are matched without regard to case; of duplicate names the first wins, and a missing
    // name gives an empty array.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool HttpTestServer::Request::hasHeader(const QByteArray& name) const
{
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

HttpTestServer::HttpTestServer(const QHostAddress& address)
{
    m_handler = [](const Request&) { return Response{404, "{}"}; };
    connect(&m_server, &QTcpServer::newConnection, this, &HttpTestServer::accept);
    m_server.listen(address, 0);
    // Kept past shutDown(), so that clients built then find nothing there.
    m_url.setScheme(QStringLiteral("http"));
    m_url.setHost(address.toString());
    m_url.setPort(m_server.serverPort());
}

HttpTestServer::~HttpTestServer() { shutDown(); }

QUrl HttpTestServer::url() const { return m_url; }
quint16 HttpTestServer::port() const { return m_server.serverPort(); }
void HttpTestServer::enqueue(Response response) { m_queue.push_back(std::move(response)); }
void HttpTestServer::setHandler(Handler handler) { m_handler = std::move(handler); }

void HttpTestServer::shutDown()
{
    m_server.close();
    // abort, unlike disconnectFromHost, closes at once and discards anything still queued to
    // write.
    for (const QPointer<QTcpSocket>& socket : m_sockets) {
        if (socket)
            socket->abort();
    }
    m_sockets.clear();
}

bool HttpTestServer::waitForRequests(int count, std::chrono::milliseconds timeout)
{
    return waitUntil([&] { return m_requests.size() >= count; }, timeout);
}

void HttpTestServer::accept()
{
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // The shared_ptr keeps the Connection alive for as long as the readyRead lambda that
        // captured it.
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        connection->number = ++m_connections;
        m_sockets.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { read(*connection); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes are counted by connection number rather than by socket, so bytesSent still answers
        // after the socket is gone.
        connect(socket, &QTcpSocket::bytesWritten, this, [this, number = connection->number](qint64 bytes) { m_bytesSent[number] += bytes; });
    }
}

HttpTestServer::Response HttpTestServer::next(const Request& request)
{
    if (m_queue.empty())
        return m_handler(request);
    Response response = m_queue.front();
    // A repeat of 3 serves three requests: the front counts down 2, 1, 0 and is popped at 0. A
    // repeat of 0 or less is still served once.
    if (--m_queue.front().repeat <= 0)
        m_queue.pop_front();
    return response;
}

void HttpTestServer::read(Connection& connection)
{
    if (!connection.socket)
        return;
    connection.buffer += connection.socket->readAll();
    for (;;) {
        // The loop handles every pipelined request in the buffer and stops at the first one whose
        // headers are incomplete.
        const qsizetype end = connection.buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = connection.buffer.left(end).split('\n');
        Request request;
        // "GET /a?b=1 HTTP/1.1" gives method GET, path /a and query b=1; a missing part becomes
        // empty.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        const QByteArray target = first.value(1);
        const qsizetype question = target.indexOf('?');
        request.path = question < 0 ? target : target.left(question);
        request.query = question < 0 ? QByteArray() : target.mid(question + 1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        // A missing or unreadable Content-Length counts as 0.
        length = request.header("Content-Length").toLongLong();
        // The whole body must be buffered first: with the headers ending at 100 and a length of
        // 10, 114 bytes are needed.
        if (connection.buffer.size() < end + 4 + length)
            return;
        request.body = connection.buffer.mid(end + 4, length);
        connection.buffer.remove(0, end + 4 + length);
        request.connection = connection.number;
        // Requests are recorded before they are answered, so held requests also count in
        // waitForRequests.
        m_requests.append(request);
        const Response response = next(request);
        if (response.hold)
            continue;
        if (response.closeUnanswered) {
            connection.socket->disconnectFromHost();
            return;
        }
        QPointer<QTcpSocket> socket = connection.socket;
        if (response.delay.count() > 0)
            QTimer::singleShot(response.delay, this, [this, socket, request, response] { answer(socket, request, response); });
        else
            answer(socket, request, response);
    }
}

void HttpTestServer::answer(QPointer<QTcpSocket> socket, const Request& request, const Response& response)
{
    if (!socket)
        return;
    QByteArray bytes = response.raw;
    qsizetype headerSize = 0;
    if (bytes.isEmpty()) {
        // headerSize marks where the body starts, so dropAfter and stallAfter count bytes of the
        // body.
        bytes = "HTTP/1.1 " + QByteArray::number(response.status) + " Canned\r\n";
        for (const auto& [name, value] : response.headers)
            bytes += name + ": " + value + "\r\n";
        bytes += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        bytes += response.close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
        headerSize = bytes.size();
        // A HEAD answer keeps the body's Content-Length but carries no body.
        if (request.method != "HEAD")
            bytes += response.body;
    }
    if (response.dropAfter >= 0 || response.reset) {
        // Closed once the bytes are out: aborting at once could throw away unsent bytes, so the
        // client would see fewer than promised, or none at all.
        socket->write(response.dropAfter >= 0 ? bytes.left(headerSize + response.dropAfter) : bytes);
        if (response.reset)
            resetOnceDelivered(socket);
        else
            socket->disconnectFromHost();
        return;
    }
    if (!response.streamUnit.isEmpty()) {
        socket->write(bytes);
        stream(socket, response.streamUnit, response.streamLimit);
        return;
    }
    if (response.stallAfter >= 0) {
        socket->write(bytes.left(headerSize + response.stallAfter));
        // flush pushes the partial answer out now; nothing more follows, and the connection stays
        // open.
        socket->flush();
        return;
    }
    socket->write(bytes);
    // Raw answers close the connection unless rawKeepsOpen is set.
    if (response.close || (!response.raw.isEmpty() && !response.rawKeepsOpen))
        socket->disconnectFromHost();
}

void HttpTestServer::stream(QPointer<QTcpSocket> socket, const QByteArray& unit, qint64 limit)
{
    // Keeps a little queued in user space and tops it up as the kernel takes it, so the
    // client's reading pace decides how much is sent.
    auto left = std::make_shared<qint64>(limit);
    // Writes units until four units' worth is queued. With a limit of 10 and a unit of 4 it writes
    // 4, 4, 2 and then disconnects; with -1 the count never reaches 0, so it never closes.
    auto topUp = [socket, unit, left] {
        while (socket && socket->bytesToWrite() < 4 * unit.size() && *left != 0) {
            const qint64 size = *left < 0 ? unit.size() : std::min<qint64>(*left, unit.size());
            socket->write(unit.left(size));
            if (*left > 0)
                *left -= size;
        }
        if (socket && *left == 0)
            socket->disconnectFromHost();
    };
    // Each bytesWritten tops the queue up again; the socket is the context, so the connection ends
    // with it.
    connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    topUp();
}

void HttpTestServer::resetOnceDelivered(QPointer<QTcpSocket> socket)
{
    // A reset throws away whatever the client has not acknowledged, so it waits for that first.
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, poll, [socket, poll] {
        int inFlight = 0;
        if (socket) {
            socket->flush();
            const int fd = int(socket->socketDescriptor());
            // TIOCOUTQ gives the bytes still in the kernel's send queue; that queue and Qt's own
            // buffer must both be empty before the reset.
            if (socket->bytesToWrite() > 0 || ::ioctl(fd, TIOCOUTQ, &inFlight) != 0 || inFlight > 0)
                return;
            // Linger on with a zero timeout makes the close send a reset instead of an orderly
            // end.
            const linger immediately{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
            socket->abort();
        }
        poll->deleteLater();
    });
    // Checks every millisecond; the timer deletes itself once it has reset the socket or found it
    // gone.
    poll->start(1);
}

} // namespace velnora::test
