#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QUrl>

namespace velnora::test {

// An HTTP proxy on 127.0.0.1. It takes CONNECT requests and requests in absolute form, records
// the "host:port" each one names, and carries the bytes to 127.0.0.1 at that port, whatever
// the host: names that resolve nowhere still reach the test's servers.
class ConnectProxy final : public QObject {
    Q_OBJECT
public:
    ConnectProxy();

    QByteArray url() const;
    const QList<QByteArray>& targets() const { return m_targets; }

private:
    void accept();

    QTcpServer m_server;
    QList<QByteArray> m_targets;
};

} // namespace velnora::test
