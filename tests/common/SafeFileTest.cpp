/*
 * Tests SafeFile's whole-file writes. On success the file holds exactly the new bytes and keeps
 * its old mode, or gets the umask's mode if it is new. On failure the old bytes stay and no
 * temporary file remains. The tests also cover how ownerOnly access treats a symlink, plus
 * moveIntoPlace and syncToDisk. Every call returns nullopt on success or the system's reason as
 * text.
 */
#include "common/SafeFile.h"

#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace velnora;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

class SafeFileTest : public ::testing::Test {
protected:
    // Each test file lives in the fixture's own temporary folder, which is removed along with the
    // fixture.
    QString path(const char* name) const { return m_folder.filePath(QString::fromLatin1(name)); }
    // An ASSERT inside this void helper returns only from the helper, not from the test.
    static void put(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        ASSERT_TRUE(file.setPermissions(permissions));
    }
    static std::optional<QByteArray> bytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? std::optional(file.readAll()) : std::nullopt;
    }
    // Returns the permission bits alone, such as 0640, or -1 if stat fails, so a missing file
    // never matches a real mode.
    static int mode(const QString& path)
    {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    }
    // Hidden names are included so that a leftover dot-prefixed temporary file would show up.
    QStringList names() const { return QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

    QTemporaryDir m_folder;
};

constexpr auto ownerReadWrite = QFile::ReadOwner | QFile::WriteOwner;
constexpr auto everyoneReads = ownerReadWrite | QFile::ReadGroup | QFile::ReadOther;

} // namespace

TEST_F(SafeFileTest, ReplacesTheFileKeepingItsModeOrGivingTheUmasksOne)
{
    // The umask can only be read by setting it, so the next line puts the old value back.
    const mode_t umask = ::umask(022);
    ::umask(umask);
    EXPECT_EQ(SafeFile::write(path("new.json"), "[1]"), std::nullopt);
    EXPECT_EQ(bytes(path("new.json")), QByteArray("[1]"));
    // A new file gets 0666 minus the umask, for example 0644 under umask 022.
    EXPECT_EQ(mode(path("new.json")), int(0666 & ~umask));

    put(path("kept.json"), "old", ownerReadWrite | QFile::ReadGroup);
    EXPECT_EQ(SafeFile::write(path("kept.json"), "new and longer"), std::nullopt);
    EXPECT_EQ(bytes(path("kept.json")), QByteArray("new and longer"));
    EXPECT_EQ(mode(path("kept.json")), 0640);
    // Writing empty bytes succeeds and leaves an empty file.
    EXPECT_EQ(SafeFile::write(path("kept.json"), {}), std::nullopt);
    EXPECT_EQ(bytes(path("kept.json")), QByteArray());
    EXPECT_EQ(names(), (QStringList{QStringLiteral("kept.json"), QStringLiteral("new.json")})) << "a temporary file was left";
}

TEST_F(SafeFileTest, OwnerOnlyFilesReplaceALinkWhereSharedOnesFollowIt)
{
    put(path("target"), "target", everyoneReads);
    ASSERT_TRUE(QFile::link(path("target"), path("private")));
    ASSERT_TRUE(QFile::link(path("target"), path("shared")));
    put(path("readable"), "x", everyoneReads);

    // With ownerOnly, the link itself is replaced by a 0600 regular file and its target is
    // untouched. An existing 0644 file is narrowed to 0600.
    EXPECT_EQ(SafeFile::write(path("private"), "secret", SafeFile::Access::ownerOnly), std::nullopt);
    EXPECT_EQ(SafeFile::write(path("readable"), "secret", SafeFile::Access::ownerOnly), std::nullopt);
    EXPECT_FALSE(QFileInfo(path("private")).isSymLink());
    EXPECT_EQ(mode(path("private")), 0600);
    EXPECT_EQ(mode(path("readable")), 0600);
    EXPECT_EQ(bytes(path("target")), QByteArray("target"));

    // With the default access the write goes through the link into the target, which keeps its
    // 0644 mode.
    EXPECT_EQ(SafeFile::write(path("shared"), "through the link"), std::nullopt);
    EXPECT_TRUE(QFileInfo(path("shared")).isSymLink());
    EXPECT_EQ(bytes(path("target")), QByteArray("through the link"));
    EXPECT_EQ(mode(path("target")), 0644);
}

TEST_F(SafeFileTest, AFailedWriteLeavesTheOldFileByteForByteAndNoPartialOne)
{
    const QByteArray old = "{\"apiKey.openAI\":\"sk-one\",\"apiKey.gemini\":\"g-two\"}";
    put(path("keys.json"), old, ownerReadWrite);
    ASSERT_TRUE(QDir().mkpath(path("folder.json")));
    const QStringList before = names();
    const QByteArray larger = old + ",more";
    {
        // The disk takes 16 bytes of the new file, then no more.
        const test::FileSizeLimit limit(16);
        // Under the size limit the write stops partway, and the call returns the system's reason
        // in both access modes.
        EXPECT_EQ(SafeFile::write(path("keys.json"), larger, SafeFile::Access::ownerOnly), QStringLiteral("File too large"));
        EXPECT_EQ(SafeFile::write(path("keys.json"), larger), QStringLiteral("File too large"));
    }
    // A folder at the path and a missing parent folder each fail with their own reason.
    EXPECT_EQ(SafeFile::write(path("folder.json"), larger), QStringLiteral("Is a directory"));
    EXPECT_EQ(SafeFile::write(path("missing/keys.json"), larger), QStringLiteral("No such file or directory"));
    EXPECT_EQ(bytes(path("keys.json")), old);
    // None of the failed writes left a temporary file or changed the old bytes.
    EXPECT_EQ(names(), before);
}

TEST_F(SafeFileTest, MoveIntoPlaceReplacesOnlyWhenTheFileIsThere)
{
    put(path(".model.partial"), "weights", ownerReadWrite);
    put(path("model"), "older weights", ownerReadWrite);
    // Moving onto an existing file replaces it and removes the source.
    EXPECT_EQ(SafeFile::moveIntoPlace(path(".model.partial"), path("model")), std::nullopt);
    EXPECT_EQ(bytes(path("model")), QByteArray("weights"));
    EXPECT_FALSE(QFile::exists(path(".model.partial")));

    // The source is gone after the first move, so a second move fails and the target keeps its
    // bytes.
    EXPECT_EQ(SafeFile::moveIntoPlace(path(".model.partial"), path("model")), QStringLiteral("No such file or directory"));
    EXPECT_EQ(bytes(path("model")), QByteArray("weights"));
    EXPECT_EQ(SafeFile::syncToDisk(path("model")), std::nullopt);
    // syncToDisk returns the system's reason for a file that does not exist.
    EXPECT_EQ(SafeFile::syncToDisk(path("gone")), QStringLiteral("No such file or directory"));
}
