/*
 * Exercises AudioRecorder against a real test sound server and against a scripted capture engine.
 * The fixture starts a PulseServer and gives the recorder a temporary folder. recordFor makes
 * simple timed takes. recordSource records the test recording as it plays through the server, then
 * places two windows of the take in an independent sox conversion to show the take is the source
 * with nothing lost or repeated. Other tests cover who owns a file after stop, listening before
 * start, busy cores, one server connection reused across takes, very short takes, a server killed
 * mid-take, leftover files, threads or descriptors, and failed starts. Tests drive the recorder as
 * listen or start, then stop or discardPending.
 */
#include "AudioMatch.h"
#include "PulseServer.h"
#include "support/WaitUntil.h"

#include "common/FlacReader.h"
#include "core/audio/AudioRecorder.h"
#include "core/audio/Microphone.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace velnora;
using namespace velnora::test;

namespace {

// QDir::System is needed so entries that do not resolve to ordinary files, such as descriptor
// links to sockets or pipes, are still counted.
std::size_t entries(const char* procFolder)
{
    return QDir(QString::fromLatin1(procFolder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
}

} // namespace

namespace {

class AudioRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Asserting in SetUp stops the test before its body when the server failed to start or the
        // folder is missing.
        ASSERT_TRUE(m_server.error().isEmpty()) << m_server.error().toStdString();
        ASSERT_TRUE(m_dir.isValid());
        m_recorder.setDirectory(m_dir.path());
    }

    // Starts, sleeps, stops; a failure at either step records a non-fatal failure and returns an
    // empty path.
    QString recordFor(unsigned long milliseconds)
    {
        if (auto failure = m_recorder.start()) {
            ADD_FAILURE() << failure->description.toStdString();
            return {};
        }
        QThread::msleep(milliseconds);
        auto result = m_recorder.stop();
        if (!std::holds_alternative<QString>(result)) {
            ADD_FAILURE() << std::get<RecorderFailure>(result).description.toStdString();
            return {};
        }
        return std::get<QString>(result);
    }
    // Files only: the finished takes plus any pending one.
    QStringList takes() const { return QDir(m_dir.path()).entryList(QDir::Files); }

    // A take of about three seconds of the source playing, placed within the source.
    struct SourceTake {
        QString path;
        // Wall time in seconds from just before start() to just after stop(), compared with the
        // take's length.
        double elapsed = 0;
        std::unique_ptr<FlacContents> contents;
        Match early, later;
        // Where the late window must land in the reference if the take has no gap or repeat.
        std::size_t expectedLaterOffset = 0;

        // totalSamples at 16 kHz, so 48000 samples gives 3.0; 0 when the file could not be read.
        double seconds() const { return contents ? double(contents->totalSamples) / 16000 : 0; }
        bool matches() const
        {
            // Needs all four: a length within 0.2 s of the wall clock, both windows clearly the
            // source, and the late window exactly where the early one predicts.
            return contents && std::abs(seconds() - elapsed) <= 0.2 && early.correlation > 0.95 && later.correlation > 0.95
                && later.offset == expectedLaterOffset;
        }
    };
    SourceTake recordSource(const std::vector<std::int16_t>& reference)
    {
        SourceTake take;
        if (!m_server.play(PulseServer::jfkRecording())) {
            ADD_FAILURE() << "the source could not be played";
            return take;
        }
        // The clock starts before start(), so elapsed includes the start-up latency.
        QElapsedTimer clock;
        clock.start();
        if (auto failure = m_recorder.start()) {
            ADD_FAILURE() << failure->description.toStdString();
            return take;
        }
        EXPECT_TRUE(m_recorder.isRecording());
        EXPECT_EQ(m_recorder.input().format.sampleRate, 44100);
        EXPECT_EQ(m_recorder.input().format.channels, 2);
        EXPECT_EQ(m_recorder.input().name, QStringLiteral("feed.monitor"));
        // About 3 s, roughly 48000 samples once converted.
        QThread::msleep(3000);
        auto result = m_recorder.stop();
        take.elapsed = clock.nsecsElapsed() / 1e9;
        EXPECT_FALSE(m_recorder.isRecording());
        if (!std::holds_alternative<QString>(result)) {
            ADD_FAILURE() << std::get<RecorderFailure>(result).description.toStdString();
            return take;
        }
        take.path = std::get<QString>(result);
        take.contents = readFlac(take.path);
        constexpr std::size_t window = 4000;
        // Over 40000 samples (2.5 s) is required so the window at 12000 and the one 8000 before
        // the end both fit.
        if (!take.contents || take.contents->samples.size() <= 40000u)
            return take;
        // A 4000-sample (0.25 s) window taken 0.75 s into the take, searched over the first 3 s of
        // the reference.
        take.early = bestMatch(slice(take.contents->samples, 12000, window), reference, 0, 16000 * 3);
        const std::size_t late = take.contents->samples.size() - 8000;
        // Without gaps or repeats, distances in the take equal distances in the reference. A
        // 48000-sample take has late = 40000, so if the early window matched at 20000 the later
        // one belongs at 20000 + 40000 − 12000 = 48000.
        take.expectedLaterOffset = take.early.offset + late - 12000;
        // Searched only ±200 samples (12.5 ms) around the prediction, while matches() demands the
        // exact offset.
        take.later = bestMatch(slice(take.contents->samples, late, window), reference, take.expectedLaterOffset - 200,
                               take.expectedLaterOffset + 200);
        return take;
    }

    // Declared first, so the recorder is destroyed before the folder and the server.
    PulseServer m_server;
    QTemporaryDir m_dir;
    AudioRecorder m_recorder;
};

} // namespace

