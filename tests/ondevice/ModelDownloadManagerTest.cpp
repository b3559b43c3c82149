/*
 * Tests for ModelDownloadManager and importCheckpoint, run against a FakeHub served by a local
 * HttpTestServer, a ManualClock that drives timeouts in virtual time, and a FakeVerifier whose
 * answer the test sets. The fixture builds the manager lazily from these dependencies and records
 * every progress, total and state signal into lists. Each test calls start, pause, resume, cancel,
 * deleteModel or importFolder, waits on the event loop, and then checks several things: the hub's
 * request log with its Range headers, the bytes on disk, partial files, the completion marker and
 * the recorded signal history. SetUp and TearDown both clear the model base directory, so no test
 * sees files installed by another.
 */
#include "ondevice/ModelDownloadManager.h"
#include "ondevice/ModelImport.h"

#include "providers/SpeechError.h"

#include "FakeModelHub.h"
#include "support/HttpTestServer.h"
#include "support/ManualClock.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace velnora {
namespace {

using State = ModelDownloadManager::State;
using test::FakeHub;
using test::HttpTestServer;

// Produces the same bytes for the same seed, so hub contents and expected files stay reproducible
// and compare equal across calls. Each byte is the low 8 bits of one 32-bit draw.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(generator.generate() & 0xff);
    return bytes;
}

