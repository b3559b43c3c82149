/*
 * Runs AudioRecorder, MicrophoneChoice and LevelMeter against a private PulseAudio server that has
 * two remapped sources, desk and headset, each fed from its own null sink. Tests play known speech
 * into chosen sources and cross-correlate the recorded take against reference samples. They also
 * unplug, replug and mute sources through pactl and check the recorder's fallback, notices and
 * errors. Source lists and hints arrive asynchronously from the server, so they are polled with
 * waitUntil, while hint timing runs on a ManualClock.
 */
#include "AudioMatch.h"
#include "PulseServer.h"
#include "support/ManualClock.h"
#include "support/WaitUntil.h"

#include "common/FlacReader.h"
#include "core/audio/AudioRecorder.h"
#include "core/audio/LevelMeter.h"
#include "core/audio/MicrophoneChoice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace velnora;
using namespace velnora::test;

namespace {

// Text takeInputNotice is expected to give on the first take after the chosen source goes missing.
const QString fallbackNotice =
    QStringLiteral("Your chosen microphone is not connected, so this take records from the system default.");

// A sound server with the test's own default source and two microphones, a desk one and a headset.
class ChosenMicrophoneTest : public ::testing::Test {
protected:
    // A failed ASSERT here stops the test before its body runs, so no test runs without both
    // microphones.
    void SetUp() override
    {
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        ASSERT_TRUE(server.addDeskAndHeadset());
        ASSERT_TRUE(dir.isValid());
        recorder.setDirectory(dir.path());
    }

    // A whole take of about `duration`, its file read and removed.
    std::unique_ptr<FlacContents> take(std::chrono::milliseconds duration)
    {
        // start returns a failure only when the take cannot begin; an empty result means recording
        // is under way.
        if (auto failure = recorder.start()) {
            ADD_FAILURE() << failure->description.toStdString();
            return {};
        }
        // Real time must pass while the server delivers audio into the take.
        QThread::msleep(duration.count());
        const auto result = recorder.stop();
        // stop yields either the path of the written file or a RecorderFailure.
        if (!std::holds_alternative<QString>(result)) {
            ADD_FAILURE() << std::get<RecorderFailure>(result).description.toStdString();
            return {};
        }
        auto contents = readFlac(std::get<QString>(result));
        // The file is removed after reading, so files() stays empty for tests that check nothing
        // else is kept.
        QFile::remove(std::get<QString>(result));
        return contents;
    }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files); }
    QStringList microphoneNames(const MicrophoneChoice& choice) const
    {
        QStringList names;
        for (const SoundSource& source : choice.sources().microphones())
            names << source.name;
        return names;
    }

    // Declared first, so its constructor clears the stored settings before the server, directory
    // and recorder members are constructed.
    struct EmptyPreferences {
        EmptyPreferences() { QSettings(QStringLiteral("Velnora"), QStringLiteral("Velnora")).clear(); }
    } emptyPreferences;
    // Constructed before recorder, so the PULSE_* variables point at this server when recorder is
    // built, and destroyed after it.
    PulseServer server;
    QTemporaryDir dir;
    AudioRecorder recorder;
};

