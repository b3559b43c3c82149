#include "KWinSession.h"
#include "UserClipboard.h"

#include "desktop/wayland/DataControlClipboard.h"

#include <gtest/gtest.h>

namespace velnora::test {
namespace {

const QByteArray caption = "kept caption";

// The clipboard Velnora borrows for characters no key types, on KWin, with what the user
// copied before: a caption and an image.
class DataControlClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!KWinSession::isInstalled())
            GTEST_SKIP() << session.error().toStdString();
        ASSERT_EQ(session.error(), QString());
        clipboard = DataControlClipboard::open(session.waylandSocket());
        ASSERT_TRUE(clipboard) << "KWin offers no data control";
    }

    // One paste: the text lent, read by an application, and the user's clipboard given back.
    void lend(const QString& text)
    {
        clipboard->save();
        bool served = false;
        ASSERT_TRUE(clipboard->offer(text, [&] { served = true; }));
        EXPECT_EQ(QString::fromUtf8(user.read(UserClipboard::textType)), text);
        EXPECT_TRUE(served);
        clipboard->restore();
    }
    void expectUsersClipboard()
    {
        EXPECT_EQ(user.read(UserClipboard::textType), caption);
        EXPECT_EQ(user.read(UserClipboard::imageType), user.image());
        EXPECT_EQ(user.types(), (QList<QByteArray>{UserClipboard::textType, "text/plain", UserClipboard::imageType}));
    }

    KWinSession session;
    UserClipboard user{session};
    std::unique_ptr<DataControlClipboard> clipboard;
};

TEST_F(DataControlClipboardTest, TheUsersTextAndImageComeBackAfterThePasteAndOutliveTheirApplication)
{
    ASSERT_TRUE(user.copy(caption));
    lend(QStringLiteral("café ☕ "));
    // Given back by Velnora itself: the application the user copied from may quit.
    user.quitOwner();
    expectUsersClipboard();

    // The next take borrows the clipboard while Velnora still holds the user's copy.
    lend(QStringLiteral("привет "));
    expectUsersClipboard();
}

// A clipboard history reads the mark that tells it to leave the text alone; only reading the
// text itself is the paste.
TEST_F(DataControlClipboardTest, OnlyReadingTheTextCountsAsThePaste)
{
    ASSERT_TRUE(user.copy(caption));
    clipboard->save();
    bool served = false;
    ASSERT_TRUE(clipboard->offer(QStringLiteral("你好 "), [&] { served = true; }));
    EXPECT_EQ(user.read("x-kde-passwordManagerHint"), "secret");
    EXPECT_FALSE(served);
    EXPECT_EQ(user.read("UTF8_STRING"), QStringLiteral("你好 ").toUtf8());
    EXPECT_TRUE(served);
    clipboard->restore();
    expectUsersClipboard();
}

TEST_F(DataControlClipboardTest, AnEmptyClipboardIsLeftEmpty)
{
    lend(QStringLiteral("é"));
    EXPECT_EQ(user.types(), QList<QByteArray>());
}

} // namespace
} // namespace velnora::test
