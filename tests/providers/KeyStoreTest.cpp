/*
 * Exercises KeyStore, which keeps API keys per account in a JSON file under the generic data
 * location, through its static set, get, exists and stored calls. SetUp calls test::resetStores
 * before each test, and the helpers read the file back, write raw bytes into it and report
 * permission bits, so tests check the bytes and modes on disk as well as the values returned.
 * Cases cover trimming and removal, unreadable files moved aside, an unwritable folder, concurrent
 * writers, links in place of the file or its lock, and a size limit that makes writes fail.
 */
#include "providers/KeyStore.h"

#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"

#include "ProviderFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

using namespace velnora;

namespace {

class KeyStoreTest : public ::testing::Test {
protected:
    void SetUp() override { test::resetStores(); }
    // Returns only the permission bits, such as 0600, or -1 when stat fails, as for a missing
    // path.
    static int mode(const QString& path)
    {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    }
    // An empty array stands for both a missing file and an empty one.
    static QByteArray contents() { QFile file(KeyStore::file()); return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(); }
    // Creates the folder first; a failed ASSERT here ends only this helper, not the calling test.
    static void writeRaw(const QByteArray& bytes)
    {
        QDir().mkpath(KeyStore::directory());
        QFile file(KeyStore::file());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

} // namespace

TEST_F(KeyStoreTest, FirstSetCreatesOwnerOnlyFolderAndFile)
{
    EXPECT_FALSE(KeyStore::exists(QStringLiteral("apiKey.openAI")));
    EXPECT_FALSE(KeyStore::get(QStringLiteral("apiKey.openAI")));
    // The key comes first and the account second; the spaces and newline around the key are
    // trimmed before storing.
    KeyStore::set(QStringLiteral("  sk-abc \n"), QStringLiteral("apiKey.openAI"));
    EXPECT_EQ(mode(KeyStore::directory()), 0700);
    EXPECT_EQ(mode(KeyStore::file()), 0600);
    // Written compact, with no spaces or trailing newline.
    EXPECT_EQ(contents(), "{\"apiKey.openAI\":\"sk-abc\"}");
    EXPECT_EQ(KeyStore::get(QStringLiteral("apiKey.openAI")), QStringLiteral("sk-abc"));
    EXPECT_TRUE(KeyStore::exists(QStringLiteral("apiKey.openAI")));
    EXPECT_EQ(QFileInfo(KeyStore::file()).absolutePath(),
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Velnora"));
}

TEST_F(KeyStoreTest, ReplacesAndRemovesKeepingOtherAccounts)
{
    KeyStore::set(QStringLiteral("one"), QStringLiteral("apiKey.openAI"));
    KeyStore::set(QStringLiteral("two"), QStringLiteral("apiKey.gemini"));
    KeyStore::set(QStringLiteral("three"), QStringLiteral("apiKey.openAI"));
    EXPECT_EQ(KeyStore::stored(), (QMap<QString, QString>{{QStringLiteral("apiKey.openAI"), QStringLiteral("three")},
                                                          {QStringLiteral("apiKey.gemini"), QStringLiteral("two")}}));
    // Both an empty and a whitespace-only value remove the account, since trimming leaves nothing;
    // the other account's key stays.
    for (const char* empty : {"", " \t\n"}) {
        KeyStore::set(QStringLiteral("x"), QStringLiteral("apiKey.openAI"));
        KeyStore::set(QString::fromLatin1(empty), QStringLiteral("apiKey.openAI"));
        EXPECT_FALSE(KeyStore::exists(QStringLiteral("apiKey.openAI")));
        EXPECT_FALSE(KeyStore::get(QStringLiteral("apiKey.openAI")));
        EXPECT_EQ(KeyStore::get(QStringLiteral("apiKey.gemini")), QStringLiteral("two"));
    }
    // A null QString also removes; with no accounts left the file holds "{}" and keeps mode 0600
    // rather than being deleted.
    KeyStore::set(QString(), QStringLiteral("apiKey.gemini"));
    EXPECT_EQ(contents(), "{}");
    EXPECT_EQ(mode(KeyStore::file()), 0600);
}

TEST_F(KeyStoreTest, BadFilesReadAsEmptyAndAreSetAsideBeforeTheFirstWrite)
{
    // The third entry holds a valid string for apiKey.gemini, yet the whole file reads as empty
    // because one value is not a string; the last entry is an empty file.
    const QByteArray bad[] = {"not json", "[\"apiKey.openAI\"]", "{\"apiKey.openAI\":42,\"apiKey.gemini\":\"g\"}", ""};
    for (const QByteArray& bytes : bad) {
        test::resetStores();
        writeRaw(bytes);
        EXPECT_TRUE(KeyStore::stored().isEmpty());
        EXPECT_FALSE(KeyStore::exists(QStringLiteral("apiKey.gemini")));
        EXPECT_FALSE(KeyStore::get(QStringLiteral("apiKey.gemini")));
        // The first write replaces the bad file and keeps its exact bytes beside it under the
        // .unreadable suffix.
        KeyStore::set(QStringLiteral("new"), QStringLiteral("apiKey.gemini"));
        EXPECT_EQ(contents(), "{\"apiKey.gemini\":\"new\"}");
        QFile aside(KeyStore::file() + QStringLiteral(".unreadable"));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << bytes.toStdString();
        EXPECT_EQ(aside.readAll(), bytes);
    }
    // A second unreadable file does not overwrite the first one set aside.
    writeRaw("broken again");
    KeyStore::set(QStringLiteral("newer"), QStringLiteral("apiKey.gemini"));
    EXPECT_TRUE(QFile::exists(KeyStore::file() + QStringLiteral(".unreadable-2")));
}

TEST_F(KeyStoreTest, UnwritableFolderIsLoggedAndReadsAsNoKey)
{
    KeyStore::set(QStringLiteral("old"), QStringLiteral("apiKey.openAI"));
    // Replace the folder by a plain file: nothing under it can be written, not even by root.
    test::resetStores();
    // A plain file takes the folder's path, so KeyStore::directory() exists but is not a
    // directory.
    QFile blocker(KeyStore::directory());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    test::LogCapture log;
    KeyStore::set(QStringLiteral("new"), QStringLiteral("apiKey.openAI"));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines()[0].level, log::Level::Error);
    EXPECT_TRUE(log.lines()[0].text.startsWith(QStringLiteral("could not save the API key: ")));
    // The earlier key went with resetStores and the failed write stored nothing.
    EXPECT_FALSE(KeyStore::get(QStringLiteral("apiKey.openAI")));
    // Frees the path for later tests.
    QFile::remove(KeyStore::directory());
}

TEST_F(KeyStoreTest, LegacyStoreHoldsNothing)
{
    EXPECT_FALSE(Keychain::exists(QStringLiteral("apiKey.openAI")));
    EXPECT_FALSE(Keychain::get(QStringLiteral("apiKey.openAI")));
    // An empty stored value counts as no key; reading it logs nothing and leaves the file as it
    // was.
    writeRaw("{\"apiKey.openAI\":\"\"}");
    test::LogCapture log;
    EXPECT_FALSE(KeyStore::get(QStringLiteral("apiKey.openAI")));
    EXPECT_FALSE(KeyStore::exists(QStringLiteral("apiKey.openAI")));
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(contents(), "{\"apiKey.openAI\":\"\"}");
}

TEST_F(KeyStoreTest, WritersAtTheSameTimeKeepEachOthersKeys)
{
    // Two writers hammering different accounts: every read-modify-write must see the other's last key.
    constexpr int rounds = 150;
    // Counts rounds in which a thread's own read did not return the key it had just set.
    std::atomic<int> lost{0};
    auto hammer = [&](const QString& account) {
        for (int i = 0; i < rounds; ++i) {
            const QString key = QStringLiteral("%1-%2").arg(account).arg(i);
            KeyStore::set(key, account);
            if (KeyStore::get(account) != key)
                ++lost;
        }
    };
    std::thread openAI(hammer, QStringLiteral("apiKey.openAI"));
    std::thread gemini(hammer, QStringLiteral("apiKey.gemini"));
    openAI.join();
    gemini.join();
    EXPECT_EQ(lost, 0);
    // The last round is i = 149, so each account ends with its -149 key, and the file is still
    // 0600 after 300 writes.
    EXPECT_EQ(KeyStore::stored(), (QMap<QString, QString>{{QStringLiteral("apiKey.openAI"), QStringLiteral("apiKey.openAI-149")},
                                                          {QStringLiteral("apiKey.gemini"), QStringLiteral("apiKey.gemini-149")}}));
    EXPECT_EQ(mode(KeyStore::file()), 0600);
}

TEST_F(KeyStoreTest, ALinkInPlaceOfTheFileIsReplacedNeverWrittenThrough)
{
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("dotfiles-keys.json"));
    struct Case {
        const char* what;
        QByteArray targetBytes; // empty: the link points at nothing
        QByteArray expected;
    };
    // The expected JSON keeps the key read through the link, apiKey.gemini, and adds the new one.
    const Case cases[] = {
        {"link to a key file", "{\"apiKey.gemini\":\"g\"}", "{\"apiKey.gemini\":\"g\",\"apiKey.openAI\":\"o\"}"},
        {"dangling link", {}, "{\"apiKey.openAI\":\"o\"}"},
    };
    for (const Case& c : cases) {
        test::resetStores();
        QFile::remove(target);
        if (!c.targetBytes.isEmpty()) {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.targetBytes);
            file.close();
            // These flags make 0644, which the check below expects to find unchanged.
            ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        ASSERT_TRUE(QDir().mkpath(KeyStore::directory()));
        ASSERT_TRUE(QFile::link(target, KeyStore::file()));
        KeyStore::set(QStringLiteral("o"), QStringLiteral("apiKey.openAI"));
        // The link itself is replaced by a regular file; its target keeps its bytes and mode.
        EXPECT_FALSE(QFileInfo(KeyStore::file()).isSymLink()) << c.what;
        EXPECT_EQ(contents(), c.expected) << c.what;
        EXPECT_EQ(mode(KeyStore::file()), 0600) << c.what;
        QFile original(target);
        EXPECT_EQ(original.open(QIODevice::ReadOnly) ? original.readAll() : QByteArray(), c.targetBytes) << c.what;
        if (!c.targetBytes.isEmpty()) {
            EXPECT_EQ(mode(target), 0644) << c.what;
        }
    }