TEST_F(ChosenMicrophoneTest, ATakeRecordsFromTheChosenMicrophone)
{
    // Two different recordings at once: the speech into the desk microphone, the same speech
    // backwards into the headset.
    const auto forwards = referenceAt16k();
    // The same reference speech reversed, matching what the headset's feed plays through sox's
    // reverse effect.
    const auto backwards = referenceAt16k({QStringLiteral("reverse")});
    // More than ten seconds at 16 kHz, long enough for both takes to fall inside the recording.
    ASSERT_GT(forwards.size(), 16000u * 10);
    ASSERT_EQ(backwards.size(), forwards.size());
    // How far each recording has got is timed from when it was playing.
    QElapsedTimer deskPlaying, headsetPlaying;
    ASSERT_TRUE(server.playInto(QStringLiteral("desk"), PulseServer::jfkRecording()));
    deskPlaying.start();
    ASSERT_TRUE(server.playInto(QStringLiteral("headset"), PulseServer::jfkRecording(), {QStringLiteral("reverse")}));
    headsetPlaying.start();

    struct Case {
        QString chosen;
        const QElapsedTimer& playing;
        const std::vector<std::int16_t>& own;
        const std::vector<std::int16_t>& other;
    };
    const Case cases[] = {{QStringLiteral("desk"), deskPlaying, forwards, backwards},
                          {QStringLiteral("headset"), headsetPlaying, backwards, forwards}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        recorder.setInputDevice(c.chosen);
        // Milliseconds since the feed started, times 16, gives the sample position at 16 kHz. For
        // example, 2000 ms gives 32000.
        const auto at = std::size_t(c.playing.elapsed() * 16);
        const auto contents = take(1500ms);
        ASSERT_TRUE(contents);
        EXPECT_EQ(recorder.input().name, c.chosen);
        EXPECT_FALSE(recorder.input().fellBack);
        EXPECT_FALSE(recorder.takeInputNotice());
        ASSERT_GT(contents->samples.size(), 16000u);
        // Half a second in, the take is found in its own recording about where that recording had
        // got to by then (a busy machine starts the take late, never early), and nowhere in the
        // other. (Unrelated audio scores below 0.5.)
        const auto window = slice(contents->samples, 8000, 4000);
        // The search starts one second before the expected spot, clamped at 0 so that an unsigned
        // wrap cannot occur. It ends two seconds after. For example, at=32000 searches samples
        // 24000 to 72000.
        const std::size_t first = at + 8000 > 16000 ? at + 8000 - 16000 : 0;
        const Match own = bestMatch(window, c.own, first, at + 8000 + 32000);
        const Match other = bestMatch(window, c.other, first, at + 8000 + 32000);
        // When the match fails, this says whether the player ran dry and left gaps.
        EXPECT_GT(own.correlation, 0.95) << (server.feederUnderran() ? "the test's player ran dry" : "");
        EXPECT_LT(other.correlation, 0.5);
    }
}

TEST_F(ChosenMicrophoneTest, AnAbsentChoiceFallsBackToTheDefaultSaysSoOnceAndIsUsedAgainOnItsReturn)
{
    // The default source hears speech, so that a take from it holds sound from its start.
    ASSERT_TRUE(server.play(PulseServer::jfkRecording()));
    recorder.setInputDevice(QStringLiteral("headset"));
    // A first take from the present headset sets the baseline: no fallback and no notice.
    ASSERT_TRUE(take(100ms));
    EXPECT_EQ(recorder.input().name, QStringLiteral("headset"));
    EXPECT_FALSE(recorder.takeInputNotice());

    // Unplugged: the default stands in, said once for as long as it stays away.
    ASSERT_TRUE(server.removeMicrophone(QStringLiteral("headset")));
    // Two takes in a row while the headset is gone: only the first should bring the notice.
    for (int again = 0; again < 2; ++again) {
        SCOPED_TRACE(again);
        const auto contents = take(300ms);
        ASSERT_TRUE(contents) << "the take is not lost";
        // About 0.3 seconds of 16 kHz samples, within 0.2 seconds, so the fallback did not cut the
        // take short.
        EXPECT_NEAR(double(contents->totalSamples) / 16000, 0.3, 0.2);
        // Sound well above silence proves the default source really fed the take.
        EXPECT_GT(rms(contents->samples), 300) << "the take is silent";
        EXPECT_TRUE(recorder.input().fellBack);
        // feed.monitor is the default source that PulseServer's startup script sets.
        EXPECT_EQ(recorder.input().name, QStringLiteral("feed.monitor"));
        EXPECT_EQ(recorder.takeInputNotice(), again ? std::nullopt : std::optional(fallbackNotice));
    }

    // Plugged in again: the choice kept, the headset recorded.
    ASSERT_TRUE(server.addMicrophone(QStringLiteral("headset"), QStringLiteral("USB Headset")));
    ASSERT_TRUE(take(100ms));
    EXPECT_EQ(recorder.input().name, QStringLiteral("headset"));
    EXPECT_FALSE(recorder.input().fellBack);
    EXPECT_FALSE(recorder.takeInputNotice());

    // Gone once more: that is news again.
    ASSERT_TRUE(server.removeMicrophone(QStringLiteral("headset")));
    ASSERT_TRUE(take(100ms));
    // After a return, losing the source again counts as new and gives the notice once more.
    EXPECT_EQ(recorder.takeInputNotice(), fallbackNotice);
}