// A response head that announces chunked framing. Tests append whole chunks, partial size lines or
// no terminator to it, to control exactly where a body ends.
const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
// A chunk is its length in hex, CRLF, the data, then CRLF. For 200 bytes that gives "c8\r\n"
// followed by the data and "\r\n".
QByteArray chunk(const QByteArray& data) { return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n"; }

// Returns an empty array when the file cannot be opened. A missing file therefore compares equal
// to an expected empty prefix, such as left(0) in the cases that keep no partial.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, so files can be placed inside variant folders that do not
// exist yet. The ASSERT only returns from this helper, not from the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Answers from the event loop with a set result, noting what the folder held at that moment.
class FakeVerifier final : public ModelVerifier {
public:
    // Records the call and the folder's file names (hidden ones included, sorted by name) at the
    // moment of the call, then runs the hook. The answer is posted to the event loop, so done
    // never runs inside verify itself.
    void verify(LocalModelVariant variant, const QString& folder, Done done) override
    {
        calls.append(variant);
        seenFiles = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        if (during)
            during();
        // The lambda captures a copy of error, so changing error after this call does not alter an
        // answer that is already queued.
        QTimer::singleShot(0, [error = error, done = std::move(done)] { done(error); });
    }

    // nullopt makes verify report success; a value is passed to done as the loader's failure text.
    std::optional<QString> error;
    QList<LocalModelVariant> calls;
    QStringList seenFiles;
    // An optional hook that runs during verification, while the copied files are in place but not
    // yet answered for.
    std::function<void()> during;
};

// Owns the fake hub, the virtual clock and the verifier. The manager is held behind a unique_ptr
// so tests can reset it and get a fresh one on the next manager() call.
class ModelDownloadManagerTest : public ::testing::Test {
protected:
    // The listing mixes a directory and files the download skips (pytorch_model.bin,
    // onnx/config.json, README.md) with the three it fetches: config.json, model.safetensors and
    // vocab.json, of 300, 200000 and 7000 bytes.
    void SetUp() override
    {
        QDir(LocalModel::baseDirectory()).removeRecursively();
        m_hub.add({QStringLiteral("config.json"), QStringLiteral("file"), randomBytes(300, 1)});
        m_hub.add({QStringLiteral("onnx"), QStringLiteral("directory")});
        m_hub.add({QStringLiteral("pytorch_model.bin"), QStringLiteral("file"), randomBytes(5000, 2)});
        m_hub.add({QStringLiteral("model.safetensors"), QStringLiteral("file"), randomBytes(200000, 3)});
        m_hub.add({QStringLiteral("onnx/config.json"), QStringLiteral("file"), randomBytes(40, 4)});
        m_hub.add({QStringLiteral("vocab.json"), QStringLiteral("file"), randomBytes(7000, 5)});
        m_hub.add({QStringLiteral("README.md"), QStringLiteral("file"), randomBytes(90, 6)});
    }
    void TearDown() override { QDir(LocalModel::baseDirectory()).removeRecursively(); }

    // Built on first use, so a test can reset m_manager and reshape the hub before the next
    // construction. Each connection appends the value current at signal time. The recorded lists
    // survive a reset unless the test clears them.
    ModelDownloadManager& manager()
    {
        if (!m_manager) {
            m_manager = std::make_unique<ModelDownloadManager>(
                ModelDownloadManager::Dependencies{m_clock, m_hub.hub(), m_verifier, LocalModelVariant::turbo});
            QObject::connect(m_manager.get(), &ModelDownloadManager::completedBytesChanged, [this] {
                m_progress.append(m_manager->completedBytes());
            });
            QObject::connect(m_manager.get(), &ModelDownloadManager::totalBytesChanged, [this] {
                m_totals.append(m_manager->totalBytes());
            });
            QObject::connect(m_manager.get(), &ModelDownloadManager::stateChanged, [this] {
                m_states.append(m_manager->state());
            });
        }
        return *m_manager;
    }
    // Hands back waitUntil's result so that callers can ASSERT on it and stop when the state is
    // never reached.
    bool waitForState(State state)
    {
        return test::waitUntil([&] { return manager().state() == state; });
    }
    // A fresh download whose weights file the hub answers once as `shape`; it must fail with
    // `message` (empty: the network's own description).
    void failModelFileOnce(const std::function<void(HttpTestServer::Response&)>& shape, const QString& message)
    {
        // Clears the disk, the manager and the progress log, so each case starts as a fresh
        // download. The shaped answer applies to one request only; later requests get the normal
        // file.
        QDir(LocalModel::baseDirectory()).removeRecursively();
        m_manager.reset();
        m_progress.clear();
        m_hub.once(QStringLiteral("model.safetensors"), shape);
        manager().start();
        ASSERT_TRUE(waitForState(State::failed));
        // For network failures the exact wording belongs to the transport, so only a non-empty
        // message is required.
        if (message.isEmpty())
            EXPECT_FALSE(manager().failureMessage().isEmpty());
        else
            EXPECT_EQ(manager().failureMessage(), message);
    }
    // Path of a file inside the turbo variant's folder, which is where the fixture's downloads
    // land.
    QString stored(const char* name) const { return LocalModel::folder(LocalModelVariant::turbo) + u'/' + QLatin1String(name); }
    // The sum of the three fetched files: 300 + 200000 + 7000 = 207300.
    static qint64 checkpointSize() { return 300 + 200000 + 7000; }
    void expectStored(const char* name)
    {
        // The file name is streamed into the failure output, so a mismatch shows which file
        // differed.
        EXPECT_EQ(readFile(stored(name)), m_hub.bytes(QLatin1String(name))) << name;
    }
    using Requests = QList<std::pair<QString, QByteArray>>;
    // An empty range means the request was expected to carry no Range header.
    static std::pair<QString, QByteArray> get(const char* path, const QByteArray& range = {})
    {
        return {QLatin1String(path), range};
    }

    FakeHub m_hub;
    test::ManualClock m_clock;
    // Shared with the manager through Dependencies; the test keeps its own handle to set error and
    // read calls and seenFiles.
    std::shared_ptr<FakeVerifier> m_verifier = std::make_shared<FakeVerifier>();
    std::unique_ptr<ModelDownloadManager> m_manager;
    // Every completedBytes value in signal order, used to check that progress only grows and where
    // it settles.
    QList<qint64> m_progress;
    QList<qint64> m_totals;
    QList<State> m_states;
};

// Covers the full happy path: listing, filtering the listed entries, sequential download,
// verification and then the marker.
TEST_F(ModelDownloadManagerTest, DownloadsTheAllowedFilesInListingOrderThenVerifiesAndMarks)
{
    ASSERT_EQ(manager().state(), State::absent);
    EXPECT_EQ(manager().variant(), LocalModelVariant::turbo);
    manager().start();
    // start changes state synchronously, before any answer from the hub arrives.
    EXPECT_EQ(manager().state(), State::listing);
    EXPECT_TRUE(manager().isBusy());
    ASSERT_TRUE(waitForState(State::ready)) << manager().failureMessage().toStdString();

    // Only the three allowed files are fetched, in the hub's listing order, and none carries a
    // Range header.
    EXPECT_EQ(m_hub.fileRequests(), (Requests{get("config.json"), get("model.safetensors"), get("vocab.json")}));
    EXPECT_EQ(m_hub.listingRequests(), 1);
    for (const char* name : {"config.json", "model.safetensors", "vocab.json"})
        expectStored(name);
    // Listed but disallowed entries, whether files or directories, are never created on disk.
    EXPECT_FALSE(QFileInfo::exists(stored("pytorch_model.bin")));
    EXPECT_FALSE(QFileInfo::exists(stored("onnx")));
    // Each state is reported once, in this order, with no paused or failed step in between.
    EXPECT_EQ(m_states, (QList<State>{State::listing, State::downloading, State::installing, State::ready}));

    // The load saw every file and no marker; the marker came after it.
    EXPECT_EQ(m_verifier->calls, QList<LocalModelVariant>{LocalModelVariant::turbo});
    // The verifier saw exactly the three files, so the marker was written only after the load
    // answered.
    EXPECT_EQ(m_verifier->seenFiles, (QStringList{QStringLiteral("config.json"), QStringLiteral("model.safetensors"),
                                                  QStringLiteral("vocab.json")}));
    EXPECT_TRUE(LocalModel::isInstalled(LocalModelVariant::turbo));

    EXPECT_EQ(manager().totalBytes(), checkpointSize());
    // Once the download finishes, completed and total both equal the listed sizes: 207300.
    EXPECT_EQ(manager().completedBytes(), checkpointSize());
    EXPECT_DOUBLE_EQ(manager().progress(), 1.0);
    EXPECT_EQ(manager().currentFile(), QString());
    EXPECT_FALSE(manager().isBusy());

    // Progress only grows, never passes the total, and settles on each file boundary.
    ASSERT_FALSE(m_progress.isEmpty());
    // Checks that no emitted value is lower than the one before it.
    for (qsizetype i = 1; i < m_progress.size(); ++i)
        EXPECT_LE(m_progress[i - 1], m_progress[i]);
    EXPECT_LE(m_progress.last(), checkpointSize());
    // The counter lands exactly on 300 after config.json, on 300 + 200000 = 200300 after
    // model.safetensors and on 207300 after vocab.json.
    for (qint64 boundary : {qint64(300), qint64(200300), checkpointSize()})
        EXPECT_TRUE(m_progress.contains(boundary)) << boundary;
}

// Each bad listing fails before any file is requested and leaves the manager idle with nothing
// installed.
TEST_F(ModelDownloadManagerTest, ListingFailures)
{
    const QString decoding = QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format.");
    const QString empty = QStringLiteral("The model listing came back empty.");
    struct Case {
        const char* name;
        HttpTestServer::Response listing;
        QString message;
    };
    // 1e19 exceeds the largest qint64 (about 9.22e18), so it fails as a decoding error. Two sizes
    // of 9e18 each fit on their own, but their sum of 1.8e19 overflows, which gives the separate
    // sizes message.
    const Case cases[] = {
        {"404", {404, "{\"error\":\"Repository not found\"}"}, QStringLiteral("Could not read the model listing from Hugging Face (HTTP 404).")},
        {"500", {500}, QStringLiteral("Could not read the model listing from Hugging Face (HTTP 500).")},
        {"not json", {200, "<html>"}, decoding},
        {"an object", {200, "{\"path\":\"config.json\",\"type\":\"file\"}"}, decoding},
        {"directories only", {200, R"([{"path":"onnx","type":"directory"},{"path":"tf","type":"directory"}])"}, empty},
        {"no checkpoint files", {200, R"([{"path":"README.md","type":"file","size":4},{"path":"onnx","type":"directory"}])"}, empty},
        {"nothing", {200, "[]"}, empty},
        {"sizes past 64 bits", {200, R"([{"path":"config.json","type":"file","size":1e19}])"}, decoding},
        {"sizes that overflow when added", {200, R"([{"path":"config.json","type":"file","size":9000000000000000000},
                                                     {"path":"vocab.json","type":"file","size":9000000000000000000}])"},
         QStringLiteral("The model listing gives file sizes no download can have.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager per case, so one case's failure state cannot carry into the next.
        m_manager.reset();
        m_hub.setListing(c.listing);
        manager().start();
        ASSERT_TRUE(waitForState(State::failed));
        EXPECT_EQ(manager().failureMessage(), c.message);
        EXPECT_FALSE(LocalModel::isInstalled(LocalModelVariant::turbo));
        EXPECT_FALSE(manager().isBusy());
    }
    // Checked across all cases: no listing failure ever went on to request a file.
    EXPECT_TRUE(m_hub.fileRequests().isEmpty());
}

// The 30-second listing timeout is driven only by the manual clock, so the test never waits in
// real time.
TEST_F(ModelDownloadManagerTest, ListingThatNeverAnswersTimesOutInVirtualTime)
{
    HttpTestServer::Response held;
    held.hold = true;
    m_hub.setListing(held);
    manager().start();
    // Waiting until the request has reached the server makes the clock's advance count from a
    // request that is actually out.
    ASSERT_TRUE(m_hub.server().waitForRequests(1));
    // At 29 virtual seconds the listing is still pending; the next second crosses the timeout.
    m_clock.advance(std::chrono::seconds(29));
    EXPECT_EQ(manager().state(), State::listing);
    m_clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitForState(State::failed));
    EXPECT_EQ(manager().failureMessage(), QStringLiteral("The request timed out."));
}

TEST_F(ModelDownloadManagerTest, UnreachableHubFailsWithTheNetworkDescription)
{
    // With the server shut down the connection is refused, and the manager reports the transport's
    // own description.
    m_hub.server().shutDown();
    manager().start();
    ASSERT_TRUE(waitForState(State::failed));
    EXPECT_EQ(manager().failureMessage(), TransportError::of(TransportError::Kind::cannotConnectToHost).description);
}

// A failed weights file leaves the already placed config.json and any partial bytes. The next
// start skips the placed file and, where bytes were kept, asks for the rest with a Range header.
TEST_F(ModelDownloadManagerTest, FileFailuresKeepPlacedFilesAndAFreshStartSkipsThem)
{
    struct Case {
        const char* name;
        std::function<void(HttpTestServer::Response&)> shape;
        QString message; // empty: the network's own description
        bool resumes;    // the next start continues the partial file
    };
    const Case cases[] = {
        {"404", [](HttpTestServer::Response& r) { r = {404, "Entry not found"}; },
         QStringLiteral("Could not download model.safetensors from Hugging Face (HTTP 404)."), false},
        {"broken mid-file", [](HttpTestServer::Response& r) { r.dropAfter = 70000; }, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Marks where this case's requests begin in the hub's cumulative log.
        const int before = m_hub.fileRequests().size();
        failModelFileOnce(c.shape, c.message);
        // Needed because the helper's ASSERTs only return from the helper itself.
        ASSERT_FALSE(HasFatalFailure());
        expectStored("config.json");
        // The failed file is never moved to its final name, and the verifier is not reached.
        EXPECT_FALSE(QFileInfo::exists(stored("model.safetensors")));
        EXPECT_FALSE(LocalModel::isInstalled(LocalModelVariant::turbo));
        EXPECT_TRUE(m_verifier->calls.isEmpty());

        // A 404 writes no partial (QFileInfo reports size 0 for a missing file). A connection
        // dropped after 70000 bytes keeps those 70000 bytes.
        const qint64 partial = QFileInfo(ModelDownloadManager::partialPath(stored("model.safetensors"))).size();
        EXPECT_EQ(partial, c.resumes ? 70000 : 0);
        m_progress.clear();
        manager().start();
        ASSERT_TRUE(waitForState(State::ready)) << manager().failureMessage().toStdString();
        const QByteArray range = c.resumes ? QByteArray("bytes=70000-") : QByteArray();
        // The failed run logged config.json and the first model.safetensors. The restart logs only
        // model.safetensors (with "bytes=70000-" when it resumes) and vocab.json, because
        // config.json is already stored.
        EXPECT_EQ(m_hub.fileRequests().mid(before),
                  (Requests{get("config.json"), get("model.safetensors"), get("model.safetensors", range), get("vocab.json")}));
        // The skipped file counts at once.
        ASSERT_GE(m_progress.size(), 2);
        // A fresh start first reports 0, then the stored config.json's 300 bytes, before any byte
        // of the network transfer.
        EXPECT_EQ(m_progress[0], 0);
        EXPECT_EQ(m_progress[1], 300);
        for (const char* name : {"config.json", "model.safetensors", "vocab.json"})
            expectStored(name);
        EXPECT_FALSE(QFileInfo::exists(ModelDownloadManager::partialPath(stored("model.safetensors"))));
        // Cleared so that the next case's check that no verification happened holds.
        m_verifier->calls.clear();
    }
}

// A file counts as complete when its size on disk equals its listed size. A file listed without a
// size cannot be judged that way, so it is fetched again.
TEST_F(ModelDownloadManagerTest, SkipsFilesCompleteBySizeAndRefetchesUnsizedOnes)
{
    // The false entry lists merges.txt without a size, the same as in the tests below that are
    // named for unsized files.
    m_hub.add({QStringLiteral("merges.txt"), QStringLiteral("file"), randomBytes(500, 7), false});
    writeFile(stored("config.json"), m_hub.bytes(QStringLiteral("config.json")));
    writeFile(stored("model.safetensors"), m_hub.bytes(QStringLiteral("model.safetensors")));
    // 6999 of the 7000 listed bytes, so the size check fails and the file is downloaded again.
    writeFile(stored("vocab.json"), QByteArray(6999, 'v')); // one byte short
    // The right content, but with no listed size to compare against it is still refetched.
    writeFile(stored("merges.txt"), m_hub.bytes(QStringLiteral("merges.txt")));

    manager().start();
    ASSERT_TRUE(waitForState(State::ready));
    // Only vocab.json and merges.txt are requested; the two files with matching sizes are skipped.
    EXPECT_EQ(m_hub.fileRequests(), (Requests{get("vocab.json"), get("merges.txt")}));
    expectStored("vocab.json");
    expectStored("merges.txt");
    // The unsized file adds nothing to the listed total or the settled bytes; once installed,
    // both are the size on disk.
    EXPECT_EQ(m_progress.value(0), 300);
    EXPECT_EQ(m_progress.value(1), 200300);
    ASSERT_GE(m_progress.size(), 3);
    // After vocab.json the counter reaches the listed 207300. Installing merges.txt then adds its
    // 500 bytes on disk, giving 207800.
    EXPECT_EQ(m_progress[m_progress.size() - 2], checkpointSize());
    EXPECT_EQ(m_progress.last(), checkpointSize() + 500);
    // The total starts at the listed 207300 and grows to 207800 only once the unsized file's size
    // is known.
    EXPECT_EQ(m_totals, (QList<qint64>{checkpointSize(), checkpointSize() + 500}));
    EXPECT_EQ(manager().totalBytes(), checkpointSize() + 500);
}

// Run once with a server that honours Range and once with one that ignores it. Either way the
// resumed request carries "bytes=80000-" and the stored file must come out whole.
TEST_F(ModelDownloadManagerTest, PauseKeepsTheBytesAndResumeContinuesTheSameFile)
{
    // Each iteration clears the disk, the manager and the state log, so the two server behaviours
    // are tested independently.
    for (bool honoursRange : {true, false}) {
        SCOPED_TRACE(honoursRange ? "server honours Range" : "server ignores Range");
        QDir(LocalModel::baseDirectory()).removeRecursively();
        m_manager.reset();
        m_states.clear();
        m_hub.setHonoursRange(honoursRange);
        const int before = m_hub.fileRequests().size();
        // The hub sends 80000 bytes of the weights and then holds the connection open, which gives
        // a stable point at which to pause.
        m_hub.once(QStringLiteral("model.safetensors"), [](HttpTestServer::Response& r) { r.stallAfter = 80000; });

        manager().start();
        // 300 from config.json plus the 80000 bytes received so far.
        ASSERT_TRUE(test::waitUntil([&] { return manager().completedBytes() == 300 + 80000; }));
        EXPECT_EQ(manager().currentFile(), QStringLiteral("model.safetensors"));
        manager().pause();
        EXPECT_EQ(manager().state(), State::paused);
        EXPECT_FALSE(manager().isBusy());
        // Real time passes so that callbacks from the aborted transfer can arrive; the state must
        // stay paused, not failed.
        test::waitRealTime(std::chrono::milliseconds(50));
        EXPECT_EQ(manager().state(), State::paused) << "the aborted transfer is not reported";
        EXPECT_EQ(manager().completedBytes(), 300 + 80000);
        const QString partial = ModelDownloadManager::partialPath(stored("model.safetensors"));
        // The partial file holds exactly the first 80000 bytes of the weights.
        EXPECT_EQ(readFile(partial), m_hub.bytes(QStringLiteral("model.safetensors")).left(80000));

        manager().resume();
        // resume switches to downloading synchronously, without going through listing again.
        EXPECT_EQ(manager().state(), State::downloading);
        ASSERT_TRUE(waitForState(State::ready));
        // No second listing or config.json request: the resumed run continues the same file from
        // byte 80000.
        EXPECT_EQ(m_hub.fileRequests().mid(before),
                  (Requests{get("config.json"), get("model.safetensors"), get("model.safetensors", "bytes=80000-"),
                            get("vocab.json")}));
        for (const char* name : {"config.json", "model.safetensors", "vocab.json"})
            expectStored(name);
        EXPECT_FALSE(QFileInfo::exists(partial));
        EXPECT_EQ(manager().completedBytes(), checkpointSize());
        EXPECT_FALSE(m_states.contains(State::failed));
    }
}

// A transfer that stops sending fails after 60 virtual seconds. Then two kinds of partial file
// that cannot be continued are each fetched again from the start.
TEST_F(ModelDownloadManagerTest, StalledFileTimesOutAndUnusablePartialsStartOver)
{
    m_hub.once(QStringLiteral("model.safetensors"), [](HttpTestServer::Response& r) { r.stallAfter = 1000; });
    manager().start();
    // 300 + 1000 bytes, at which point the hub stalls.
    ASSERT_TRUE(test::waitUntil([&] { return manager().completedBytes() == 1300; }));
    // At 59 seconds the transfer is still alive; the extra second crosses the 60-second stall
    // timeout.
    m_clock.advance(std::chrono::seconds(59));
    EXPECT_EQ(manager().state(), State::downloading);
    m_clock.advance(std::chrono::seconds(1));
    // Checked right after advance without waiting, so the timeout must already have been handled
    // inside the clock advance.
    EXPECT_EQ(manager().state(), State::failed);
    EXPECT_EQ(manager().failureMessage(), QStringLiteral("The request timed out."));

    // A partial file as long as the listed file, and one the server refuses to continue.
    writeFile(ModelDownloadManager::partialPath(stored("model.safetensors")), QByteArray(200000, 'p'));
    // A 10-byte vocab partial is resumed with "bytes=10-", but the hub answers 416 once for it.
    writeFile(ModelDownloadManager::partialPath(stored("vocab.json")), QByteArray(10, 'p'));
    // After the 416 the vocab file is requested again with no Range header.
    m_hub.once(QStringLiteral("vocab.json"), [](HttpTestServer::Response& r) { r = {416}; });
    const int before = m_hub.fileRequests().size();
    manager().start();
    ASSERT_TRUE(waitForState(State::ready)) << manager().failureMessage().toStdString();
    // The 200000-byte partial is already as long as the listed file, so it is fetched fresh
    // without a Range header. The vocab file takes two requests: the refused range, then a plain
    // one. config.json was placed by the first run.
    EXPECT_EQ(m_hub.fileRequests().mid(before),
              (Requests{get("model.safetensors"), get("vocab.json", "bytes=10-"), get("vocab.json")}));
    expectStored("model.safetensors");
    expectStored("vocab.json");
}

// cancel deletes the variant's folder and resets the counters. Timeouts and answers that arrive
// after it change nothing.
TEST_F(ModelDownloadManagerTest, CancelRemovesTheFolderAndIgnoresLateAnswers)
{
    m_hub.once(QStringLiteral("model.safetensors"), [](HttpTestServer::Response& r) { r.stallAfter = 5000; });
    manager().start();
    // Waits until 300 + 5000 bytes have arrived, with the transfer stalled.
    ASSERT_TRUE(test::waitUntil([&] { return manager().completedBytes() == 5300; }));
    manager().cancel();
    EXPECT_EQ(manager().state(), State::absent);
    EXPECT_EQ(manager().completedBytes(), 0);
    EXPECT_EQ(manager().totalBytes(), 0);
    EXPECT_EQ(manager().currentFile(), QString());
    EXPECT_FALSE(QFileInfo::exists(LocalModel::folder(LocalModelVariant::turbo)));
    // Two minutes is past both timeouts, and the real-time wait lets any late network callbacks
    // arrive; the state stays absent.
    m_clock.advance(std::chrono::minutes(2));
    test::waitRealTime(std::chrono::milliseconds(50));
    EXPECT_EQ(manager().state(), State::absent);

    // Cancelling while the listing is out drops its answer too.
    HttpTestServer::Response slow;
    // A 100 ms delay keeps the listing answer in flight long enough to cancel before it arrives.
    slow.delay = std::chrono::milliseconds(100);
    slow.body = "[{\"path\":\"config.json\",\"type\":\"file\",\"size\":300}]";
    m_hub.setListing(slow);
    const int requests = m_hub.server().requests().size();
    manager().start();
    // Cancels only after the listing request has reached the server.
    ASSERT_TRUE(m_hub.server().waitForRequests(requests + 1));
    manager().cancel();
    // 250 ms is well past the 100 ms delay, so the listing answer has arrived by now and must have
    // been dropped.
    test::waitRealTime(std::chrono::milliseconds(250));
    EXPECT_EQ(manager().state(), State::absent);
    // Only the listing request was made, so the late listing started no file downloads.
    EXPECT_EQ(m_hub.server().requests().size(), requests + 1);
    EXPECT_FALSE(QFileInfo::exists(LocalModel::folder(LocalModelVariant::turbo)));
}

// A failed load reports the loader's text and leaves the files without a marker. The next start
// lists again, finds every file complete, and only verifies.
TEST_F(ModelDownloadManagerTest, VerificationFailureWritesNoMarkerAndARestartOnlyVerifies)
{
    // The text is passed through verbatim as the suffix of the manager's failure message.
    m_verifier->error = QStringLiteral("config.json: d_model is missing");
    manager().start();
    ASSERT_TRUE(waitForState(State::failed));
    EXPECT_EQ(manager().failureMessage(),
              QStringLiteral("The files downloaded but the model would not load: config.json: d_model is missing"));
    EXPECT_FALSE(LocalModel::isInstalled(LocalModelVariant::turbo));
    EXPECT_FALSE(QFileInfo::exists(LocalModel::completionMarker(LocalModelVariant::turbo)));
    expectStored("model.safetensors");

    m_verifier->error.reset();
    // The number of file requests so far, so the restart can be shown to add none.
    const int files = m_hub.fileRequests().size();
    manager().start();
    ASSERT_TRUE(waitForState(State::ready));
    // All three files are complete by size, so the restart downloads nothing.
    EXPECT_EQ(m_hub.fileRequests().size(), files);
    // The restart still fetches the listing, which makes two in total.
    EXPECT_EQ(m_hub.listingRequests(), 2);
    EXPECT_EQ(m_verifier->calls.size(), 2);
    EXPECT_TRUE(LocalModel::isInstalled(LocalModelVariant::turbo));
}

// Calls that do not fit the current state are ignored. The manager reports the on-disk state of
// whichever variant is selected. A variant switch made during a run leaves the run on its own
// variant.
TEST_F(ModelDownloadManagerTest, ActionsOutsideTheirStatesDoNothingAndVariantsShowTheirOwnState)
{
    // Nothing to pause, resume or delete while absent.
    manager().pause();
    manager().resume();
    manager().deleteModel();
    EXPECT_EQ(manager().state(), State::absent);
    EXPECT_TRUE(m_states.isEmpty());

    // Installed "accurate": a marker and some bytes.
    writeFile(LocalModel::folder(LocalModelVariant::accurate) + QStringLiteral("/model.safetensors"), QByteArray(1234, 'a'));
    writeFile(LocalModel::completionMarker(LocalModelVariant::accurate), {});
    // Switching variants re-reads the state from disk: ready, with total and completed both 1234.
    manager().setVariant(LocalModelVariant::accurate);
    EXPECT_EQ(manager().variantName(), QStringLiteral("accurate"));
    EXPECT_EQ(manager().state(), State::ready);
    EXPECT_EQ(manager().totalBytes(), 1234);
    EXPECT_EQ(manager().completedBytes(), 1234);
    // start, cancel and pause are all ignored on a ready variant: nothing is deleted and no
    // request is made.
    manager().start();
    manager().cancel();
    manager().pause();
    EXPECT_EQ(manager().state(), State::ready);
    EXPECT_TRUE(LocalModel::isInstalled(LocalModelVariant::accurate));
    EXPECT_EQ(m_hub.server().requests().size(), 0);

    // Switching by name works the same way as switching by enum; turbo has no files, so its state
    // is absent with a total of 0.
    manager().setVariantName(QStringLiteral("turbo"));
    EXPECT_EQ(manager().state(), State::absent);
    EXPECT_EQ(manager().totalBytes(), 0);

    // While busy, starting again or switching variants leaves the run alone.
    manager().start();
    // The second start does not begin another run, and the variant switch does not move the run;
    // the state stays listing.
    manager().start();
    manager().setVariant(LocalModelVariant::accurate);
    EXPECT_EQ(manager().state(), State::listing);
    manager().resume();
    manager().deleteModel();
    // resume and deleteModel were also ignored while busy; the run then finishes on its own.
    ASSERT_TRUE(test::waitUntil([&] { return !manager().isBusy(); }));
    EXPECT_EQ(m_hub.listingRequests(), 1);
    EXPECT_TRUE(LocalModel::isInstalled(LocalModelVariant::turbo)) << "the run kept its own variant";
    // After the run ends the manager shows accurate, the variant selected during the run, which is
    // still installed at 1234 bytes.
    EXPECT_EQ(manager().state(), State::ready) << "the pane shows the variant it moved to";
    EXPECT_EQ(manager().totalBytes(), 1234);

    // Once idle, deleteModel removes only the selected variant's folder; turbo stays installed.
    manager().deleteModel();
    EXPECT_EQ(manager().state(), State::absent);
    EXPECT_FALSE(QFileInfo::exists(LocalModel::folder(LocalModelVariant::accurate)));
    EXPECT_TRUE(LocalModel::isInstalled(LocalModelVariant::turbo));
}

// importCheckpoint copies only the allowed checkpoint files from a folder, verifies the copy and
// marks it. On any failure it leaves no folder for the variant.
TEST_F(ModelDownloadManagerTest, ImportCopiesTheCheckpointVerifiesAndMarks)
{
    QTemporaryDir source;
    // pytorch_model.bin is placed in the source but must not be copied. Each file's seed comes
    // from qHash of its name.
    for (const char* name : {"config.json", "model.safetensors", "vocab.json", "pytorch_model.bin"})
        writeFile(source.filePath(QLatin1String(name)), randomBytes(100, qHash(QLatin1String(name))));
    struct Case {
        const char* name;
        QString folder;
        std::optional<QString> verifierError;
        std::optional<QString> expected;
    };
    // An expected nullopt means success. A loader error is prefixed with the folder wording, and a
    // path that does not exist is reported as not a folder.
    const Case cases[] = {
        {"loads", source.path(), std::nullopt, std::nullopt},
        {"does not load", source.path(), QStringLiteral("model.safetensors is truncated"),
         QStringLiteral("The model in the folder would not load: model.safetensors is truncated")},
        {"no checkpoint", source.filePath(QStringLiteral("missing")), std::nullopt,
         source.filePath(QStringLiteral("missing")) + QStringLiteral(" is not a folder.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(LocalModel::baseDirectory()).removeRecursively();
        m_verifier->error = c.verifierError;
        // The outer optional tells "not called yet" apart from "called with nullopt", which is the
        // success answer.
        std::optional<std::optional<QString>> outcome;
        // The outcome arrives through the callback once the verifier answers from the event loop.
        importCheckpoint(LocalModelVariant::accurate, c.folder, *m_verifier, [&](const std::optional<QString>& e) { outcome = e; });
        ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(*outcome, c.expected);
        EXPECT_EQ(LocalModel::isInstalled(LocalModelVariant::accurate), !c.expected.has_value());
        if (c.expected) {
            // A failed import leaves no folder for the variant at all.
            EXPECT_FALSE(QFileInfo::exists(LocalModel::folder(LocalModelVariant::accurate)));
        } else {
            const QDir folder(LocalModel::folder(LocalModelVariant::accurate));
            // Only the three allowed names are copied, and model.safetensors matches its source
            // byte for byte.
            EXPECT_EQ(folder.entryList(QDir::Files, QDir::Name),
                      (QStringList{QStringLiteral("config.json"), QStringLiteral("model.safetensors"), QStringLiteral("vocab.json")}));
            EXPECT_EQ(readFile(folder.filePath(QStringLiteral("model.safetensors"))),
                      readFile(source.filePath(QStringLiteral("model.safetensors"))));
        }
    }
}

// Importing over an installed variant keeps the old files intact until the new copy loads. A
// source at or inside the installed folder is refused.
TEST_F(ModelDownloadManagerTest, ImportKeepsTheInstalledModelUntilTheNewOneLoadsAndRefusesItsOwnFolder)
{
    const LocalModelVariant variant = LocalModelVariant::accurate;
    const QDir installed(LocalModel::folder(variant));
    const QByteArray oldWeights = randomBytes(500, 11);
    // Puts in place an old model with a marker plus a merges.txt that the new source lacks, so any
    // leftover from the old model is visible.
    const auto install = [&] {
        QDir(LocalModel::baseDirectory()).removeRecursively();
        writeFile(installed.filePath(QStringLiteral("config.json")), "{}");
        writeFile(installed.filePath(QStringLiteral("model.safetensors")), oldWeights);
        writeFile(installed.filePath(QStringLiteral("merges.txt")), "old");
        writeFile(LocalModel::completionMarker(variant), {});
    };
    // Checks that the marker, the old weights and merges.txt are all untouched.
    const auto expectOldModel = [&] {
        EXPECT_TRUE(LocalModel::isInstalled(variant));
        EXPECT_EQ(readFile(installed.filePath(QStringLiteral("model.safetensors"))), oldWeights);
        EXPECT_EQ(readFile(installed.filePath(QStringLiteral("merges.txt"))), QByteArray("old"));
    };
    // Runs one import and waits for its answer; the return value is that answer.
    const auto import = [&](const QString& folder) {
        std::optional<std::optional<QString>> outcome;
        importCheckpoint(variant, folder, *m_verifier, [&](const std::optional<QString>& e) { outcome = e; });
        EXPECT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
        // A callback that never fires becomes a mismatched string rather than a throw from
        // value().
        return outcome.value_or(QStringLiteral("no answer"));
    };
    QTemporaryDir source;
    const QByteArray newWeights = randomBytes(700, 12);
    writeFile(source.filePath(QStringLiteral("config.json")), "{\"d_model\":1}");
    writeFile(source.filePath(QStringLiteral("model.safetensors")), newWeights);

    // A copy that does not load leaves the installed model as it was, and while it is being
    // checked the installed model is whole.
    install();
    // The verifier fails, so this import must be rolled back.
    m_verifier->error = QStringLiteral("model.safetensors is truncated");
    // Runs during verification, so the old model is checked while the new copy is being loaded.
    m_verifier->during = [&] { expectOldModel(); };
    EXPECT_EQ(import(source.path()), QStringLiteral("The model in the folder would not load: model.safetensors is truncated"));
    expectOldModel();
    // Hidden entries are listed too: after the failed import the base directory holds nothing but
    // the variant's own folder.
    EXPECT_EQ(QDir(LocalModel::baseDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{LocalModelVariants::folderName(variant)});

    // The installed folder itself, or a folder inside it, is not a source.
    m_verifier->error.reset();
    // An inner folder with a config.json, so it would pass as a checkpoint source if it were not
    // refused.
    writeFile(installed.filePath(QStringLiteral("inner/config.json")), "{}");
    // The folder itself, a subfolder, and the folder written with a trailing "/." are all refused.
    for (const QString& folder : {installed.path(), installed.filePath(QStringLiteral("inner")), installed.path() + QStringLiteral("/.")}) {
        SCOPED_TRACE(folder.toStdString());
        // The message shows the folder as given, converted to native separators.
        EXPECT_EQ(import(folder), QDir::toNativeSeparators(folder) + QStringLiteral(" is where Whisper large-v3 is installed; import from a copy kept elsewhere."));
        expectOldModel();
    }

    // A copy that loads replaces the installed model whole: nothing of the old one stays.
    m_verifier->calls.clear();
    // With the verifier succeeding, the import answers nullopt and the verifier is called once,
    // for this variant.
    EXPECT_EQ(import(source.path()), std::nullopt);
    EXPECT_TRUE(LocalModel::isInstalled(variant));
    EXPECT_EQ(m_verifier->calls, QList<LocalModelVariant>{variant});
    EXPECT_EQ(readFile(installed.filePath(QStringLiteral("model.safetensors"))), newWeights);
    // Only the new files remain; the old merges.txt is gone.
    EXPECT_EQ(installed.entryList(QDir::Files, QDir::Name), (QStringList{QStringLiteral("config.json"), QStringLiteral("model.safetensors")}));
    EXPECT_EQ(QDir(LocalModel::baseDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{LocalModelVariants::folderName(variant)});
}

// importFolder runs through the manager's states and progress signals. It ignores other actions
// while copying, and a copy that fails to load leaves the installed model in place.
TEST_F(ModelDownloadManagerTest, ImportFromAFolderShowsTheCopyAsInstallingAndEndsReadyOrFailed)
{
    QTemporaryDir source;
    // Larger than one copied piece, so the copy reports more than once per file.
    const QByteArray weights = randomBytes(9 * 1024 * 1024, 21);
    // "{}" is 2 bytes, so the total is 2 + 9437184 = 9437186.
    writeFile(source.filePath(QStringLiteral("config.json")), "{}");
    writeFile(source.filePath(QStringLiteral("model.safetensors")), weights);
    // The import's total is the sum of the source files' sizes on disk.
    const qint64 total = 2 + weights.size();
    QStringList copied;
    // Records each non-empty current file name, giving the order in which files were copied.
    QObject::connect(&manager(), &ModelDownloadManager::currentFileChanged, [&] {
        if (!manager().currentFile().isEmpty())
            copied.append(manager().currentFile());
    });

    manager().importFolder(source.path());
    EXPECT_EQ(manager().state(), State::installing);
    EXPECT_TRUE(manager().isBusy());
    // Nothing interrupts an import: no cancel, no download, no second import.
    manager().cancel();
    manager().start();
    manager().importFolder(source.path());
    ASSERT_TRUE(waitForState(State::ready)) << manager().failureMessage().toStdString();
    // No listing or downloading steps occur: an import goes straight from installing to ready.
    EXPECT_EQ(m_states, (QList<State>{State::installing, State::ready}));
    EXPECT_EQ(copied, (QStringList{QStringLiteral("config.json"), QStringLiteral("model.safetensors")}));
    EXPECT_TRUE(m_totals.contains(total));
    // More than three progress values for two files, because the 9 MiB file reports progress more
    // than once.
    EXPECT_GT(m_progress.size(), 3);
    EXPECT_TRUE(std::is_sorted(m_progress.begin(), m_progress.end()));
    EXPECT_EQ(manager().completedBytes(), total);
    EXPECT_EQ(manager().totalBytes(), total);
    EXPECT_EQ(manager().currentFile(), QString());
    EXPECT_EQ(readFile(stored("model.safetensors")), weights);
    EXPECT_TRUE(m_hub.fileRequests().isEmpty());
    // The verifier is called once, for turbo, the manager's current variant; no file is fetched
    // from the hub.
    EXPECT_EQ(m_verifier->calls, QList<LocalModelVariant>{LocalModelVariant::turbo});

    // A copy that does not load fails with the loader's words; the installed model stays.
    writeFile(source.filePath(QStringLiteral("model.safetensors")), randomBytes(1000, 22));
    // A replacement source with new weights, paired with a failing load.
    m_verifier->error = QStringLiteral("model.safetensors is truncated");
    m_states.clear();
    manager().importFolder(source.path());
    ASSERT_TRUE(waitForState(State::failed));
    EXPECT_EQ(manager().failureMessage(), QStringLiteral("The model in the folder would not load: model.safetensors is truncated"));
    EXPECT_EQ(m_states, (QList<State>{State::installing, State::failed}));
    EXPECT_FALSE(manager().isBusy());
    EXPECT_TRUE(LocalModel::isInstalled(LocalModelVariant::turbo));
    EXPECT_EQ(readFile(stored("model.safetensors")), weights);
    // Selecting turbo again re-reads the disk and shows the kept model as ready.
    manager().setVariant(LocalModelVariant::turbo);
    EXPECT_EQ(manager().state(), State::ready);
}

// While every worker of the global pool is blocked, the import makes no progress on the event loop
// thread. The copy and verification only happen once a worker is free.
TEST_F(ModelDownloadManagerTest, ImportCopiesOffTheEventLoopThread)
{
    QTemporaryDir source;
    writeFile(source.filePath(QStringLiteral("config.json")), "{}");
    writeFile(source.filePath(QStringLiteral("model.safetensors")), randomBytes(5000, 31));
    // Every worker busy: a copy made on this thread would be done, and verified, regardless.
    QThreadPool& pool = *QThreadPool::globalInstance();
    // One blocking task per worker, so the pool cannot start the copy.
    const int workers = pool.maxThreadCount();
    QSemaphore started;
    QSemaphore release;
    // Each task signals that it is running, then waits on release.
    for (int i = 0; i < workers; ++i) {
        pool.start([&] {
            started.release();
            release.acquire();
        });
    }
    // Blocks until every worker is running a blocking task.
    started.acquire(workers);

    manager().importFolder(source.path());
    // A few turns of the event loop give a copy on this thread the chance to run and finish.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(manager().state(), State::installing);
    EXPECT_TRUE(m_verifier->calls.isEmpty());
    // The copy has not begun: no verification and no variant folder.
    EXPECT_FALSE(QFileInfo::exists(LocalModel::folder(LocalModelVariant::turbo)));

    // Freeing the workers lets the copy run and finish normally.
    release.release(workers);
    ASSERT_TRUE(waitForState(State::ready)) << manager().failureMessage().toStdString();
}

// Bad bodies and redirects from the hub never produce a file at its final name. Only a correct
// prefix of a file is kept as a partial, and the next start fetches or resumes the file
// accordingly.
TEST_F(ModelDownloadManagerTest, FilesTheHubGetsWrongAreNeverPlacedAndAreFetchedAgain)
{
    HttpTestServer elsewhere;
    const QString elsewhereFile = elsewhere.url().toString() + QStringLiteral("/model.safetensors");
    // Builds a shaper that turns the answer into a 302 with the given Location header.
    const auto redirect = [](const QString& location) {
        return [location](HttpTestServer::Response& r) { r = {302, {}, {{"Location", location.toUtf8()}}}; };
    };
    struct Case {
        const char* name;
        std::function<void(HttpTestServer::Response&)> shape;
        QString message;
        qint64 keptPartial; // bytes the next start continues from
    };
    // keptPartial is 70000 where the received bytes are a true prefix, and 0 where the body ran
    // past 200000 bytes, failed the checksum or was never fetched. An empty message means the
    // transport's text.
    const Case cases[] = {
        {"longer than listed", [](HttpTestServer::Response& r) { r.body += randomBytes(300000, 9); },
         QStringLiteral("Could not download model.safetensors: the hub sent more than its listed 200000 bytes."), 0},
        {"cut short without an error", [](HttpTestServer::Response& r) { r.body.truncate(70000); },
         QStringLiteral("The download of model.safetensors ended after 70000 of its 200000 bytes."), 70000},
        {"chunked and cut within a chunk's size", [](HttpTestServer::Response& r) { r.raw = chunkedHead + chunk(r.body.left(70000)) + "1"; },
         TransportError::of(TransportError::Kind::networkConnectionLost).description, 70000},
        {"right size, wrong bytes", [](HttpTestServer::Response& r) { r.body[150000] = char(r.body[150000] ^ 1); },
         QStringLiteral("model.safetensors did not match the hub's checksum and was deleted; it is downloaded again on the next try."), 0},
        {"redirected to plain HTTP elsewhere", redirect(elsewhereFile),
         QStringLiteral("Could not download model.safetensors: the hub sent it on to %1, which is not a secure address.").arg(elsewhereFile), 0},
        {"redirected to another scheme", redirect(QStringLiteral("file:///etc/passwd")), QString(), 0},
        // A redirect that names no readable address is the answer it came as.
        {"redirected to an address that cannot be read", redirect(QStringLiteral("http://[::1")),
         QStringLiteral("Could not download model.safetensors from Hugging Face (HTTP 302)."), 0},
        {"redirected nowhere", redirect(QString()), QStringLiteral("Could not download model.safetensors from Hugging Face (HTTP 302)."), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Marks where this case's requests begin in the hub's cumulative log.
        const int before = m_hub.fileRequests().size();
        failModelFileOnce(c.shape, c.message);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_FALSE(QFileInfo::exists(stored("model.safetensors")));
        const QString partial = ModelDownloadManager::partialPath(stored("model.safetensors"));
        // A missing partial reports size 0, so the cases that keep nothing pass.
        EXPECT_EQ(QFileInfo(partial).size(), c.keptPartial);
        EXPECT_EQ(readFile(partial), m_hub.bytes(QStringLiteral("model.safetensors")).left(int(c.keptPartial)));
        // Progress counts what is kept, and never more than the listed sizes.
        EXPECT_EQ(manager().completedBytes(), 300 + c.keptPartial);
        // Even when the hub sent more than 200000 bytes, progress never rose above 300 + 200000.
        EXPECT_LE(*std::max_element(m_progress.begin(), m_progress.end()), 300 + 200000);
        EXPECT_TRUE(m_verifier->calls.isEmpty());

        manager().start();
        ASSERT_TRUE(waitForState(State::ready)) << manager().failureMessage().toStdString();
        // For example "bytes=70000-" for a kept partial; an empty range for a fresh fetch.
        const QByteArray range = c.keptPartial ? "bytes=" + QByteArray::number(c.keptPartial) + '-' : QByteArray();
        EXPECT_EQ(m_hub.fileRequests().mid(before),
                  (Requests{get("config.json"), get("model.safetensors"), get("model.safetensors", range), get("vocab.json")}));
        for (const char* name : {"config.json", "model.safetensors", "vocab.json"})
            expectStored(name);
        m_verifier->calls.clear();
    }
    // None of the redirects led to a request on the other server.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

// A 307 whose Location points back into the hub is followed, and the file stores correctly.
TEST_F(ModelDownloadManagerTest, RedirectWithinTheHubIsFollowed)
{
    m_hub.once(QStringLiteral("model.safetensors"), [](HttpTestServer::Response& r) {
        // FakeHub::resolvePrefix plus the file name gives an address the hub itself serves.
        r = {307, {}, {{"Location", FakeHub::resolvePrefix + "model.safetensors"}}};
    });
    manager().start();
    ASSERT_TRUE(waitForState(State::ready)) << manager().failureMessage().toStdString();
    // The redirect adds a second model.safetensors request, with no Range header.
    EXPECT_EQ(m_hub.fileRequests(),
              (Requests{get("config.json"), get("model.safetensors"), get("model.safetensors"), get("vocab.json")}));
    expectStored("model.safetensors");
}

// A file with no listed size has only its framing to show it is whole. A reset cuts it mid-body,
// so the file must not be kept.
TEST_F(ModelDownloadManagerTest, AFileListedWithoutASizeCutByAResetIsNeverKept)
{
    const QByteArray merges = randomBytes(633, 7);
    // 633 bytes, listed without a size.
    m_hub.add({QStringLiteral("merges.txt"), QStringLiteral("file"), merges, false});
    // Framed by the connection's end, which a reset is not.
    m_hub.once(QStringLiteral("merges.txt"), [](HttpTestServer::Response& r) {
        // An HTTP/1.0 head with no length or chunking, followed by 316 of the 633 bytes.
        r.raw = "HTTP/1.0 200 OK\r\n\r\n" + r.body.left(316);
        r.reset = true;
    });
    manager().start();
    ASSERT_TRUE(waitForState(State::failed));
    // The reset surfaces as a lost connection, and nothing is stored under the file's name.
    EXPECT_EQ(manager().failureMessage(), TransportError::of(TransportError::Kind::networkConnectionLost).description);
    EXPECT_FALSE(QFileInfo::exists(stored("merges.txt")));
    // A second start fetches the whole file.
    manager().start();
    ASSERT_TRUE(waitForState(State::ready)) << manager().failureMessage().toStdString();
    EXPECT_EQ(readFile(stored("merges.txt")), merges);
}

// A file with no listed size is capped at 64 MiB (67108864 bytes). One byte more fails, discards
// the partial and leaves the sized files counted.
TEST_F(ModelDownloadManagerTest, AFileListedWithoutASizeStopsAtTheLimitForSmallFiles)
{
    m_hub.add({QStringLiteral("merges.txt"), QStringLiteral("file"), randomBytes(500, 7), false});
    // 64 * 1024 * 1024 + 1 = 67108865 bytes, one byte past the cap.
    m_hub.once(QStringLiteral("merges.txt"), [](HttpTestServer::Response& r) { r.body = QByteArray(64 * 1024 * 1024 + 1, 'm'); });
    manager().start();
    ASSERT_TRUE(waitForState(State::failed));
    EXPECT_EQ(manager().failureMessage(),
              QStringLiteral("Could not download merges.txt: the hub sent more than 67108864 bytes for a file it lists no size for."));
    // Neither a partial file nor a final file remains.
    EXPECT_FALSE(QFileInfo::exists(ModelDownloadManager::partialPath(stored("merges.txt"))));
    EXPECT_FALSE(QFileInfo::exists(stored("merges.txt")));
    // Progress stays at the 207300 bytes of the three sized files; the capped file adds nothing.
    EXPECT_EQ(manager().completedBytes(), checkpointSize());

    manager().start();
    ASSERT_TRUE(waitForState(State::ready)) << manager().failureMessage().toStdString();
    expectStored("merges.txt");
}

// Each cut leaves the body in a different unfinished place: just a size line, a chunk without a
// terminator, a partial size line, two chunks with no last chunk, and a last chunk without its
// closing CRLF.
TEST_F(ModelDownloadManagerTest, AChunkedFileCutShortIsNeverPlaced)
{
    // Without a listed size only the framing tells a whole file from a cut one.
    m_hub.add({QStringLiteral("merges.txt"), QStringLiteral("file"), randomBytes(500, 7), false});
    const QByteArray whole = m_hub.bytes(QStringLiteral("merges.txt"));
    // Every cut must fail as a lost connection and place no merges.txt.
    const QByteArray cuts[] = {
        chunkedHead + "1",
        chunkedHead + chunk(whole.left(200)),
        chunkedHead + chunk(whole.left(200)) + "1",
        chunkedHead + chunk(whole.left(200)) + chunk(whole.mid(200)),
        chunkedHead + chunk(whole.left(200)) + chunk(whole.mid(200)) + "0\r\n",
    };
    for (const QByteArray& cut : cuts) {
        // Labels each case by up to 12 bytes that follow the head.
        SCOPED_TRACE(cut.mid(chunkedHead.size(), 12).toStdString());
        QDir(LocalModel::baseDirectory()).removeRecursively();
        // Clears the disk and the manager so each cut is judged from a fresh start.
        m_manager.reset();
        m_hub.once(QStringLiteral("merges.txt"), [cut](HttpTestServer::Response& r) { r.raw = cut; });
        manager().start();
        // Waits for the run to end, whatever its result, and then requires that it failed.
        ASSERT_TRUE(test::waitUntil([&] { return !manager().isBusy(); }));
        EXPECT_EQ(manager().state(), State::failed);
        EXPECT_EQ(manager().failureMessage(), TransportError::of(TransportError::Kind::networkConnectionLost).description);
        EXPECT_FALSE(QFileInfo::exists(stored("merges.txt")));
    }
    // The hub's normal answer afterwards stores the whole file.
    manager().start();
    ASSERT_TRUE(waitForState(State::ready)) << manager().failureMessage().toStdString();
    expectStored("merges.txt");
}

// An endless chunked stream is stopped once it passes the listed 200000 bytes, and its partial is
// removed.
TEST_F(ModelDownloadManagerTest, AnEndlessChunkedFileStopsAtItsListedSize)
{
    // Each streamed unit carries one chunk of 64 KiB.
    const QByteArray block(64 * 1024, 'x');
    m_hub.once(QStringLiteral("model.safetensors"), [&](HttpTestServer::Response& r) {
        r.raw = chunkedHead;
        // The hub repeats the unit without end after the head, so nothing in the framing ever ends
        // the body.
        r.streamUnit = chunk(block);
    });
    manager().start();
    ASSERT_TRUE(waitForState(State::failed));
    // Stopping at the listed size gives the same message as a plain body that is too long.
    EXPECT_EQ(manager().failureMessage(), QStringLiteral("Could not download model.safetensors: the hub sent more than its listed 200000 bytes."));
    EXPECT_FALSE(QFileInfo::exists(ModelDownloadManager::partialPath(stored("model.safetensors"))));
    // The server wrote no more than the connection can hold on top of what was taken.
    HttpTestServer& server = m_hub.server();
    // The connection that carried the streamed file.
    const int connection = server.requests().last().connection;
    // The bound is 200000 + 16777216 = 16977216 bytes sent on that connection.
    EXPECT_LT(server.bytesSent(connection), 200000 + 16 * 1024 * 1024);
}

} // namespace
} // namespace velnora
