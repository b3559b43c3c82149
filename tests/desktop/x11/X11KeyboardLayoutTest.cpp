#include "X11Fixture.h"

#include "desktop/x11/X11KeyboardLayout.h"
#include "desktop/x11/X11SpareKeycodes.h"

#include <QProcess>

namespace velnora::test {
namespace {

class X11KeyboardLayoutTest : public X11Test {
protected:
    bool setLayout(const QString& layout)
    {
        return QProcess::execute(QStringLiteral("setxkbmap"),
                                 {QStringLiteral("-display"), QString::fromLatin1(m_displayName), layout})
            == 0;
    }
};

TEST_F(X11KeyboardLayoutTest, KeysTranslateThroughTheServersCurrentLayout)
{
    X11KeyboardLayout layout;
    Shortcut::setKeyboardLayout(&layout);
    struct Row {
        qint64 keyCode;
        std::optional<QString> us, fr;
    };
    const QList<Row> table{
        {0, QStringLiteral("a"), QStringLiteral("q")},  // ANSI_A
        {12, QStringLiteral("q"), QStringLiteral("a")}, // ANSI_Q
        {18, QStringLiteral("1"), QStringLiteral("&")}, // ANSI_1
        {41, QStringLiteral(";"), QStringLiteral("m")}, // ANSI_Semicolon
        {122, std::nullopt, std::nullopt},               // F1 types nothing
    };
    for (const Row& row : table)
        EXPECT_EQ(layout.character(row.keyCode), row.us) << row.keyCode;
    EXPECT_EQ(Shortcut::name(0).toStdString(), "A");

    ASSERT_TRUE(setLayout(QStringLiteral("fr")));
    EXPECT_TRUE(waitUntil([&] { return layout.character(0) == QStringLiteral("q"); }));
    for (const Row& row : table)
        EXPECT_EQ(layout.character(row.keyCode), row.fr) << row.keyCode;
    EXPECT_EQ(Shortcut::name(12).toStdString(), "A");

    ASSERT_TRUE(setLayout(QStringLiteral("us")));
    EXPECT_TRUE(waitUntil([&] { return layout.character(0) == QStringLiteral("a"); }));
    Shortcut::setKeyboardLayout(nullptr);
}

using std::chrono::milliseconds;

TEST(X11SpareKeycodesTest, AKeycodeGetsANewCharacterOnlyWhenItsLastPressIsOldEnough)
{
    X11SpareKeycodes pool({200, 201});
    auto first = pool.assign(0x1000416, milliseconds(1000));
    EXPECT_EQ(first.keycode, 200);
    EXPECT_TRUE(first.remap);
    EXPECT_EQ(first.readyAt, milliseconds(1000));
    pool.pressed(200, milliseconds(1000));

    // The same character again uses the keycode that already carries it.
    const auto again = pool.assign(0x1000416, milliseconds(1010));
    EXPECT_EQ(again.keycode, 200);
    EXPECT_FALSE(again.remap);
    pool.pressed(200, milliseconds(1010));

    const auto second = pool.assign(0x10020AC, milliseconds(1020));
    EXPECT_EQ(second.keycode, 201);
    EXPECT_EQ(second.readyAt, milliseconds(1020));
    pool.pressed(201, milliseconds(1020));

    // Both are busy: the one pressed longest ago is free 200 ms after that press.
    const auto third = pool.assign(0xe9, milliseconds(1030));
    EXPECT_EQ(third.keycode, 200);
    EXPECT_TRUE(third.remap);
    EXPECT_EQ(third.readyAt, milliseconds(1210));
    pool.pressed(200, milliseconds(1210));

    EXPECT_EQ(pool.mapped(), (QList<int>{200, 201}));
    pool.restored();
    EXPECT_TRUE(pool.mapped().isEmpty());
    // Restoring keeps the last presses: a keycode is still not reused within 200 ms.
    const auto afterRestore = pool.assign(0x1000416, milliseconds(1300));
    EXPECT_EQ(afterRestore.keycode, 201);
    EXPECT_EQ(afterRestore.readyAt, milliseconds(1300));
    pool.pressed(201, milliseconds(1300));
    EXPECT_EQ(pool.assign(0x10020AC, milliseconds(1300)).readyAt, milliseconds(1410));
    EXPECT_EQ(X11SpareKeycodes().assign(0xe9, milliseconds(0)).keycode, 0);
}

} // namespace
} // namespace velnora::test
