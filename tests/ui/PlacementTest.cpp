/*
 * Table tests of static placement and platform functions, which need no window. They cover where
 * the indicator capsule and the panel appear, which Qt platform a session is forced onto, and
 * which platforms let the indicator keep focus away.
 */
#include "ui/indicator/IndicatorWindow.h"
#include "ui/Interface.h"
#include "ui/panel/PanelWindow.h"

#include <gtest/gtest.h>

namespace velnora::test {
namespace {

TEST(PlacementTest, TheCapsuleSitsCentredSixPercentAboveTheBottom)
{
    struct Row {
        QRect available;
        QSize surface;
        QPoint expected;
    };
    // Row 1: x = (1920 - 516) / 2 = 702, and y = 1080 - 65 - 120, where 65 is 6% of 1080 (64.8)
    // rounded. Row 2 is centred inside an area that starts at x 1920 and y 32, with 768 × 0.06 =
    // 46.08 giving 46.
    const Row rows[]{
        {{0, 0, 1920, 1080}, {516, 120}, {702, 1080 - 65 - 120}},
        // A panel at the top and a second screen to the right.
        {{1920, 32, 1280, 768}, {516, 120}, {1920 + 640 - 258, 32 + 768 - 46 - 120}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IndicatorWindow::placement(row.available, row.surface), row.expected);
}

TEST(PlacementTest, ThePanelOpensAtTheItemOrThePointerInsideTheScreen)
{
    const QRect screen(0, 0, 1920, 1080);
    const QSize panel(330, 300);
    struct Row {
        const char* name;
        std::optional<QRect> item;
        QPoint pointer;
        QPoint expected;
    };
    // Row 1: the centre x of QRect is (1800 + 1823) / 2 = 1811, and 1811 - 165 = 1646 is clamped
    // to 1920 - 330 = 1590. Row 2: (900 + 929) / 2 = 914, so x = 914 - 165 = 749, and y = 1050 - 6
    // - 300 = 744. Row 3 clamps x = 100 - 165 to 0. Row 4 opens above the pointer: 1070 - 6 - 300
    // = 764.
    const Row rows[]{
        {"below an item in a top bar", QRect(1800, 0, 24, 24), {}, {1590, 30}},
        {"above an item in a bottom panel", QRect(900, 1050, 30, 30), {}, {749, 744}},
        {"at the pointer when the tray tells no geometry", std::nullopt, {100, 20}, {0, 27}},
        {"an empty geometry counts as none", QRect(), {1000, 1070}, {835, 764}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PanelWindow::placement(screen, panel, row.item, row.pointer), row.expected) << row.name;
}

TEST(PlacementTest, WaylandSessionsDrawThroughXWaylandWhereTheyHaveIt)
{
    struct Row {
        const char* name;
        QStringList environment;
        bool x11;
        QByteArray platform;
    };
    // Traced: an X11 session needs no override. Wayland, shown by either variable, with XWayland
    // present gives "xcb". Without XWayland there is no override, and a QT_QPA_PLATFORM the user
    // set is left alone.
    const Row rows[]{
        {"X11 session", {QStringLiteral("XDG_SESSION_TYPE=x11"), QStringLiteral("DISPLAY=:0")}, true, {}},
        {"Wayland with XWayland", {QStringLiteral("XDG_SESSION_TYPE=wayland"), QStringLiteral("WAYLAND_DISPLAY=wayland-0")}, true, "xcb"},
        {"Wayland display only", {QStringLiteral("WAYLAND_DISPLAY=wayland-1")}, true, "xcb"},
        {"Wayland without XWayland", {QStringLiteral("XDG_SESSION_TYPE=wayland")}, false, {}},
        {"the user's own choice", {QStringLiteral("WAYLAND_DISPLAY=wayland-0"), QStringLiteral("QT_QPA_PLATFORM=wayland")}, true, {}},
    };
    for (const Row& row : rows) {
        QProcessEnvironment environment;
        for (const QString& pair : row.environment)
            environment.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        EXPECT_EQ(Interface::platformOverride(environment, row.x11), row.platform) << row.name;
    }
    // xcb and offscreen keep focus away from the indicator; both Wayland platforms do not.
    EXPECT_TRUE(IndicatorWindow::keepsFocusAway(QStringLiteral("xcb")));
    EXPECT_TRUE(IndicatorWindow::keepsFocusAway(QStringLiteral("offscreen")));
    EXPECT_FALSE(IndicatorWindow::keepsFocusAway(QStringLiteral("wayland")));
    EXPECT_FALSE(IndicatorWindow::keepsFocusAway(QStringLiteral("wayland-egl")));
}

} // namespace
} // namespace velnora::test
