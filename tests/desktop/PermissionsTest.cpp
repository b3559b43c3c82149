/*
 * Checks Permissions and DesktopSettingsOpener with fakes standing in for the microphone, the
 * accessibility check and the settings launcher. Permissions reads the microphone status and trust
 * each time it is asked. It sends the accessibility prompt to a settings pane, or to a request
 * callback once one is set. DesktopSettingsOpener is given desktop names and three system hooks,
 * and each table row checks which command or URL it ends up launching.
 */
#include "desktop/DesktopSettingsOpener.h"
#include "desktop/Permissions.h"

#include <gtest/gtest.h>

namespace velnora::test {
namespace {

// Status is read from current on every call, so the test can change it between checks; request
// only counts calls.
struct FakeMicrophone : MicrophonePermission {
    MicrophoneStatus current = MicrophoneStatus::notDetermined;
    int requests = 0;
    MicrophoneStatus status() const override { return current; }
    void request() override { ++requests; }
};

// Records each pane anchor it is asked to open, in order.
struct RecordingOpener : SettingsOpener {
    QStringList panes;
    void openPrivacyPane(const QString& anchor) override { panes.append(anchor); }
    void openLoginItems() override {}
};

TEST(PermissionsTest, GrantsAreReadLiveFromTheirSources)
{
    FakeMicrophone microphone;
    bool trusted = false;
    RecordingOpener opener;
    // Trust comes from a lambda over a local bool, so flipping the bool changes what allGranted
    // sees without rebuilding anything.
    Permissions permissions(microphone, [&] { return trusted; }, opener);
    struct Row {
        MicrophoneStatus status;
        bool granted, denied;
    };
    // Only authorized is granted; restricted and denied both count as denied, and notDetermined is
    // neither.
    for (const Row& row : {Row{MicrophoneStatus::notDetermined, false, false}, Row{MicrophoneStatus::restricted, false, true},
                           Row{MicrophoneStatus::denied, false, true}, Row{MicrophoneStatus::authorized, true, false}}) {
        SCOPED_TRACE(int(row.status));
        microphone.current = row.status;
        EXPECT_EQ(permissions.microphoneGranted(), row.granted);
        EXPECT_EQ(permissions.microphoneDenied(), row.denied);
        trusted = false;
        EXPECT_FALSE(permissions.allGranted());
        trusted = true;
        // allGranted needs trust and the microphone together, so it is false whenever trust is
        // off.
        EXPECT_EQ(permissions.allGranted(), row.granted);
    }
    permissions.requestMicrophone();
    EXPECT_EQ(microphone.requests, 1);
    permissions.promptAccessibility();
    EXPECT_EQ(opener.panes, QStringList{QStringLiteral("Privacy_Accessibility")});

    // Where the desktop's portals ask, they are asked again instead.
    int asked = 0;
    // Once a keyboard request is set, promptAccessibility calls it and opens no further pane, so
    // panes keeps its single entry.
    permissions.setKeyboardRequest([&] { ++asked; });
    permissions.promptAccessibility();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(opener.panes.size(), 1);
}

TEST(DesktopSettingsOpenerTest, EachDesktopOpensItsOwnSettings)
{
    struct Row {
        QStringList desktops;
        QString anchor;
        QStringList programs; // present on the system
        QString expected;     // launched command, or the URL opened
    };
    const QString autostart = QStringLiteral("/home/u/.config/autostart");
    const QList<Row> table{
        {{QStringLiteral("GNOME")}, QStringLiteral("Privacy_Microphone"), {QStringLiteral("gnome-control-center")},
         QStringLiteral("gnome-control-center sound")},
        {{QStringLiteral("KDE")}, QStringLiteral("Privacy_Microphone"), {QStringLiteral("systemsettings")},
         QStringLiteral("systemsettings kcm_pulseaudio")},
        {{QStringLiteral("XFCE")}, QStringLiteral("Privacy_Microphone"), {QStringLiteral("pavucontrol")},
         QStringLiteral("pavucontrol --tab=4")},
        {{QStringLiteral("KDE")}, QStringLiteral("Privacy_Accessibility"), {QStringLiteral("systemsettings")},
         QStringLiteral("https://example.org/help")},
        {{QStringLiteral("KDE")}, QStringLiteral("login"), {QStringLiteral("systemsettings")},
         QStringLiteral("systemsettings kcm_autostart")},
        {{QStringLiteral("GNOME")}, QStringLiteral("login"), {}, QStringLiteral("file:///home/u/.config/autostart")},
        {{QStringLiteral("GNOME")}, QStringLiteral("Privacy_Microphone"), {}, QString()},
    };
    for (const Row& row : table) {
        SCOPED_TRACE((row.desktops.join(u':') + u' ' + row.anchor).toStdString());
        QString done;
        // The hooks find a program (its name if present, else empty), launch a program with
        // arguments, and open a URL; the last two write what they did into done.
        DesktopSettingsOpener::System system{
            [&](const QString& program) { return row.programs.contains(program) ? program : QString(); },
            [&](const QString& program, const QStringList& arguments) {
                done = (QStringList{program} + arguments).join(u' ');
                return true;
            },
            [&](const QUrl& url) {
                done = url.toString();
                return true;
            }};
        // The help URL is what the KDE accessibility row opens, where no settings command applies.
        DesktopSettingsOpener opener(row.desktops, autostart, QUrl(QStringLiteral("https://example.org/help")), system);
        if (row.anchor == QStringLiteral("login"))
            opener.openLoginItems();
        else
            opener.openPrivacyPane(row.anchor);
        // done stays empty when no hook ran, which the last row expects for the microphone pane on
        // GNOME with no program present.
        EXPECT_EQ(done.toStdString(), row.expected.toStdString());
    }
}

} // namespace
} // namespace velnora::test