TEST_F(AudioRecorderTest, RecordsTheMicrophoneAsA16kMonoFlacOfTheSpokenAudio)
{
    const auto reference = referenceAt16k();
    // The sox conversion must exceed 160000 samples (10 s) for the windows to have room.
    ASSERT_GT(reference.size(), 16000u * 10) << "sox could not convert the source";
    SourceTake take = recordSource(reference);
    // One retry, taken only when the mismatch coincides with the test's player running dry.
    if (!take.matches() && m_server.feederUnderran()) {
        std::printf("[ RETRY    ] the test's player (pacat) ran dry during the take, so the source reached the "
                    "microphone with a gap in it; recording once more\n");
        take = recordSource(reference);
    }
    ASSERT_TRUE(take.contents) << "not a complete FLAC file";
    if (!take.matches() && m_server.feederUnderran())
        ADD_FAILURE() << "the test's player ran dry again: the machine is too busy for this test's feeder";

    // The name is "Velnora-" followed by an uppercase UUID and ".flac".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Velnora-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.flac$"))
                    .match(QFileInfo(take.path).fileName())
                    .hasMatch())
        << take.path.toStdString();
    EXPECT_EQ(QFileInfo(take.path).absolutePath(), m_dir.path());
    EXPECT_EQ(take.contents->sampleRate, 16000u);
    EXPECT_EQ(take.contents->channels, 1u);
    EXPECT_EQ(take.contents->bitsPerSample, 16u);
    // Capture starts with start() and ends with stop(), less at most one buffer in flight.
    EXPECT_NEAR(take.seconds(), take.elapsed, 0.2) << "recorded " << take.seconds() << " s in " << take.elapsed << " s";
    // An RMS above 300 on the 16-bit scale rules out a silent take.
    EXPECT_GT(rms(take.contents->samples), 300) << "the take is silent";
    // It is the source itself: a window near the start is found in the independently converted
    // source, and one near the end sits exactly as far after it, so no buffer was lost or repeated.
    // (Unrelated audio scores below 0.5.)
    EXPECT_GT(take.early.correlation, 0.95);
    EXPECT_GT(take.later.correlation, 0.95);
    EXPECT_EQ(take.later.offset, take.expectedLaterOffset);
}

TEST_F(AudioRecorderTest, TheFileBelongsToTheCallerOnceStopHandsItOut)
{
    // stop() before any start fails with notRecording.
    EXPECT_EQ(std::get<RecorderFailure>(m_recorder.stop()).error, RecorderError::notRecording);

    const QString first = recordFor(200);
    ASSERT_TRUE(QFile::exists(first));
    // A second stop after a successful one fails too, since that take was already handed out.
    const auto again = m_recorder.stop();
    ASSERT_TRUE(std::holds_alternative<RecorderFailure>(again));
    EXPECT_EQ(std::get<RecorderFailure>(again).error, RecorderError::notRecording);
    EXPECT_EQ(std::get<RecorderFailure>(again).description, QStringLiteral("No recording is in progress."));

    // A handed-out file is not the recorder's to remove; a pending one is.
    ASSERT_FALSE(m_recorder.start());
    const QStringList whileRecording = takes();
    // The pending take plus the first one.
    EXPECT_EQ(whileRecording.size(), 2);
    // A second start while recording reports no failure and makes no new file.
    ASSERT_FALSE(m_recorder.start());
    EXPECT_EQ(takes().size(), 2);
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_TRUE(m_recorder.isRecording());
    // Removes only the pending file; the handed-out one stays.
    m_recorder.discardPending();
    EXPECT_FALSE(m_recorder.isRecording());
    EXPECT_EQ(takes(), QStringList{QFileInfo(first).fileName()});
    EXPECT_EQ(std::get<RecorderFailure>(m_recorder.stop()).error, RecorderError::notRecording);
}