TEST_F(ChosenMicrophoneTest, AMutedMicrophoneEndsTheTakeWithTheMutedErrorAndNoFile)
{
    ASSERT_TRUE(server.playInto(QStringLiteral("desk"), PulseServer::jfkRecording()));
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("desk"), QStringLiteral("desk")},
        {QString(), QStringLiteral("feed.monitor")}, // the system default
    };
    for (const auto& [chosen, source] : cases) {
        SCOPED_TRACE(source.toStdString());
        recorder.setInputDevice(chosen);
        ASSERT_TRUE(server.setMuted(source, true));
        // Muting does not stop the start; the muted error comes only from stop.
        ASSERT_FALSE(recorder.start());
        QThread::msleep(300);
        const auto result = recorder.stop();
        ASSERT_TRUE(std::holds_alternative<RecorderFailure>(result));
        EXPECT_EQ(std::get<RecorderFailure>(result).error, RecorderError::muted);
        EXPECT_EQ(std::get<RecorderFailure>(result).description, QStringLiteral("The microphone is muted."));
        // A muted take leaves no file in the directory.
        EXPECT_EQ(files(), QStringList()) << "nothing is kept to send";
        EXPECT_FALSE(recorder.isRecording());

        // Unmuted again, so the next case starts from a working source.
        ASSERT_TRUE(server.setMuted(source, false));
        EXPECT_TRUE(take(100ms)) << "unmuted, it records again";
    }
}

TEST_F(ChosenMicrophoneTest, TheChoiceFollowsTheServersSourcesAsTheyComeGoAndChange)
{
    // Source lists arrive from the server asynchronously, hence the waitUntil polling below.
    MicrophoneChoice choice(createSourceWatch());
    ASSERT_TRUE(waitUntil([&] {
        return microphoneNames(choice) == QStringList{QStringLiteral("desk"), QStringLiteral("headset")};
    })) << microphoneNames(choice).join(u' ').toStdString();
    EXPECT_TRUE(choice.sources().reachable);
    EXPECT_EQ(choice.sources().defaultName, QStringLiteral("feed.monitor"));
    // feed.monitor is a sink monitor, so it is listed among sources but not among microphones.
    EXPECT_TRUE(choice.sources().find(QStringLiteral("feed.monitor"))->monitor) << "monitors are listed apart";
    EXPECT_EQ(choice.sources().find(QStringLiteral("headset"))->description, QStringLiteral("USB Headset"));
    EXPECT_EQ(choice.inputDevice(), QString()) << "the system default until chosen";
    EXPECT_EQ(choice.effectiveSource(), QStringLiteral("feed.monitor"));

    choice.setInputDevice(QStringLiteral("headset"));
    // setInputDevice persists the choice, and stored() reads it back.
    EXPECT_EQ(MicrophoneChoice::stored(), QStringLiteral("headset"));
    EXPECT_EQ(choice.effectiveSource(), QStringLiteral("headset"));

    ASSERT_TRUE(server.removeMicrophone(QStringLiteral("headset")));
    ASSERT_TRUE(waitUntil([&] { return microphoneNames(choice) == QStringList{QStringLiteral("desk")}; }));
    EXPECT_TRUE(choice.chosenIsAbsent());
    // The stored choice is kept unchanged while its source is absent, while recording goes to the
    // default.
    EXPECT_EQ(choice.inputDevice(), QStringLiteral("headset")) << "the choice is kept for its return";
    EXPECT_EQ(choice.effectiveSource(), QStringLiteral("feed.monitor"));
    // The description stays known after the source has left the list.
    EXPECT_EQ(choice.describe(QStringLiteral("headset")), QStringLiteral("USB Headset"));

    ASSERT_TRUE(server.setMuted(QStringLiteral("desk"), true));
    // The muted flag follows mute changes made on the server.
    ASSERT_TRUE(waitUntil([&] { return choice.sources().find(QStringLiteral("desk"))->muted; }));

    ASSERT_TRUE(server.addMicrophone(QStringLiteral("headset"), QStringLiteral("USB Headset")));
    // The choice becomes present again as soon as the server lists the headset.
    ASSERT_TRUE(waitUntil([&] { return !choice.chosenIsAbsent(); }));
    EXPECT_EQ(choice.effectiveSource(), QStringLiteral("headset"));
}

