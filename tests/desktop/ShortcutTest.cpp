#include "desktop/Shortcut.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace velnora;

namespace {

// A US layout for a handful of keys: A, D, 1 and the grave key.
class FixedLayout final : public KeyboardLayout {
public:
    std::optional<QString> character(qint64 keyCode) const override
    {
        static const QHash<qint64, QString> keys = {
            {0, QStringLiteral("a")}, {2, QStringLiteral("d")}, {18, QStringLiteral("1")}, {50, QStringLiteral("`")},
            {44, QString()}};
        const auto found = keys.constFind(keyCode);
        return found == keys.cend() ? std::nullopt : std::optional<QString>(found.value());
    }
};

class ShortcutTest : public ::testing::Test {
protected:
    void SetUp() override { Shortcut::setKeyboardLayout(&m_layout); }
    void TearDown() override
    {
        Shortcut::setKeyboardLayout(nullptr);
        Shortcut::setFnRoleKey(FnRoleKeys::fn);
    }
    FixedLayout m_layout;
};

} // namespace

TEST_F(ShortcutTest, Display)
{
    struct Case {
        Shortcut shortcut;
        QString expected;
    };
    const Case cases[] = {
        {Shortcut{}, QStringLiteral("fn")},
        {Shortcut{63, ModifierBits::command | ModifierBits::shift}, QStringLiteral("fn")},
        {Shortcut{49, 786432}, QStringLiteral("⌃⌥Space")},
        {Shortcut{2, ModifierBits::command | ModifierBits::shift}, QStringLiteral("⇧⌘D")},
        {Shortcut{0, ModifierBits::command | ModifierBits::shift | ModifierBits::option | ModifierBits::control}, QStringLiteral("⌃⌥⇧⌘A")},
        {Shortcut{122, 0}, QStringLiteral("F1")},
        {Shortcut{90, 0}, QStringLiteral("F20")},
        {Shortcut{116, 0}, QStringLiteral("Page Up")},
        {Shortcut{53, ModifierBits::control}, QStringLiteral("⌃⎋")},
        {Shortcut{18, 0}, QStringLiteral("1")},
        // Not in the table and typing nothing (or an empty text): its number.
        {Shortcut{110, 0}, QStringLiteral("Key 110")},
        {Shortcut{44, 0}, QStringLiteral("Key 44")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shortcut.display(), c.expected) << c.shortcut.keyCode;
}

TEST_F(ShortcutTest, TheFnKeyIsNamedForTheKeyThatPlaysItsRole)
{
    struct Case {
        const char* backend;
        FnRoleKey role;
        QString fnDisplay;
    };
    const Case cases[] = {{"X11", FnRoleKeys::rightCtrl, QStringLiteral("Right Ctrl")}, {"evdev", FnRoleKeys::fn, QStringLiteral("fn")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backend);
        Shortcut::setFnRoleKey(c.role);
        EXPECT_EQ(Shortcut{}.display(), c.fnDisplay);
        EXPECT_EQ((Shortcut{63, ModifierBits::shift}.display()), c.fnDisplay);
        EXPECT_EQ((Shortcut{49, 786432}.display()), QStringLiteral("⌃⌥Space"));
        // Right Ctrl is an ordinary modifier key where the real Fn key is read.
        EXPECT_EQ((Shortcut{62, 0}.display()), QStringLiteral("Key 62"));
    }
    EXPECT_EQ(FnRoleKeys::rightCtrl.notice, QStringLiteral("Right Ctrl plays the fn key here: hold it alone to dictate. Pressing "
                                                           "another key while it is held cancels the take, so Right Ctrl "
                                                           "shortcuts keep working."));
    EXPECT_EQ(FnRoleKeys::fn.notice, QStringLiteral("Pressing another key while fn is held cancels the take, so fn+arrow and the "
                                                    "function row keep working."));
}

TEST_F(ShortcutTest, WithoutALayoutLettersFallBackToTheirNumber)
{
    Shortcut::setKeyboardLayout(nullptr);
    EXPECT_EQ(Shortcut::name(0), QStringLiteral("Key 0"));
    EXPECT_EQ(Shortcut::character(0), std::nullopt);
    EXPECT_EQ(Shortcut::name(49), QStringLiteral("Space"));
}

TEST_F(ShortcutTest, NormalizedKeepsOnlyTheFourModifiers)
{
    // Caps lock 0x10000, fn 0x800000, numeric pad 0x200000 and help 0x400000 are dropped.
    EXPECT_EQ(Shortcut::normalized(0x10000 | 0x800000 | 0x200000 | 0x400000 | ModifierBits::option), ModifierBits::option);
    EXPECT_EQ(Shortcut::normalized(~0ULL), 0x1E0000ULL);
}

TEST_F(ShortcutTest, JsonRoundTripAndRefusals)
{
    const Shortcut controlOptionSpace{49, 786432};
    EXPECT_EQ(controlOptionSpace.toJson(), QByteArray(R"({"keyCode":49,"modifiers":786432})"));
    EXPECT_EQ(Shortcut::fromJson(controlOptionSpace.toJson()), controlOptionSpace);
    EXPECT_EQ(Shortcut::fromJson(Shortcut{}.toJson()), Shortcut{});

    const QByteArray refused[] = {
        R"({"keyCode":49})", R"({"modifiers":0})", R"({"keyCode":"49","modifiers":0})", R"({"keyCode":49.5,"modifiers":0})",
        R"({"keyCode":49,"modifiers":-1})", R"([49,0])", "garbage", "",
    };
    for (const QByteArray& data : refused)
        EXPECT_EQ(Shortcut::fromJson(data), std::nullopt) << data.toStdString();
}

TEST(ActivationModeTest, TextsAndStoredForms)
{
    EXPECT_EQ(ActivationModes::all(), (QList<ActivationMode>{ActivationMode::hold, ActivationMode::toggle}));
    EXPECT_EQ(ActivationModes::raw(ActivationMode::toggle), QStringLiteral("toggle"));
    EXPECT_EQ(ActivationModes::label(ActivationMode::hold), QStringLiteral("Hold to talk"));
    EXPECT_EQ(ActivationModes::label(ActivationMode::toggle), QStringLiteral("Press to start / stop"));
    EXPECT_EQ(ActivationModes::detail(ActivationMode::hold), QStringLiteral("Recording lasts exactly as long as you hold the key."));
    EXPECT_EQ(ActivationModes::detail(ActivationMode::toggle), QStringLiteral("Tap once to begin, tap again when you are done."));
    EXPECT_EQ(ActivationModes::fromRaw(QStringLiteral("hold")), ActivationMode::hold);
    EXPECT_EQ(ActivationModes::fromRaw(QStringLiteral("Toggle")), std::nullopt);
}