TEST_F(AudioRecorderTest, ATakeBeginsWithWhatTheMicrophoneHeardWhileListening)
{
    ASSERT_TRUE(m_server.play(PulseServer::jfkRecording()));
    // Heard while the hold delay ran, then the take proper: about one second in all.
    QElapsedTimer elapsed;
    elapsed.start();
    // listen() captures audio before start(), held in memory and not yet on disk.
    m_recorder.listen();
    QThread::msleep(500);
    EXPECT_TRUE(takes().isEmpty()) << "nothing reaches the disk before the take begins";
    ASSERT_FALSE(m_recorder.start());
    QThread::msleep(500);
    auto result = m_recorder.stop();
    const double held = double(elapsed.elapsed()) / 1000;
    ASSERT_TRUE(std::holds_alternative<QString>(result));
    const auto contents = readFlac(std::get<QString>(result));
    ASSERT_TRUE(contents);
    // The take spans the time since listen(), about 1 s, not just the 0.5 s since start().
    EXPECT_NEAR(double(contents->totalSamples) / 16000, held, 0.15);

    // A hold let go early: what was heard is dropped and no file is made.
    QFile::remove(std::get<QString>(result));
    m_recorder.listen();
    QThread::msleep(200);
    m_recorder.discardPending();
    EXPECT_TRUE(takes().isEmpty());
    EXPECT_FALSE(m_recorder.isRecording());
}

TEST_F(AudioRecorderTest, ShortTakesOnBusyCoresHoldTheAudioHeardSinceTheyBegan)
{
    ASSERT_TRUE(m_server.play(PulseServer::jfkRecording()));
    // Every core busy, as when the machine compiles: the first fragment comes late.
    std::atomic<bool> stop = false;
    std::vector<std::thread> load;
    // hardware_concurrency() may be 0, so at least two spinners run; volatile keeps the loop from
    // being optimised away.
    for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
        load.emplace_back([&stop] {
            volatile unsigned long spin = 0;
            while (!stop)
                spin = spin + 1;
        });
    for (int take = 0; take < 8; ++take) {
        SCOPED_TRACE(take);
        QElapsedTimer elapsed;
        const QString path = [&] {
            // The clock starts right before recordFor, so held measures only that take.
            elapsed.start();
            return recordFor(600);
        }();
        const double held = double(elapsed.elapsed()) / 1000;
        const auto contents = readFlac(path);
        ASSERT_TRUE(contents);
        // A 600 ms take must hold at least 0.55 s (8800 samples) even when the first fragment
        // arrives late; held is printed only to help diagnose a failure.
        EXPECT_GE(double(contents->totalSamples) / 16000, 0.55) << "held " << held << " s";
        QFile::remove(path);
    }
    stop = true;
    for (std::thread& thread : load)
        thread.join();
}

TEST_F(AudioRecorderTest, ConnectsToTheServerOnceAheadOfItsFirstTake)
{
    // Each exchange with the server can take tens of milliseconds on a busy machine, and nothing
    // is heard until the take's stream exists: a take must not wait for a connection to be made.
    // Every client but the pactl asking.
    const auto ours = [&] {
        QStringList clients = m_server.clients();
        // Clients named pactl are the server's own listing query, not the recorder.
        clients.removeIf([](const QString& client) { return client.endsWith(QLatin1String("\tpactl")); });
        return clients;
    };
    // Exactly one connection exists already, before any take has been started.
    ASSERT_TRUE(waitUntil([&] { return ours().size() == 1; })) << "no connection before the first take";
    const QStringList connected = ours();
    for (int take = 0; take < 3; ++take) {
        const QString path = recordFor(50);
        EXPECT_TRUE(readFlac(path));
        QFile::remove(path);
        // The same client list after each take means no take opened a new connection.
        EXPECT_EQ(ours(), connected) << "take " << take;
    }
}

