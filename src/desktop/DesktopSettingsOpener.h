#pragma once

#include "desktop/Permissions.h"

#include <QStringList>
#include <QUrl>

#include <functional>

namespace velnora {

// Opens the settings application of the running desktop (GNOME, KDE) at the place that
// matches an anchor, or else a help page or folder.
class DesktopSettingsOpener final : public SettingsOpener {
public:
    struct System {
        std::function<QString(const QString& program)> findProgram; // full path or empty
        std::function<bool(const QString& program, const QStringList& arguments)> launch;
        std::function<bool(const QUrl& url)> openUrl; // for example QDesktopServices::openUrl
        static System real(); // PATH look-up, detached processes, xdg-open
    };

    // `desktops`: $XDG_CURRENT_DESKTOP split on ':'; `accessibilityHelp`: the page that explains
    // the keyboard access on this platform (opened for the accessibility anchor when set).
    DesktopSettingsOpener(QStringList desktops, QString autostartDirectory, QUrl accessibilityHelp = {},
                          System system = System::real());
    static QStringList currentDesktops();

    void openPrivacyPane(const QString& anchor) override;
    void openLoginItems() override;

private:
    bool isDesktop(const QString& name) const;
    bool launchIfPresent(const QString& program, const QStringList& arguments);

    QStringList m_desktops;
    QString m_autostartDirectory;
    QUrl m_accessibilityHelp;
    System m_system;
};

} // namespace velnora
