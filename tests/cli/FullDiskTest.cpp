/*
 * Runs the binary with its settings and data under a temporary folder that a FullDisk helper can
 * fill, once for each disk kind. Writes refused for lack of space must exit 1 with a one-line
 * reason, keep earlier files byte for byte, and add no files. Each test first stores something
 * while there is room and snapshots the bytes and the folder listing. It then calls fill(),
 * repeats the writes and compares.
 */
#include "support/FullDisk.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// GoogleTest finds PrintTo by argument-dependent lookup, so QString values show readably in
// failure messages only with the overload in Qt's namespace.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

using velnora::test::FullDisk;

namespace {

struct Outcome {
    int exitCode;
    QString out;
    QString err;
};

// The real binary with its settings and data on a disk that the test fills up: whatever a
// command fails to write, the files it had stay as they were, and it says why with exit 1.
class FullDiskTest : public ::testing::TestWithParam<FullDisk::Kind> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // The helper is built for each parameter around the temporary folder. A kind this machine
        // cannot provide reports why, and the test is skipped.
        m_disk = std::make_unique<FullDisk>(GetParam(), m_home.path());
        if (!m_disk->unavailable().isEmpty())
            GTEST_SKIP() << "no full disk of this kind: " << m_disk->unavailable().toStdString();
    }

    Outcome run(const QStringList& arguments, const QByteArray& input = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        // A saved key refreshes the provider's model list: from nowhere, at once.
        for (const char* name : {"VELNORA_OPENAI_URL", "VELNORA_GEMINI_URL"})
            env.insert(QString::fromLatin1(name), QStringLiteral("http://127.0.0.1:9"));
        process.setProcessEnvironment(env);
        // prepare decides how the binary is launched for this disk kind, and start then uses what
        // it set.
        m_disk->prepare(process, QStringLiteral(VELNORA_BINARY), arguments);
        process.start();
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(30000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
    // Paths are built on the canonical form of the temporary folder, so expected messages, reads
    // and listings all spell it the same way.
    QString path(const char* name) const { return QDir(QDir(m_home.path()).canonicalPath()).filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_home;
    std::unique_ptr<FullDisk> m_disk;
};

} // namespace

TEST_P(FullDiskTest, KeysStoredBeforeTheDiskFilledUpAreKeptByteForByte)
{
    ASSERT_EQ(run({QStringLiteral("key"), QStringLiteral("set"), QStringLiteral("openAI")}, "sk-one\n").exitCode, 0);
    ASSERT_EQ(run({QStringLiteral("key"), QStringLiteral("set"), QStringLiteral("gemini")}, "g-two\n").exitCode, 0);
    const QString keys = path("data/Velnora/keys.json");
    // read gives an optional byte array that is compared whole, so a file that vanished would also
    // count as a change.
    const auto before = m_disk->read(keys);
    // The keys file holds both keys as compact JSON, ordered by key name.
    ASSERT_EQ(before, QByteArray(R"({"apiKey.gemini":"g-two","apiKey.openAI":"sk-one"})"));
    // The listing is taken before fill(), to catch any partial or temporary file that a failed
    // save leaves behind.
    const QStringList files = m_disk->list(path("data/Velnora"));
    m_disk->fill();

    const QString reason = QStringLiteral("velnora: could not save the API key: could not write %1: No space left on device\n").arg(keys);
    const Outcome third = run({QStringLiteral("key"), QStringLiteral("set"), QStringLiteral("openAI")}, "sk-three\n");
    EXPECT_EQ(third.exitCode, 1);
    EXPECT_EQ(third.err, reason);
    EXPECT_EQ(m_disk->read(keys), before);

    // Removing a key also rewrites the file, so it fails with the same reason.
    const Outcome removal = run({QStringLiteral("key"), QStringLiteral("remove"), QStringLiteral("gemini")});
    EXPECT_EQ(removal.exitCode, 1);
    EXPECT_EQ(removal.err, reason);
    EXPECT_EQ(m_disk->read(keys), before);
    EXPECT_EQ(m_disk->list(path("data/Velnora")), files) << "a partial file was left behind";
}

TEST_P(FullDiskTest, ASettingTheFileDidNotTakeExitsOneAndChangesNothing)
{
    ASSERT_EQ(run({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("inputLanguage"), QStringLiteral("fa-IR")}).exitCode, 0);
    const QString settings = path("config/Velnora/Velnora.conf");
    const auto before = m_disk->read(settings);
    // value_or prints a placeholder when the settings file is missing.
    ASSERT_TRUE(before && before->contains("inputLanguage=fa-IR")) << before.value_or("(missing)").toStdString();
    m_disk->fill();

    const Outcome outcome = run({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("inputLanguage"), QStringLiteral("de-DE")});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.err, QStringLiteral("velnora: Could not save the settings to %1: No space left on device.\n").arg(settings));
    EXPECT_EQ(m_disk->read(settings), before);
    // A fresh process still reads the earlier language.
    EXPECT_EQ(run({QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("inputLanguage")}).out, QStringLiteral("fa-IR\n"));
}

TEST_P(FullDiskTest, AnExportThatDoesNotFitLeavesNoPartialFile)
{
    const QString earlier = path("earlier.json");
    const QStringList exportTo{QStringLiteral("terms"), QStringLiteral("export"), QStringLiteral("--language"), QStringLiteral("fa-IR")};
    ASSERT_EQ(run(exportTo + QStringList{earlier}).exitCode, 0);
    const auto earlierBytes = m_disk->read(earlier);
    // The earlier export is more than 100 bytes, so overwriting it on a full disk has bytes to
    // lose.
    ASSERT_TRUE(earlierBytes && earlierBytes->size() > 100);
    const QStringList files = m_disk->list(path(""));
    m_disk->fill();

    struct Case {
        const char* what;
        QString file;
        std::optional<QByteArray> left; // what the file holds afterwards
    };
    // A new path must stay absent, and an existing export must keep its earlier bytes.
    const Case cases[] = {
        {"a new file", path("new.json"), std::nullopt},
        {"over an earlier export", earlier, earlierBytes},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(exportTo + QStringList{c.file});
        EXPECT_EQ(outcome.exitCode, 1) << c.what;
        EXPECT_EQ(outcome.err, QStringLiteral("velnora: Could not write %1: No space left on device\n").arg(c.file)) << c.what;
        EXPECT_EQ(m_disk->read(c.file), c.left) << c.what;
    }
    QStringList after = m_disk->list(path(""));
    // The .filler entry is dropped before comparing; it is the only new name allowed in the home
    // folder.
    after.removeOne(QStringLiteral(".filler"));
    EXPECT_EQ(after, files) << "a partial file was left behind";
}

// Every test runs once for each disk kind and is named by FullDisk::name.
INSTANTIATE_TEST_SUITE_P(Disks, FullDiskTest, ::testing::Values(FullDisk::Kind::tmpfs, FullDisk::Kind::injector),
                         [](const ::testing::TestParamInfo<FullDisk::Kind>& info) { return std::string(FullDisk::name(info.param)); });
