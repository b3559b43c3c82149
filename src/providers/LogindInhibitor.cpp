#include "providers/IdleInhibitor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <unistd.h>

namespace velnora {
namespace {

const QString service = QStringLiteral("org.freedesktop.login1");

// Holds logind's file descriptor; closing it releases the lock. The answer may arrive after
// the hold has been let go, so the pending call is watched by a shared state that outlives it.
class LogindInhibition final : public IdleInhibition {
public:
    explicit LogindInhibition(const QString& why)
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service).value())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/login1"),
                                                           QStringLiteral("org.freedesktop.login1.Manager"),
                                                           QStringLiteral("Inhibit"));
        call << QStringLiteral("idle") << QStringLiteral("Velnora") << why << QStringLiteral("block");
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
        m_state = std::make_shared<State>();
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [state = m_state](QDBusPendingCallWatcher* w) {
            QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
            if (!reply.isError() && reply.value().isValid()) {
                // The descriptor object closes its duplicate; keep one of our own while held.
                state->fd = ::dup(reply.value().fileDescriptor());
                if (state->released)
                    state->close();
            }
            w->deleteLater();
        });
    }
    ~LogindInhibition() override
    {
        if (!m_state)
            return;
        m_state->released = true;
        m_state->close();
    }

private:
    struct State {
        int fd = -1;
        bool released = false;
        void close()
        {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    };
    std::shared_ptr<State> m_state;
};

class LogindInhibitor final : public IdleInhibitor {
public:
    std::unique_ptr<IdleInhibition> inhibit(const QString& why) override { return std::make_unique<LogindInhibition>(why); }
};

} // namespace

IdleInhibitor& IdleInhibitor::logind()
{
    static LogindInhibitor inhibitor;
    return inhibitor;
}

} // namespace velnora
