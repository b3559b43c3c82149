#pragma once

#include "support/WaitUntil.h"

#include <QProcess>
#include <QString>

namespace velnora::test {

// A private session bus for the service's methods; a configuration of the test's own may leave
// out the system's activatable services. The services it starts get `environment`.
class SessionBus {
public:
    explicit SessionBus(const QString& configFile = {},
                        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        m_daemon.setProcessEnvironment(environment);
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {configFile.isEmpty() ? QStringLiteral("--session") : QStringLiteral("--config-file=") + configFile,
                        QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        waitUntil([&] {
            m_address += m_daemon.readAllStandardOutput();
            return m_address.contains('\n') || m_daemon.state() == QProcess::NotRunning;
        });
        m_address = m_address.trimmed();
    }
    ~SessionBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    QString address() const { return QString::fromUtf8(m_address); }

private:
    QProcess m_daemon;
    QByteArray m_address;
};

} // namespace velnora::test
