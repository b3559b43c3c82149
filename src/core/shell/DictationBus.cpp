/*
 * Publishes the running controller on the D-Bus session bus under a fixed service name and object
 * path, and provides the helpers a second process, such as the command line, uses to call it.
 * publish must succeed before calls arrive: it claims the name exclusively and exports this
 * object's scriptable slots. The slots forward verbs to AppController, build a status report, and
 * read or write preferences. Preference access looks up the ConfigKey and goes through the owner's
 * Qt property, so the owner's setter and its listeners run as for any other change.
 */
#include "core/shell/DictationBus.h"

#include "core/controller/AppController.h"
#include "core/audio/FeedbackSettings.h"
#include "core/audio/MicrophoneChoice.h"
#include "common/Preferences.h"
#include "core/shell/ConfigKeys.h"
#include "providers/ProviderSettings.h"
#include "text/TermStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <QMetaEnum>

namespace velnora {

namespace {

// Which microphone takes record from, and why.
QString microphoneText(const MicrophoneChoice& microphones)
{
    const QString fallback = microphones.describeDefault();
    const QString chosen = microphones.inputDevice();
    // An empty inputDevice means no microphone was chosen.
    if (chosen.isEmpty())
        return QStringLiteral("system default (%1)").arg(fallback);
    // A chosen microphone that is not connected is named, but takes use the default, which is
    // described as well.
    if (microphones.chosenIsAbsent())
        return QStringLiteral("%1 — not connected; takes use the system default (%2)").arg(microphones.describe(chosen), fallback);
    return QStringLiteral("%1 (%2)").arg(microphones.describe(chosen), chosen);
}

} // namespace

// The service side and the client helpers below both use these names, so they always agree.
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
    // An invalid reply means the request itself failed. A valid reply without ServiceRegistered
    // means someone else already holds the name.
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        *error = reply.isValid() ? QStringLiteral("Velnora is already running.") : reply.error().message();
        return false;
    }
    // Only slots marked scriptable become callable. If export fails, the name is released so a
    // later attempt can claim it.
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
    // The enumerator's own name is returned, e.g. Status::idle becomes "idle". This relies on
    // Status being registered with the meta-object system.
    return QString::fromLatin1(QMetaEnum::fromType<AppController::Status>().valueToKey(int(m_controller.status())));
}

QString DictationBus::Describe()
{
    const AppController& c = m_controller;
    QString shortcut = c.triggerDescription();
    // With the hotkey off, the report explains why. A trusted keyboard means another program holds
    // the shortcut. Otherwise the stored advice is used if present, and the generic message if
    // not.
    if (!c.hotkeyActive())
        shortcut = c.keyboardTrusted()
            ? QStringLiteral("off — another program holds %1; bind a desktop shortcut to velnora toggle").arg(c.shortcutDisplay())
            : !m_shortcutAdvice.isEmpty()
            ? QStringLiteral("off — ") + m_shortcutAdvice
            : QStringLiteral("off — no X display with XInput 2.1 and XTEST; bind a desktop shortcut to velnora toggle");
    const SpeechProvider provider = ProviderSettings::shared().provider();
    QString take = Status();
    // The take number is added only while the controller is not idle.
    if (c.status() != AppController::Status::idle)
        take += QStringLiteral(" (take %1)").arg(c.recordingSession());
    // The report is one "name: value" line per item, ending with a newline.
    return QStringLiteral("running: yes\nshortcut: %1\nprovider: %2\nlanguage: %3%4\nmicrophone: %5\ntake: %6\n")
        .arg(shortcut, SpeechProviders::name(provider), c.language(),
             c.followSpokenLanguage() ? QStringLiteral(" (follows the spoken language)") : QString(),
             microphoneText(MicrophoneChoice::shared()), take);
}

QString DictationBus::LastTranscript() { return m_controller.lastTranscript(); }