TEST_F(AudioRecorderTest, AVeryShortTakeIsStillAValidFile)
{
    // 0 ms stops right after start and must still produce a readable file.
    for (const unsigned long milliseconds : {0ul, 30ul, 150ul}) {
        SCOPED_TRACE(milliseconds);
        const QString path = recordFor(milliseconds);
        const auto contents = readFlac(path);
        ASSERT_TRUE(contents);
        EXPECT_EQ(contents->sampleRate, 16000u);
        EXPECT_LE(double(contents->totalSamples) / 16000, milliseconds / 1000.0 + 0.2);
        // recordedAudio() must equal the file's length in whole milliseconds: 2400 samples gives
        // 2400 × 1000 / 16000 = 150.
        EXPECT_EQ(m_recorder.recordedAudio().count(), qint64(contents->totalSamples * 1000 / 16000));
        QFile::remove(path);
    }
}

TEST_F(AudioRecorderTest, TheServerVanishingMidTakeStillGivesTheFileCapturedSoFar)
{
    ASSERT_TRUE(m_server.play(PulseServer::jfkRecording()));
    ASSERT_FALSE(m_recorder.start());
    QThread::msleep(1500);
    // The server dies 1.5 s into the take; stop() 0.3 s later must still hand out a path.
    m_server.kill();
    QThread::msleep(300);
    const auto result = m_recorder.stop();
    ASSERT_TRUE(std::holds_alternative<QString>(result));
    const auto contents = readFlac(std::get<QString>(result));
    ASSERT_TRUE(contents);
    // About 1.5 s: the take holds what was captured before the kill.
    EXPECT_NEAR(double(contents->totalSamples) / 16000, 1.5, 0.3);
    EXPECT_EQ(m_recorder.recordedAudio().count(), qint64(contents->totalSamples * 1000 / 16000));
    EXPECT_GT(rms(contents->samples), 300);
}

TEST_F(AudioRecorderTest, ManyTakesLeaveNoFileThreadOrDescriptorBehind)
{
    // The first take loads what a process keeps for good (libraries, shared memory set-up).
    QFile::remove(recordFor(0));
    const std::size_t threads = entries("/proc/self/task");
    const std::size_t descriptors = entries("/proc/self/fd");
    // 200 takes alternate: even ones are stopped and their files removed, odd ones discarded.
    for (int i = 0; i < 200; ++i) {
        ASSERT_FALSE(m_recorder.start()) << i;
        if (i % 2) {
            m_recorder.discardPending();
        } else {
            const auto result = m_recorder.stop();
            ASSERT_TRUE(std::holds_alternative<QString>(result)) << i;
            QFile::remove(std::get<QString>(result));
        }
    }
    EXPECT_EQ(takes(), QStringList());
    EXPECT_EQ(entries("/proc/self/task"), threads);
    EXPECT_EQ(entries("/proc/self/fd"), descriptors);
}

TEST_F(AudioRecorderTest, TakesGoToTheSystemsTemporaryFolderByDefault)
{
    // A fresh recorder with no setDirectory call.
    AudioRecorder recorder;
    ASSERT_FALSE(recorder.start());
    const QString path = std::get<QString>(recorder.stop());
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(QDir::tempPath()).absolutePath());
    EXPECT_TRUE(readFlac(path));
    EXPECT_TRUE(QFile::remove(path));
}

TEST(AudioRecorderWithoutMicrophone, StartFailsWithNoMicrophoneAndLeavesNothingBehind)
{
    // absent runs no server; noDevices runs one with no devices.
    for (const auto setup : {PulseServer::Setup::absent, PulseServer::Setup::noDevices}) {
        SCOPED_TRACE(int(setup));
        PulseServer server(setup);
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        QTemporaryDir dir;
        // Counts are taken after the server starts, so only the recorder's own threads and
        // descriptors are measured.
        const std::size_t threads = entries("/proc/self/task");
        const std::size_t descriptors = entries("/proc/self/fd");
        AudioRecorder recorder;
        recorder.setDirectory(dir.path());

        const auto failure = recorder.start();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->error, RecorderError::noInput);
        EXPECT_EQ(failure->description, QStringLiteral("No microphone was found."));
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
        EXPECT_EQ(entries("/proc/self/task"), threads);
        EXPECT_EQ(entries("/proc/self/fd"), descriptors);
        EXPECT_EQ(std::get<RecorderFailure>(recorder.stop()).error, RecorderError::notRecording);
    }
}

