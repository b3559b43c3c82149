/*
 * A listening socket on a loopback port picked by the kernel is opened in the constructor. A
 * background thread then accepts one connection at a time, reads the request's headers, and sends
 * head followed by unit again and again until the client closes or the server stops. Every wait
 * polls for at most 100 ms and then checks the stop flag, so the destructor's join returns soon
 * after it sets that flag. The sent and connection counters are atomics because the test's thread
 * reads them while the serving thread writes them.
 */
#include "support/FloodServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velnora::test {
namespace {

// Waits up to `milliseconds` for `events` on `fd`; false on a time-out or a hang-up.
bool ready(int fd, short events, int milliseconds)
{
    pollfd entry{fd, events, 0};
    // revents is checked against the events asked for, because poll also reports POLLHUP or
    // POLLERR, and either of those alone counts as not ready here.
    return ::poll(&entry, 1, milliseconds) > 0 && (entry.revents & events);
}

// Reads until the end of a request's headers (requests here carry no body).
bool readRequest(int fd, const std::atomic<bool>& stop)
{
    QByteArray request;
    char buffer[4096];
    while (!stop.load() && !request.contains("\r\n\r\n")) {
        if (!ready(fd, POLLIN, 100))
            continue;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        request.append(buffer, got);
    }
    // A stop that comes in while the headers are still arriving returns false, so no answer is
    // started.
    return !stop.load();
}

} // namespace

FloodServer::FloodServer(QByteArray head, QByteArray unit)
    : m_head(std::move(head))
    , m_unit(std::move(unit))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding to port 0 lets the kernel pick a free port, which getsockname reads back; if any
    // step fails, m_port stays 0.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(m_listener, 4) == 0
        && ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

FloodServer::~FloodServer()
{
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

QUrl FloodServer::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }

void FloodServer::serve()
{
    while (!m_stop.load()) {
        if (!ready(m_listener, POLLIN, 100))
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_connections;
        // This is reset for each connection, so bytesSent only ever covers the latest one.
        m_sent = 0;
        if (readRequest(fd, m_stop)) {
            QByteArray pending = m_head;
            while (!m_stop.load()) {
                // pending is refilled with unit once it is empty, so head goes out once and unit
                // repeats without end.
                if (pending.isEmpty())
                    pending = m_unit;
                if (!ready(fd, POLLOUT, 100))
                    continue;
                const ssize_t sent = ::send(fd, pending.constData(), size_t(pending.size()), MSG_NOSIGNAL);
                // A send error, such as the client having closed, ends this connection;
                // MSG_NOSIGNAL stops that from raising SIGPIPE.
                if (sent <= 0)
                    break;
                m_sent += sent;
                pending.remove(0, sent);
            }
        }
        ::close(fd);
    }
}

} // namespace velnora::test
