#pragma once

#include <QByteArray>
#include <QUrl>

#include <atomic>
#include <thread>

namespace velnora::test {

// An HTTP server on 127.0.0.1 that answers every request with `head` and then `unit` again and
// again, as fast as the kernel takes it, from a thread of its own: unlike a server on the test's
// event loop, it never waits for the client's thread, so whatever the client reads ahead of
// its limits shows up in the bytes sent. Each connection ends when the client closes it.
class FloodServer {
public:
    FloodServer(QByteArray head, QByteArray unit);
    ~FloodServer();

    QUrl url() const;
    // Bytes the kernel accepted on the last connection so far.
    qint64 bytesSent() const { return m_sent.load(); }
    int connections() const { return m_connections.load(); }

private:
    void serve();

    QByteArray m_head;
    QByteArray m_unit;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

} // namespace velnora::test
