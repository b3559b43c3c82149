/*
 * Builds a plain-text summary of the build, system, language, provider, model, shortcut and
 * permissions from the services it is handed, for pasting into a bug report. copy puts that text
 * on the clipboard and raises copied. The timer lowers it again after copiedTime.
 */
#include "ui/settings/AboutPaneModel.h"

#include "common/Clock.h"
#include "common/PlatformTexts.h"
#include "core/controller/AppController.h"
#include "desktop/Permissions.h"
#include "providers/ProviderSettings.h"
#include "ui/AppVersion.h"

#include <QClipboard>
#include <QGuiApplication>

namespace velnora {

AboutPaneModel::AboutPaneModel(AppController& controller, ProviderSettings& providers, Permissions& permissions, Clock& clock,
                         QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_providers(providers)
    , m_permissions(permissions)
    , m_timer(clock.createTimer())
{
}

AboutPaneModel::~AboutPaneModel() = default;

QString AboutPaneModel::text() const
{
    const SpeechProvider provider = m_providers.provider();
    // Writes the permission states as the words true and false, not as 1 and 0.
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    const QStringList lines{
        QStringLiteral("Velnora ") + AppVersion::version() + QStringLiteral(" (build ") + AppVersion::build()
            + u')',
        PlatformTexts::systemLine(),
        QStringLiteral("Language: ") + m_controller.language(),
        QStringLiteral("Provider: ") + SpeechProviders::raw(provider),
        QStringLiteral("Model: ") + m_providers.model(provider),
        QStringLiteral("Shortcut: ") + m_controller.shortcut().display() + QStringLiteral(" (")
            + m_controller.activationModeRaw() + u')',
        PlatformTexts::keyboardAccess.toString() + QStringLiteral(": ") + flag(m_permissions.accessibilityTrusted()),
        QStringLiteral("Microphone: ") + flag(m_permissions.microphoneGranted()),
    };
    // The lines are joined with single line feeds, so no line feed ends the text.
    return lines.join(u'\n');
}

void AboutPaneModel::copy()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text());
    setCopied(true);
    // copied falls back to false once copiedTime, 2000 ms, has passed.
    m_timer->start(copiedTime, [this] { setCopied(false); });
}

void AboutPaneModel::setCopied(bool copied)
{
    // Notifies only on a real change, so a second copy while the notice shows sends no signal.
    if (copied == m_copied)
        return;
    m_copied = copied;
    Q_EMIT copiedChanged();
}

} // namespace velnora