TEST_F(ChosenMicrophoneTest, TheMeterListensOnlyWhileActiveAndHintsAtMutedOrSilentMicrophones)
{
    ManualClock clock;
    MicrophoneChoice choice(createSourceWatch());
    // The clock is advanced by hand, so hint timing does not depend on real time.
    LevelMeter meter(choice, clock);
    ASSERT_TRUE(server.playInto(QStringLiteral("desk"), PulseServer::jfkRecording()));
    choice.setInputDevice(QStringLiteral("desk"));
    // No record stream exists until the meter is activated.
    EXPECT_EQ(server.recordStreams(), QStringList()) << "nothing listens before the meter is shown";

    meter.setActive(true);
    EXPECT_EQ(meter.source(), QStringLiteral("desk"));
    EXPECT_EQ(server.recordStreams().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return meter.level() > 0.5; })) << meter.level();
    // With sound arriving for a full hintDelay, no hint appears.
    clock.advance(LevelMeter::hintDelay);
    EXPECT_EQ(meter.hint(), QString());

    // The headset hears nothing: it says so after two seconds.
    choice.setInputDevice(QStringLiteral("headset"));
    EXPECT_EQ(meter.source(), QStringLiteral("headset"));
    // Switching sources resets the level at once instead of carrying the desk's reading over.
    EXPECT_EQ(meter.level(), 0.0);
    clock.advance(LevelMeter::hintDelay - 1ms);
    // One millisecond short of hintDelay, still no hint; it appears exactly at hintDelay.
    EXPECT_EQ(meter.hint(), QString());
    clock.advance(1ms);
    EXPECT_EQ(meter.hint(), QStringLiteral("No sound from this microphone"));

    // Muted for a moment only: the hint stays what holds.
    const auto muted = [&] { return choice.sources().find(QStringLiteral("headset"))->muted; };
    ASSERT_TRUE(server.setMuted(QStringLiteral("headset"), true));
    ASSERT_TRUE(waitUntil(muted));
    // Muted for half the delay only, which is not long enough to show the muted hint.
    clock.advance(LevelMeter::hintDelay / 2);
    ASSERT_TRUE(server.setMuted(QStringLiteral("headset"), false));
    ASSERT_TRUE(waitUntil([&] { return !muted(); }));
    clock.advance(LevelMeter::hintDelay);
    // After unmuting, the silent-source hint still holds rather than a stale muted one.
    EXPECT_EQ(meter.hint(), QStringLiteral("No sound from this microphone"));

    // Sound clears the hint at once.
    ASSERT_TRUE(server.playInto(QStringLiteral("headset"), PulseServer::jfkRecording()));
    ASSERT_TRUE(waitUntil([&] { return meter.level() > 0.5; }));
    // The hint clears as soon as the level shows sound, with no clock advance needed.
    EXPECT_EQ(meter.hint(), QString());

    // Muted, by another program: the hint follows.
    ASSERT_TRUE(server.setMuted(QStringLiteral("headset"), true));
    ASSERT_TRUE(waitUntil(muted));
    clock.advance(LevelMeter::hintDelay);
    // A mute that lasts a full hintDelay switches the hint to the muted text.
    EXPECT_EQ(meter.hint(), QStringLiteral("This microphone is muted"));

    meter.setActive(false);
    EXPECT_EQ(meter.level(), 0.0);
    EXPECT_EQ(meter.hint(), QString());
    // The server removes the stream asynchronously, so its disappearance is polled for.
    EXPECT_TRUE(waitUntil([&] { return server.recordStreams().isEmpty(); })) << "the stream closes with the meter";
}

} // namespace
