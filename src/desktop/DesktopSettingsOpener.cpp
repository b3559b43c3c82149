/*
 * Opens the desktop's settings at the pane matching a permission anchor, or opens the login-items
 * manager, by finding a program on PATH and starting it detached. The attempts are tried in order
 * and the first that launches wins. When none does, the failure is logged or, for login items, the
 * autostart folder is shown. Every outside effect goes through the System functions, so passing
 * another System replaces them all.
 */
#include "desktop/DesktopSettingsOpener.h"

#include "common/Log.h"
#include "desktop/Permissions.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace velnora {

DesktopSettingsOpener::System DesktopSettingsOpener::System::real()
{
    return {[](const QString& program) { return QStandardPaths::findExecutable(program); },
            [](const QString& program, const QStringList& arguments) {
                return QProcess::startDetached(program, arguments);
            },
            [](const QUrl& url) { return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString()}); }};
}

DesktopSettingsOpener::DesktopSettingsOpener(QStringList desktops, QString autostartDirectory, QUrl accessibilityHelp,
                                             System system)
    : m_desktops(std::move(desktops))
    , m_autostartDirectory(std::move(autostartDirectory))
    , m_accessibilityHelp(std::move(accessibilityHelp))
    , m_system(std::move(system))
{
}

QStringList DesktopSettingsOpener::currentDesktops()
{
    // For example, "ubuntu:GNOME" gives ["ubuntu", "GNOME"]; empty parts are dropped.
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
}

bool DesktopSettingsOpener::isDesktop(const QString& name) const
{
    return m_desktops.contains(name, Qt::CaseInsensitive);
}

bool DesktopSettingsOpener::launchIfPresent(const QString& program, const QStringList& arguments)
{
    const QString path = m_system.findProgram(program);
    // A program that is not found on PATH is never launched and counts as a failure, so the caller
    // moves on to the next attempt.
    return !path.isEmpty() && m_system.launch(path, arguments);
}

void DesktopSettingsOpener::openPrivacyPane(const QString& anchor)
{
    // Unity sessions are served by GNOME's control center as well.
    const bool gnome = isDesktop(QStringLiteral("GNOME")) || isDesktop(QStringLiteral("Unity"));
    const bool kde = isDesktop(QStringLiteral("KDE"));
    if (anchor == Permissions::accessibilityAnchor) {
        // The help page comes first; the desktop panes are tried only when it is unset or fails to
        // open.
        if (!m_accessibilityHelp.isEmpty() && m_system.openUrl(m_accessibilityHelp))
            return;
        if ((gnome && launchIfPresent(QStringLiteral("gnome-control-center"), {QStringLiteral("universal-access")}))
            || (kde && launchIfPresent(QStringLiteral("systemsettings"), {QStringLiteral("kcm_access")})))
            return;
    } else if (anchor == Permissions::microphoneAnchor) {
        // pavucontrol is tried on any desktop, after the GNOME and KDE panes.
        if ((gnome && launchIfPresent(QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}))
            || (kde && launchIfPresent(QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}))
            || launchIfPresent(QStringLiteral("pavucontrol"), {QStringLiteral("--tab=4")}))
            return;
    }
    // Reached for an unknown anchor or when every attempt failed.
    log::info(QStringLiteral("No settings location to open for %1 on this desktop.").arg(anchor));
}

void DesktopSettingsOpener::openLoginItems()
{
    if (isDesktop(QStringLiteral("KDE")) && launchIfPresent(QStringLiteral("systemsettings"), {QStringLiteral("kcm_autostart")}))
        return;
    // Tried on any desktop once the KDE module has not launched.
    if (launchIfPresent(QStringLiteral("gnome-session-properties"), {}))
        return;
    // Created first so there is a folder to show even before any autostart entry exists.
    QDir().mkpath(m_autostartDirectory);
    if (!m_system.openUrl(QUrl::fromLocalFile(m_autostartDirectory)))
        log::info(QStringLiteral("The autostart folder %1 could not be opened.").arg(m_autostartDirectory));
}

} // namespace velnora
