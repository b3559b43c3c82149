#include "core/shell/DictationBus.h"

#include "core/controller/AppController.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <QMetaEnum>

namespace velnora {

const QString DictationBus::serviceName = QStringLiteral("com.kestu.velnora");
const QString DictationBus::objectPath = QStringLiteral("/com/kestu/velnora");
const QString DictationBus::interfaceName = QStringLiteral("com.kestu.velnora.Dictation");

DictationBus::DictationBus(AppController& controller, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
{
}

bool DictationBus::publish(QString* error)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        *error = QStringLiteral("No session bus: ") + bus.lastError().message();
        return false;
    }
    // Without queueing or replacement the name is ours only if nobody holds it.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        *error = reply.isValid() ? QStringLiteral("Velnora is already running.") : reply.error().message();
        return false;
    }
    if (!bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots)) {
        *error = bus.lastError().message();
        bus.unregisterService(serviceName);
        return false;
    }
    return true;
}

void DictationBus::Toggle() { m_controller.toggle(); }
void DictationBus::Begin() { m_controller.beginRecording(); }
void DictationBus::Finish() { m_controller.finishRecording(); }
void DictationBus::Cancel()
{
    // One verb for either stage: a recording is dropped, a transcription abandoned.
    m_controller.cancelRecording();
    m_controller.cancelTranscription();
}

QString DictationBus::Status()
{
    return QString::fromLatin1(QMetaEnum::fromType<AppController::Status>().valueToKey(int(m_controller.status())));
}

std::optional<QString> callDictationBus(const QString& method, QString* reply)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return QStringLiteral("There is no session bus to reach Velnora on.");
    const QDBusMessage call = QDBusMessage::createMethodCall(DictationBus::serviceName, DictationBus::objectPath,
                                                             DictationBus::interfaceName, method);
    const QDBusMessage answer = bus.call(call, QDBus::Block, 5000);
    if (answer.type() == QDBusMessage::ErrorMessage) {
        if (answer.errorName() == u"org.freedesktop.DBus.Error.ServiceUnknown")
            return QStringLiteral("Velnora is not running.");
        return answer.errorMessage();
    }
    if (reply && !answer.arguments().isEmpty())
        *reply = answer.arguments().first().toString();
    return std::nullopt;
}

} // namespace velnora