namespace {

// Stands in for the sound server where a real one cannot misbehave on demand.
class ScriptedCapture final : public AudioCapture {
public:
    // *alive is true while this object exists, letting a test see whether the recorder still holds
    // it.
    ScriptedCapture(AudioFormat format, std::optional<QString> startError, bool* alive)
        : m_format(format), m_startError(std::move(startError)), m_alive(alive)
    {
        *m_alive = true;
    }
    ~ScriptedCapture() override { *m_alive = false; }
    // Any name yields the scripted format under the name "scripted".
    InputSource findInput(const QString&) override { return {m_format, QStringLiteral("scripted")}; }
    // The tap is stored but never called, so no audio ever arrives.
    void installTap(std::size_t, Tap tap) override { m_tap = std::move(tap); }
    std::optional<QString> start() override { return m_startError; }
    void stop() override { m_tap = nullptr; }

private:
    AudioFormat m_format;
    std::optional<QString> m_startError;
    bool* m_alive;
    Tap m_tap;
};

} // namespace

TEST(AudioRecorderFailures, AFailedStartKeepsNoEngineAndNoFile)
{
    struct Case {
        const char* name;
        AudioFormat format;
        std::optional<QString> startError;
        std::optional<RecorderError> error;
        QString description;
    };
    // Zero rate or zero channels means no input; an infinite rate makes converter set-up fail; a
    // capture start error is passed through as the description with no RecorderError value.
    const Case cases[] = {
        {"zero rate", {0, 2}, std::nullopt, RecorderError::noInput, QStringLiteral("No microphone was found.")},
        {"no channels", {48000, 0}, std::nullopt, RecorderError::noInput, QStringLiteral("No microphone was found.")},
        {"no converter", {INFINITY, 2}, std::nullopt, RecorderError::converterUnavailable,
         QStringLiteral("Could not prepare the audio converter.")},
        {"capture refuses", {48000, 2}, QStringLiteral("Access denied"), std::nullopt, QStringLiteral("Access denied")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        bool alive = false;
        // The recorder builds its capture through this factory; alive tracks whether that capture
        // still exists.
        AudioRecorder recorder([&] { return std::make_unique<ScriptedCapture>(c.format, c.startError, &alive); });
        recorder.setDirectory(dir.path());
        const auto failure = recorder.start();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->error, c.error);
        EXPECT_EQ(failure->description, c.description);
        EXPECT_FALSE(recorder.isRecording());
        // The capture was destroyed once start failed.
        EXPECT_FALSE(alive);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }
}

TEST(AudioRecorderFailures, AFileThatCannotBeCreatedIsReportedWithTheSystemsReason)
{
    bool alive = false;
    AudioRecorder recorder([&] { return std::make_unique<ScriptedCapture>(AudioFormat{48000, 1}, std::nullopt, &alive); });
    // A folder that does not exist, so creating the take file fails.
    recorder.setDirectory(QStringLiteral("/nonexistent-velnora-folder"));
    const auto failure = recorder.start();
    ASSERT_TRUE(failure);
    // No RecorderError value: the failure carries the system's reason in its description instead.
    EXPECT_FALSE(failure->error);
    EXPECT_TRUE(failure->description.contains(QStringLiteral("No such file or directory"))) << failure->description.toStdString();
    EXPECT_FALSE(alive);
}

TEST(MicrophoneAccess, FollowsWhatTheServerAllows)
{
    // Only a server with a microphone gives authorized; no devices or no server give unavailable.
    const std::pair<PulseServer::Setup, MicrophoneAccess> cases[] = {
        {PulseServer::Setup::microphone, MicrophoneAccess::authorized},
        {PulseServer::Setup::noDevices, MicrophoneAccess::unavailable},
        {PulseServer::Setup::absent, MicrophoneAccess::unavailable},
    };
    for (const auto& [setup, access] : cases) {
        PulseServer server(setup);
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        EXPECT_EQ(microphoneAccess(), access) << int(setup);
    }
}
