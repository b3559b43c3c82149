/*
 * Checks how Shortcut turns key codes and modifier bits into text and back, into JSON and back,
 * and how it masks modifiers, along with the ActivationMode texts. Letter names come from a
 * keyboard layout that Shortcut keeps as static state. The fixture therefore installs a small
 * fixed layout before each test and clears it, along with the fn role key, afterwards. fromDisplay
 * returns either a Shortcut or an error string in a std::variant.
 */
#include "desktop/Shortcut.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace velnora;

namespace {

// A US layout for a handful of keys: A, D, 1 and the grave key.
class FixedLayout final : public KeyboardLayout {
public:
    // Returns nullopt for codes it does not know; code 44 maps to an empty string, so the fallback
    // for empty text is tested apart from the unknown case.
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
    // Both settings are static, so leaving them set would change the next test's results.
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
    // Code 63 shows the fn name and drops its modifiers, as Shortcut{} does. Modifiers show in the
    // order Ctrl, Alt, Shift, Super whatever the bit order, and layout letters are upper-cased, so
    // "d" shows as "D".
    const Case cases[] = {
        {Shortcut{}, QStringLiteral("fn")},
        {Shortcut{63, ModifierBits::command | ModifierBits::shift}, QStringLiteral("fn")},
        {Shortcut{49, 786432}, QStringLiteral("Ctrl+Alt+Space")},
        {Shortcut{2, ModifierBits::command | ModifierBits::shift}, QStringLiteral("Shift+Super+D")},
        {Shortcut{0, ModifierBits::command | ModifierBits::shift | ModifierBits::option | ModifierBits::control},
         QStringLiteral("Ctrl+Alt+Shift+Super+A")},
        {Shortcut{122, 0}, QStringLiteral("F1")},
        {Shortcut{90, 0}, QStringLiteral("F20")},
        {Shortcut{116, 0}, QStringLiteral("Page Up")},
        {Shortcut{53, ModifierBits::control}, QStringLiteral("Ctrl+Esc")},
        {Shortcut{36, ModifierBits::shift}, QStringLiteral("Shift+Return")},
        {Shortcut{123, ModifierBits::command}, QStringLiteral("Super+Left")},
        {Shortcut{61, 0}, QStringLiteral("Right Alt")},
        {Shortcut{54, 0}, QStringLiteral("Right Super")},
        {Shortcut{110, 0}, QStringLiteral("Menu")},
        {Shortcut{18, 0}, QStringLiteral("1")},
        // Not in the table and typing nothing (or an empty text): its number.
        {Shortcut{10, 0}, QStringLiteral("Key 10")},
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
    // With Right Ctrl playing the fn role, the fn shortcut is shown as Right Ctrl, while other
    // combinations keep their names.
    const Case cases[] = {{"X11", FnRoleKeys::rightCtrl, QStringLiteral("Right Ctrl")}, {"evdev", FnRoleKeys::fn, QStringLiteral("fn")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backend);
        Shortcut::setFnRoleKey(c.role);
        EXPECT_EQ(Shortcut{}.display(), c.fnDisplay);
        EXPECT_EQ((Shortcut{63, ModifierBits::shift}.display()), c.fnDisplay);
        EXPECT_EQ((Shortcut{49, 786432}.display()), QStringLiteral("Ctrl+Alt+Space"));
        // Written names read back the same way on either backend.
        EXPECT_EQ(std::get<Shortcut>(Shortcut::fromDisplay(c.fnDisplay)), Shortcut{});
    }
    EXPECT_EQ(FnRoleKeys::rightCtrl.notice, QStringLiteral("Right Ctrl plays the fn key here: hold it alone to dictate. Pressing "
                                                           "another key while it is held cancels the take, so Right Ctrl "
                                                           "shortcuts keep working."));
    EXPECT_EQ(FnRoleKeys::fn.notice, QStringLiteral("Pressing another key while fn is held cancels the take, so fn+arrow and the "
                                                    "function row keep working."));
}

TEST_F(ShortcutTest, WrittenNamesReadBackAsTheShortcutsTheyShow)
{
    struct Case {
        QString written;
        std::optional<Shortcut> shortcut; // none: refused
    };
    // Names match without case, with spaces trimmed around each part, and Meta, Control and Enter
    // are read as Super, Ctrl and Return. Lone keys such as Right Alt or fn take no modifiers. A
    // modifier alone or Caps Lock is no shortcut, and Key N is accepted only for a code some key
    // has.
    const Case cases[] = {
        {QStringLiteral("Ctrl+Alt+Space"), Shortcut{49, ModifierBits::control | ModifierBits::option}},
        {QStringLiteral(" control + alt + d "), Shortcut{2, ModifierBits::control | ModifierBits::option}},
        {QStringLiteral("Meta+Shift+1"), Shortcut{18, ModifierBits::command | ModifierBits::shift}},
        {QStringLiteral("Super+`"), Shortcut{50, ModifierBits::command}},
        {QStringLiteral("f9"), Shortcut{101, 0}},
        {QStringLiteral("Shift+Enter"), Shortcut{36, ModifierBits::shift}},
        {QStringLiteral("Right Alt"), Shortcut{61, 0}},
        {QStringLiteral("right super"), Shortcut{54, 0}},
        {QStringLiteral("Right Ctrl"), Shortcut{62, 0}},
        {QStringLiteral("fn"), Shortcut{}},
        {QStringLiteral("Menu"), Shortcut{110, 0}},
        {QStringLiteral("Ctrl+Key 10"), Shortcut{10, ModifierBits::control}},
        {QStringLiteral("Hyper+K"), std::nullopt},
        {QStringLiteral("Ctrl+Q"), std::nullopt}, // no key types Q on this layout
        {QStringLiteral("Shift+Right Alt"), std::nullopt},
        {QStringLiteral("Shift+fn"), std::nullopt},
        {QStringLiteral("Alt"), std::nullopt},
        {QStringLiteral("Caps Lock"), std::nullopt},
        {QStringLiteral("Key 52"), std::nullopt}, // a code no key has
        {QStringLiteral("Ctrl+"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        const auto read = Shortcut::fromDisplay(c.written);
        if (c.shortcut) {
            ASSERT_TRUE(std::holds_alternative<Shortcut>(read)) << std::get<QString>(read).toStdString();
            EXPECT_EQ(std::get<Shortcut>(read), *c.shortcut);
            // Round trip: each accepted shortcut's display text must read back as the same
            // shortcut.
            EXPECT_EQ(std::get<Shortcut>(Shortcut::fromDisplay(c.shortcut->display())), *c.shortcut);
        } else {
            ASSERT_TRUE(std::holds_alternative<QString>(read));
            // A refusal always carries a non-empty reason.
            EXPECT_FALSE(std::get<QString>(read).isEmpty());
        }
    }
    EXPECT_EQ(std::get<QString>(Shortcut::fromDisplay(QStringLiteral("Hyper+K"))),
              QStringLiteral("unknown modifier \"Hyper\"; modifiers are Ctrl, Alt, Shift and Super."));
}

TEST_F(ShortcutTest, WithoutALayoutLettersFallBackToTheirNumber)
{
    // Clearing the layout keeps named keys such as Space, while letters fall back to Key N and
    // character gives nothing.
    Shortcut::setKeyboardLayout(nullptr);
    EXPECT_EQ(Shortcut::name(0), QStringLiteral("Key 0"));
    EXPECT_EQ(Shortcut::character(0), std::nullopt);
    EXPECT_EQ(Shortcut::name(49), QStringLiteral("Space"));
}

TEST_F(ShortcutTest, NormalizedKeepsOnlyTheFourModifiers)
{
    // Caps lock 0x10000, fn 0x800000, numeric pad 0x200000 and help 0x400000 are dropped.
    EXPECT_EQ(Shortcut::normalized(0x10000 | 0x800000 | 0x200000 | 0x400000 | ModifierBits::option), ModifierBits::option);
    // With every bit set, only the four modifier bits survive, so 0x1E0000 is their union.
    EXPECT_EQ(Shortcut::normalized(~0ULL), 0x1E0000ULL);
}

TEST_F(ShortcutTest, JsonRoundTripAndRefusals)
{
    const Shortcut controlOptionSpace{49, 786432};
    // The JSON is compact, with keyCode before modifiers, so stored data can be compared byte for
    // byte.
    EXPECT_EQ(controlOptionSpace.toJson(), QByteArray(R"({"keyCode":49,"modifiers":786432})"));
    EXPECT_EQ(Shortcut::fromJson(controlOptionSpace.toJson()), controlOptionSpace);
    EXPECT_EQ(Shortcut::fromJson(Shortcut{}.toJson()), Shortcut{});

    // Refused: a missing field, a string or a fractional number, a negative modifier set, an array
    // instead of an object, and text that is not JSON at all, including empty text.
    const QByteArray refused[] = {
        R"({"keyCode":49})", R"({"modifiers":0})", R"({"keyCode":"49","modifiers":0})", R"({"keyCode":49.5,"modifiers":0})",
        R"({"keyCode":49,"modifiers":-1})", R"([49,0])", "garbage", "",
    };
    for (const QByteArray& data : refused)
        EXPECT_EQ(Shortcut::fromJson(data), std::nullopt) << data.toStdString();
}

TEST(ActivationModeTest, TextsAndStoredForms)
{
    // all lists hold then toggle. raw gives the stored lower-case form and fromRaw matches it
    // exactly, so "Toggle" is refused.
    EXPECT_EQ(ActivationModes::all(), (QList<ActivationMode>{ActivationMode::hold, ActivationMode::toggle}));
    EXPECT_EQ(ActivationModes::raw(ActivationMode::toggle), QStringLiteral("toggle"));
    EXPECT_EQ(ActivationModes::label(ActivationMode::hold), QStringLiteral("Hold to talk"));
    EXPECT_EQ(ActivationModes::label(ActivationMode::toggle), QStringLiteral("Press to start / stop"));
    EXPECT_EQ(ActivationModes::detail(ActivationMode::hold), QStringLiteral("Recording lasts exactly as long as you hold the key."));
    EXPECT_EQ(ActivationModes::detail(ActivationMode::toggle), QStringLiteral("Tap once to begin, tap again when you are done."));
    EXPECT_EQ(ActivationModes::fromRaw(QStringLiteral("hold")), ActivationMode::hold);
    EXPECT_EQ(ActivationModes::fromRaw(QStringLiteral("Toggle")), std::nullopt);
}