QString DictationBus::TypeLastTranscript()
{
    // An empty return means the request was accepted, and any text is a refusal.
    if (m_controller.lastTranscript().isEmpty())
        return QStringLiteral("There is no transcript to type yet.");
    // After this call has answered, so the caller is not held while typing waits for keys to be let go.
    QMetaObject::invokeMethod(&m_controller, &AppController::typeLastTranscript, Qt::QueuedConnection);
    return {};
}

// Maps the key's owner to its live object: the controller passed in here, or one of the shared
// settings objects.
QObject* DictationBus::owner(const ConfigKey& key)
{
    switch (key.owner) {
    case ConfigOwner::controller:
        return &m_controller;
    case ConfigOwner::providers:
        return &ProviderSettings::shared();
    case ConfigOwner::terms:
        return &TermStore::shared();
    case ConfigOwner::feedback:
        return &FeedbackSettings::shared();
    case ConfigOwner::microphone:
        return &MicrophoneChoice::shared();
    }
    // Reached only for an owner value outside the listed enumerators.
    return nullptr;
}

QString DictationBus::GetPreference(const QString& name)
{
    const ConfigKey* key = findConfigKey(name);
    // An unknown name returns empty text, just like a preference whose value is empty.
    return key ? configText(owner(*key)->property(key->property)) : QString();
}

QString DictationBus::SetPreference(const QString& name, const QString& text)
{
    const ConfigKey* key = findConfigKey(name);
    if (!key)
        return QStringLiteral("unknown key \"%1\"; velnora config list shows them.").arg(name);
    const auto parsed = parseConfigValue(*key, text);
    if (const auto* refusal = std::get_if<QString>(&parsed))
        return *refusal;
    QObject* object = owner(*key);
    // The prior value is kept so it can be restored if the write is not stored.
    const QVariant before = object->property(key->property);
    // The failure count is snapshotted before the write, so a change afterwards belongs to this
    // write.
    const quint64 failures = PreferenceWrites::shared().failedWrites();
    object->setProperty(key->property, std::get<QVariant>(parsed));
    // A value the settings file did not take is taken back, so the service shows what it holds.
    if (PreferenceWrites::shared().failedWrites() != failures) {
        const QString reason = PreferenceWrites::shared().lastWriteError();
        object->setProperty(key->property, before);
        return reason;
    }
    // The owner may adjust or ignore a value without a write failure. Comparing the rendered forms
    // catches that.
    if (configText(object->property(key->property)) != configText(std::get<QVariant>(parsed)))
        return QStringLiteral("%1 could not be set to %2.").arg(key->name, text);
    // Empty text means the value was set.
    return {};
}

bool isDictationServiceRunning()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A failed registration query yields false, the same as a name nobody holds.
    return bus.isConnected() && bus.interface()->isServiceRegistered(DictationBus::serviceName).value();
}

std::optional<QString> callDictationBus(const QString& method, QString* reply, const QVariantList& arguments)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return QStringLiteral("There is no session bus to reach Velnora on.");
    QDBusMessage call = QDBusMessage::createMethodCall(DictationBus::serviceName, DictationBus::objectPath,
                                                       DictationBus::interfaceName, method);
    call.setArguments(arguments);
    // Waits at most 5000 ms for an answer before the call returns with an error.
    const QDBusMessage answer = bus.call(call, QDBus::Block, 5000);
    if (answer.type() == QDBusMessage::ErrorMessage) {
        // ServiceUnknown means nobody holds the service name, so the service is not running.
        if (answer.errorName() == u"org.freedesktop.DBus.Error.ServiceUnknown")
            return QStringLiteral("Velnora is not running.");
        return answer.errorMessage();
    }
    // Only the first returned argument is kept, as text. reply may be null when the caller wants
    // no answer.
    if (reply && !answer.arguments().isEmpty())
        *reply = answer.arguments().first().toString();
    // No error: std::nullopt means the call went through.
    return std::nullopt;
}

} // namespace velnora
