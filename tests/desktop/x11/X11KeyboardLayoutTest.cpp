/*
 * Checks that X11KeyboardLayout turns key codes into characters through the X server's current
 * layout, and follows a switch made with setxkbmap while it runs. The layout is also installed for
 * Shortcut, so Shortcut::name reflects it: the key named "A" is code 0 under us and code 12 under
 * fr. The test ends on the us layout and uninstalls the layout from Shortcut.
 */
#include "X11Fixture.h"

#include "desktop/x11/X11KeyboardLayout.h"

#include <QProcess>

namespace velnora::test {
namespace {

class X11KeyboardLayoutTest : public X11Test {
protected:
    bool setLayout(const QString& layout)
    {
        // -display aims setxkbmap at the test server. An exit code of 0 counts as success.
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
    // The new layout is not seen at once, so the test waits for one key to change before checking
    // the whole table.
    EXPECT_TRUE(waitUntil([&] { return layout.character(0) == QStringLiteral("q"); }));
    for (const Row& row : table)
        EXPECT_EQ(layout.character(row.keyCode), row.fr) << row.keyCode;
    EXPECT_EQ(Shortcut::name(12).toStdString(), "A");

    ASSERT_TRUE(setLayout(QStringLiteral("us")));
    EXPECT_TRUE(waitUntil([&] { return layout.character(0) == QStringLiteral("a"); }));
    // The global pointer is cleared before `layout` goes out of scope at the end of the test.
    Shortcut::setKeyboardLayout(nullptr);
}

} // namespace
} // namespace velnora::test
