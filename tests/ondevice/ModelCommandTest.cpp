/*
 * Tests the `model` subcommand of the Velnora binary and ModelDownloadManager against a FakeHub
 * that serves a generated Whisper checkpoint. SetUp writes an F16 checkpoint into a temporary
 * folder and registers each of its files with the hub. It also adds one extra file and clears the
 * model base directory, which TearDown clears again. run() starts the binary as a child process
 * whose config folder, data folder and hub address come from the environment, then polls until it
 * exits. The tests cover verifying a download by loading it with the engine, pausing and resuming
 * a download, and listing, importing and removing models.
 */
#include "ondevice/ModelDownloadManager.h"

#include "FakeModelHub.h"
#include "support/ManualClock.h"
#include "support/WaitUntil.h"
#include "whisper/WhisperTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace velnora {
namespace {

using State = ModelDownloadManager::State;
using test::FakeHub;
using test::HttpTestServer;

// A file that cannot be opened reads as an empty QByteArray, so a missing file compares equal to
// an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A small generated Whisper checkpoint served by a loopback hub, loaded by the real engine.
class ModelCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid() && m_checkpoint.isValid());
        whisper::test::CheckpointLayout layout;
        layout.dtype = whisper::DType::F16;
        ASSERT_EQ(whisper::test::writeCheckpoint(m_checkpoint.path(), layout), QString());
        const QStringList names = QDir(m_checkpoint.path()).entryList(QDir::Files, QDir::Name);
        ASSERT_TRUE(names.contains(QStringLiteral("model.safetensors")));
        for (const QString& name : names)
            m_hub.add({name, QStringLiteral("file"), readFile(m_checkpoint.filePath(name))});
        // This file is not part of the checkpoint; the resume test asserts that the hub never got
        // a range-less request for it.
        m_hub.add({QStringLiteral("pytorch_model.bin"), QStringLiteral("file"), QByteArray(1000, 'x')});
        // The base directory is wiped before each test so an install left by an earlier test
        // cannot make a variant look installed.
        QDir(LocalModel::baseDirectory()).removeRecursively();
    }
    void TearDown() override { QDir(LocalModel::baseDirectory()).removeRecursively(); }

    struct Outcome {
        int exitCode = -1;
        QString out;
        QString err;
    };
    // Runs the binary while this thread's event loop serves the hub.
    Outcome run(const QStringList& arguments, const std::function<void(QProcess&)>& during = {})
    {
        QProcess process;
        // The XDG variables place the child's config and installed models under m_home, which is
        // the layout installed() rebuilds.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("VELNORA_MODEL_HUB_URL"), m_hub.hub().url.toString());
        env.insert(QStringLiteral("VELNORA_MODEL_REPO_TURBO"), QStringLiteral("org/turbo"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VELNORA_BINARY), QStringList{QStringLiteral("model")} + arguments);
        // Closing stdin lets the child see end-of-file at once rather than block waiting for
        // input.
        process.closeWriteChannel();
        // The callback runs while the child is still running, so it can watch files and send
        // signals mid-command.
        if (during)
            during(process);
        // EXPECT rather than ASSERT keeps going after a timeout, so the exit code and output are
        // still returned for the failure message.
        EXPECT_TRUE(test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
    QString installed(LocalModelVariant variant, const char* name) const
    {
        // With an empty name this yields the variant folder itself, which the tests use to check
        // that the whole folder is gone.
        return m_home.filePath(QStringLiteral("data/Velnora/Models/") + LocalModelVariants::folderName(variant) + u'/'
                               + QLatin1String(name));
    }

    QTemporaryDir m_home;
    QTemporaryDir m_checkpoint;
    FakeHub m_hub;
};

TEST_F(ModelCommandTest, ManagerVerifiesByLoadingWithTheEngine)
{
    test::ManualClock clock;
    {
        // Runs in-process with a manual clock and the real engine verifier; the inner scope
        // destroys this manager before the broken case starts.
        ModelDownloadManager manager({clock, m_hub.hub(), ModelVerifier::engine(), LocalModelVariant::turbo});
        manager.start();
        ASSERT_TRUE(test::waitUntil([&] { return !manager.isBusy(); }, std::chrono::seconds(60)));
        EXPECT_EQ(manager.state(), State::ready) << manager.failureMessage().toStdString();
        EXPECT_TRUE(LocalModel::isInstalled(LocalModelVariant::turbo));
        EXPECT_EQ(readFile(LocalModel::folder(LocalModelVariant::turbo) + QStringLiteral("/model.safetensors")),
                  readFile(m_checkpoint.filePath(QStringLiteral("model.safetensors"))));
    }
    // A checkpoint whose weights are cut short downloads but does not load.
    QDir(LocalModel::baseDirectory()).removeRecursively();
    FakeHub broken;
    for (const QString& name : QDir(m_checkpoint.path()).entryList(QDir::Files, QDir::Name)) {
        QByteArray bytes = readFile(m_checkpoint.filePath(name));
        // Halving the weights keeps their start intact. For example, 10 001 bytes become 5 001
        // (chop removes size / 2 = 5 000), so the download completes but loading fails.
        if (name == u"model.safetensors")
            bytes.chop(bytes.size() / 2);
        broken.add({name, QStringLiteral("file"), bytes});
    }
    ModelDownloadManager manager({clock, broken.hub(), ModelVerifier::engine(), LocalModelVariant::turbo});
    manager.start();
    ASSERT_TRUE(test::waitUntil([&] { return !manager.isBusy(); }, std::chrono::seconds(60)));
    EXPECT_EQ(manager.state(), State::failed);
    EXPECT_TRUE(manager.failureMessage().startsWith(QStringLiteral("The files downloaded but the model would not load: ")))
        << manager.failureMessage().toStdString();
    // The prefix is 51 characters, so this requires the engine's reason to add at least two more.
    EXPECT_GT(manager.failureMessage().size(), 52);
    EXPECT_FALSE(LocalModel::isInstalled(LocalModelVariant::turbo));
}

TEST_F(ModelCommandTest, DownloadPausesOnInterruptAndResumesWhenRunAgain)
{
    const QByteArray weights = m_hub.bytes(QStringLiteral("model.safetensors"));
    // Only one response for the weights stalls after 100000 bytes, leaving a partial file of
    // exactly that size.
    m_hub.once(QStringLiteral("model.safetensors"), [](HttpTestServer::Response& r) { r.stallAfter = 100000; });
    const QString partial = ModelDownloadManager::partialPath(installed(LocalModelVariant::turbo, "model.safetensors"));

    const Outcome paused = run({QStringLiteral("download"), QStringLiteral("turbo")}, [&](QProcess& process) {
        // SIGINT is sent only once the partial file holds all 100000 bytes, so the paused state is
        // predictable.
        ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(partial).size() == 100000; }, std::chrono::seconds(30)));
        ::kill(pid_t(process.processId()), SIGINT);
    });
    // 130 is 128 plus SIGINT's number 2, the usual exit status for an interrupted command.
    EXPECT_EQ(paused.exitCode, 130) << paused.err.toStdString();
    EXPECT_TRUE(paused.out.contains(QStringLiteral("Paused. Run velnora model download turbo again to resume.")))
        << paused.out.toStdString();
    // The bytes written before the interrupt stay in the partial file rather than being discarded.
    EXPECT_EQ(readFile(partial), weights.left(100000));

    const Outcome resumed = run({QStringLiteral("download"), QStringLiteral("turbo")});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.err.toStdString();
    EXPECT_TRUE(resumed.out.contains(QStringLiteral("Installed Whisper large-v3-turbo"))) << resumed.out.toStdString();
    EXPECT_EQ(readFile(installed(LocalModelVariant::turbo, "model.safetensors")), weights);
    EXPECT_TRUE(QFileInfo::exists(installed(LocalModelVariant::turbo, ".complete")));
    const auto requests = m_hub.fileRequests();
    const auto weightRequests = std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.first == u"model.safetensors"; });
    // Exactly two weight requests, one asking for bytes from 100000 onward, show that the second
    // run continued the partial file instead of starting over.
    EXPECT_EQ(weightRequests, 2);
    EXPECT_TRUE(requests.contains(std::make_pair(QStringLiteral("model.safetensors"), QByteArray("bytes=100000-"))));
    EXPECT_FALSE(requests.contains(std::make_pair(QStringLiteral("pytorch_model.bin"), QByteArray())));

    const Outcome again = run({QStringLiteral("download"), QStringLiteral("turbo")});
    // A third run reports the existing install on stdout and prints nothing else.
    EXPECT_EQ(again.out, QStringLiteral("Whisper large-v3-turbo is already installed.\n"));
}