    // Nor is the lock beside it followed.
    test::resetStores();
    QFile::remove(target);
    ASSERT_TRUE(QDir().mkpath(KeyStore::directory()));
    // A link where the lock file goes makes set fail with one logged line, and the target is never
    // created.
    ASSERT_TRUE(QFile::link(target, KeyStore::file() + QStringLiteral(".lock")));
    test::LogCapture log;
    KeyStore::set(QStringLiteral("o"), QStringLiteral("apiKey.openAI"));
    EXPECT_FALSE(QFile::exists(target));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].text.startsWith(QStringLiteral("could not save the API key: ")));
}

TEST_F(KeyStoreTest, AWriteTheDiskRefusesKeepsEveryStoredKeyAndSaysWhy)
{
    // set returns std::nullopt on success and the error text on failure.
    ASSERT_EQ(KeyStore::set(QStringLiteral("sk-one"), QStringLiteral("apiKey.openAI")), std::nullopt);
    ASSERT_EQ(KeyStore::set(QStringLiteral("g-two"), QStringLiteral("apiKey.gemini")), std::nullopt);
    const QByteArray before = contents();
    // Hidden files are listed too, so a leftover temporary file would show up.
    const QStringList files = QDir(KeyStore::directory()).entryList(QDir::Files | QDir::Hidden);
    const QString expected = QStringLiteral("could not save the API key: could not write %1: File too large").arg(KeyStore::file());
    test::LogCapture log;
    {
        // The disk takes 16 bytes of the new file, then no more.
        const test::FileSizeLimit limit(16);
        // The limit is below the size of either rewritten file: even the smaller one,
        // {"apiKey.openAI":"sk-one"}, is 26 bytes, so the removal on the next line fails as well.
        EXPECT_EQ(KeyStore::set(QStringLiteral("sk-three"), QStringLiteral("apiKey.openAI")), expected);
        EXPECT_EQ(KeyStore::set(QString(), QStringLiteral("apiKey.gemini")), expected);
    }
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(QDir(KeyStore::directory()).entryList(QDir::Files | QDir::Hidden), files) << "a partial file was left behind";
    // Each failure is both returned and logged, with the same text.
    EXPECT_EQ(log.texts(), (QStringList{expected, expected}));
}
