/*
 * Table test of PlatformTexts::systemLine, which joins a given distribution name with the session
 * type and the desktop. Both are read from an environment passed in, so the process's own
 * variables never affect the result.
 */
#include "common/PlatformTexts.h"

#include <gtest/gtest.h>

namespace velnora::test {
namespace {

TEST(PlatformTextsTest, TheSystemLineNamesTheDistributionTheSessionAndTheDesktop)
{
    struct Case {
        const char* name;
        QList<std::pair<QString, QString>> variables;
        QString expected;
    };
    const QString debian = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    // XDG_SESSION_TYPE wins over WAYLAND_DISPLAY. With no declared session, a Wayland display is
    // preferred to an X display. An empty XDG_CURRENT_DESKTOP reads as unknown, and so does a
    // missing session.
    const QList<Case> cases{
        {"declared session and desktop",
         {{QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11")}, {QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("ubuntu:GNOME")},
          {QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0")}},
         QStringLiteral("System: Debian GNU/Linux 12 (bookworm), x11, ubuntu:GNOME")},
        {"undeclared session on a Wayland display", {{QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0")},
                                                    {QStringLiteral("DISPLAY"), QStringLiteral(":0")}},
         QStringLiteral("System: Debian GNU/Linux 12 (bookworm), wayland, unknown")},
        {"undeclared session on an X display", {{QStringLiteral("DISPLAY"), QStringLiteral(":0")}, {QStringLiteral("XDG_CURRENT_DESKTOP"), QString()}},
         QStringLiteral("System: Debian GNU/Linux 12 (bookworm), x11, unknown")},
        {"no session at all", {}, QStringLiteral("System: Debian GNU/Linux 12 (bookworm), unknown, unknown")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A default QProcessEnvironment starts empty, so only the case's variables are visible.
        QProcessEnvironment environment;
        for (const auto& [name, value] : c.variables)
            environment.insert(name, value);
        EXPECT_EQ(PlatformTexts::systemLine(debian, environment), c.expected);
    }
}

} // namespace
} // namespace velnora::test