TEST_F(ModelCommandTest, ListImportAndRemove)
{
    Outcome list = run({QStringLiteral("list")});
    ASSERT_EQ(list.exitCode, 0);
    // The columns are padded to fixed widths, so the expected strings include the spaces.
    EXPECT_TRUE(list.out.startsWith(QStringLiteral("turbo     Whisper large-v3-turbo  1.6 GB download  not installed\n")))
        << list.out.toStdString();
    EXPECT_TRUE(list.out.contains(QStringLiteral("accurate  Whisper large-v3        3.1 GB download  not installed\n")));

    const Outcome imported = run({QStringLiteral("import"), QStringLiteral("accurate"), m_checkpoint.path()});
    EXPECT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(installed(LocalModelVariant::accurate, ".complete")));
    EXPECT_EQ(readFile(installed(LocalModelVariant::accurate, "config.json")),
              readFile(m_checkpoint.filePath(QStringLiteral("config.json"))));
    list = run({QStringLiteral("list")});
    // Only the start of the installed entry is checked; the text after "installed, " is not
    // compared.
    EXPECT_TRUE(list.out.contains(QStringLiteral("accurate  Whisper large-v3        3.1 GB download  installed, "))) << list.out.toStdString();

    // A folder whose weights are cut short is refused and leaves nothing behind.
    QTemporaryDir broken;
    for (const QString& name : QDir(m_checkpoint.path()).entryList(QDir::Files)) {
        QFile::copy(m_checkpoint.filePath(name), broken.filePath(name));
    }
    // At 1000 bytes the weights file is cut short, so loading it must fail.
    QFile::resize(broken.filePath(QStringLiteral("model.safetensors")), 1000);
    const Outcome refused = run({QStringLiteral("import"), QStringLiteral("turbo"), broken.path()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.startsWith(QStringLiteral("velnora: The model in the folder would not load: "))) << refused.err.toStdString();
    // A refused import must not leave even an empty turbo folder behind.
    EXPECT_FALSE(QFileInfo::exists(installed(LocalModelVariant::turbo, "")));

    const Outcome removed = run({QStringLiteral("remove"), QStringLiteral("accurate")});
    EXPECT_EQ(removed.out, QStringLiteral("Removed Whisper large-v3.\n"));
    EXPECT_FALSE(QFileInfo::exists(installed(LocalModelVariant::accurate, "")));
    EXPECT_EQ(run({QStringLiteral("remove"), QStringLiteral("accurate")}).out, QStringLiteral("Whisper large-v3 is not installed.\n"));
    // Removing the uninstalled "accurate" only prints a notice, while "fast" makes the command
    // exit with code 1.
    EXPECT_EQ(run({QStringLiteral("remove"), QStringLiteral("fast")}).exitCode, 1);
}

} // namespace
} // namespace velnora
