/*
 * Tests the cue sounds at three levels: how each CueSound maps to its stored text and label, how
 * FeedbackSettings reads and writes the start and stop choices, and the synthesized samples
 * themselves. The PulseSoundPlayer tests then play through a real PulseAudio server started by
 * PulseServer, whose virtual microphone hears the default sink. The heard helper records that
 * microphone with AudioRecorder while a player plays, reads the FLAC back and measures its peak
 * and energy. FeedbackSettingsTest removes both stored keys before each case, so every case starts
 * from the defaults.
 */
#include "PulseServer.h"

#include "common/FlacReader.h"
#include "common/Preferences.h"
#include "core/audio/AudioRecorder.h"
#include "core/audio/CueSound.h"
#include "core/audio/FeedbackSettings.h"
#include "core/audio/pulse/PulseSoundPlayer.h"
#include "core/audio/sounds/CueSynth.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace velnora;
using velnora::test::PulseServer;

namespace {

// Remembers what it was asked to play.
class ListeningPlayer final : public SoundPlayer {
public:
    // Ignores the options and keeps only names; waitUntilIdle returns at once because nothing
    // really plays.
    void play(const QString& name, SoundOptions = {}) override { played.append(name); }
    void waitUntilIdle(std::chrono::milliseconds) override {}
    QStringList played;
};

class FeedbackSettingsTest : public ::testing::Test {
protected:
    // Also called by hand between table cases, since gtest runs it only once per test.
    void SetUp() override
    {
        Preferences().remove(FeedbackSettings::startKey);
        Preferences().remove(FeedbackSettings::stopKey);
    }
    ListeningPlayer m_player;
};

} // namespace

TEST(CueSound, StoredTextsAndLabelsInChoiceOrder)
{
    // Must follow CueSounds::all exactly; each pair is stored text and label, and only the first
    // choice differs, stored as none but shown as Off.
    const std::pair<const char*, const char*> expected[] = {
        {"none", "Off"},   {"Pop", "Pop"},     {"Bottle", "Bottle"}, {"Tink", "Tink"},           {"Morse", "Morse"},
        {"Ping", "Ping"}, {"Submarine", "Submarine"}, {"Frog", "Frog"}, {"Blow", "Blow"},
    };
    ASSERT_EQ(CueSounds::all.size(), std::size(expected));
    for (std::size_t i = 0; i < CueSounds::all.size(); ++i) {
        EXPECT_EQ(CueSounds::storedText(CueSounds::all[i]), QLatin1String(expected[i].first));
        EXPECT_EQ(CueSounds::label(CueSounds::all[i]), QLatin1String(expected[i].second));
        EXPECT_EQ(CueSounds::fromStoredText(QLatin1String(expected[i].first)), CueSounds::all[i]);
    }
    // Parsing is exact: other letter case, a leading space, the label Off, an empty text, and
    // alert, which is a sound but not a choice, all give nothing.
    for (const char* text : {"pop", "POP", "Off", "", " Pop", "alert"})
        EXPECT_FALSE(CueSounds::fromStoredText(QLatin1String(text))) << text;
}

TEST_F(FeedbackSettingsTest, ReadsTheStoredChoicesOrFallsBackToPopAndBottle)
{
    struct Case {
        QVariant start, stop;
        CueSound expectedStart, expectedStop;
    };
    // Missing keys, wrongly cased texts and non-string values all fall back to Pop and Bottle,
    // while a stored none is honoured as silence.
    const Case cases[] = {
        {{}, {}, CueSound::pop, CueSound::bottle},
        {QStringLiteral("Tink"), QStringLiteral("none"), CueSound::tink, CueSound::none},
        {QStringLiteral("frog"), QStringLiteral("BLOW"), CueSound::pop, CueSound::bottle},
        {7, true, CueSound::pop, CueSound::bottle},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.start.isValid())
            Preferences().setValue(FeedbackSettings::startKey, c.start);
        if (c.stop.isValid())
            Preferences().setValue(FeedbackSettings::stopKey, c.stop);
        // The choices are read when the settings object is built, after the case's values are
        // stored.
        FeedbackSettings settings(m_player);
        EXPECT_EQ(settings.startSound(), c.expectedStart) << c.start.toString().toStdString();
        EXPECT_EQ(settings.stopSound(), c.expectedStop) << c.stop.toString().toStdString();
        // Start-up writes nothing back.
        EXPECT_EQ(Preferences().contains(FeedbackSettings::startKey), c.start.isValid());
    }
}

TEST_F(FeedbackSettingsTest, ChangesAreStoredAtOnceAndAnnounced)
{
    FeedbackSettings settings(m_player);
    QSignalSpy startChanged(&settings, &FeedbackSettings::startSoundChanged);
    QSignalSpy stopChanged(&settings, &FeedbackSettings::stopSoundChanged);
    settings.setStartSound(CueSound::submarine);
    settings.setStopSoundText(QStringLiteral("Morse"));
    // The lowercase text names no cue, so nothing is stored or announced; the stored value stays
    // Morse and stopChanged stays at one.
    settings.setStopSoundText(QStringLiteral("morse"));
    EXPECT_EQ(Preferences().stringValue(FeedbackSettings::startKey), QStringLiteral("Submarine"));
    EXPECT_EQ(Preferences().stringValue(FeedbackSettings::stopKey), QStringLiteral("Morse"));
    EXPECT_EQ(startChanged.count(), 1);
    EXPECT_EQ(stopChanged.count(), 1);
    // A fresh object reads the stored choice back.
    EXPECT_EQ(FeedbackSettings(m_player).startSound(), CueSound::submarine);
}

TEST_F(FeedbackSettingsTest, PlaysTheChosenCuesAndNothingForOff)
{
    // The defaults play Pop then Bottle; after both are set to none the two play calls add
    // nothing, while playAlert plays alert whatever is chosen.
    FeedbackSettings settings(m_player);
    settings.playStart();
    settings.playStop();
    settings.setStartSound(CueSound::none);
    settings.setStopSound(CueSound::none);
    settings.playStart();
    settings.playStop();
    playAlert(m_player);
    EXPECT_EQ(m_player.played, (QStringList{QStringLiteral("Pop"), QStringLiteral("Bottle"), QStringLiteral("alert")}));
}

TEST(CueSynth, EverySoundIsShortCleanAndItsOwn)
{
    // Expected order: each choice except none, in choice order, and then alert.
    QStringList expectedNames;
    for (CueSound sound : CueSounds::all) {
        if (sound != CueSound::none)
            expectedNames.append(CueSounds::storedText(sound));
    }
    expectedNames.append(QStringLiteral("alert"));
    ASSERT_EQ(sounds::names(), expectedNames);
    // Lookup by name is exact, so none and a lowercase name have no samples.
    EXPECT_FALSE(sounds::sound(QStringLiteral("none")));
    EXPECT_FALSE(sounds::sound(QStringLiteral("pop")));

    // Length and brightness (zero crossings a second) tell the sounds apart.
    std::vector<std::pair<double, double>> traits;
    for (const QString& name : expectedNames) {
        SCOPED_TRACE(name.toStdString());
        const auto samples = sounds::sound(name);
        ASSERT_TRUE(samples);
        // For example, 4800 samples at a 48000 Hz rate would be 0.1 s; each sound must last from
        // 50 ms to one second.
        const double seconds = double(samples->size()) / sounds::sampleRate;
        EXPECT_GE(seconds, 0.05);
        EXPECT_LE(seconds, 1.0);
        float peak = 0;
        int crossings = 0;
        for (std::size_t i = 0; i < samples->size(); ++i) {
            ASSERT_TRUE(std::isfinite((*samples)[i]));
            peak = std::max(peak, std::abs((*samples)[i]));
            // A crossing is counted where neighbouring samples differ in sign, with zero taken as
            // non-negative.
            crossings += i > 0 && ((*samples)[i - 1] < 0) != ((*samples)[i] < 0);
        }
        // Every sound reaches a peak of 0.5, within a thousandth.
        EXPECT_NEAR(peak, 0.5, 0.001);
        // No click at either end.
        EXPECT_LT(std::abs(samples->front()), 0.01);
        EXPECT_LT(std::abs(samples->back()), 0.01);
        traits.emplace_back(seconds, crossings / seconds);
        EXPECT_EQ(sounds::sound(name), samples) << "made once, then shared";
    }
    for (std::size_t a = 0; a < traits.size(); ++a) {
        for (std::size_t b = a + 1; b < traits.size(); ++b) {
            const bool differentLength = std::abs(traits[a].first - traits[b].first) > 0.02;
            // Each pair must differ by more than 20 ms in length or by more than a tenth of the
            // earlier sound's brightness: at 2000 crossings a second, a gap above 200.
            const bool differentBrightness = std::abs(traits[a].second - traits[b].second) > 0.1 * traits[a].second;
            EXPECT_TRUE(differentLength || differentBrightness)
                << expectedNames[int(a)].toStdString() << " and " << expectedNames[int(b)].toStdString();
        }
    }
}

namespace {

// A default value means the recording failed; a recording of silence has peak 0.
struct Heard {
    int peak = -1;     // the loudest sample; -1 when nothing could be recorded
    double energy = 0; // the sum of the squared samples
};

// What the virtual microphone heard while `play` ran.
Heard heard(const std::function<void(pulse::SoundPlayer&)>& play)
{
    // Records the virtual microphone while play runs, waits up to five seconds for playback to
    // end, lets capture catch up, then reads the file back and removes it.
    QTemporaryDir dir;
    AudioRecorder recorder;
    recorder.setDirectory(dir.path());
    pulse::SoundPlayer player;
    // start returns something only on failure, and then the result stays at peak -1.
    if (recorder.start())
        return {};
    play(player);
    player.waitUntilIdle(std::chrono::milliseconds(5000));
    // The microphone hears it one capture buffer later.
    QThread::msleep(300);
    // stop is expected to give a path; any other alternative makes std::get throw.
    const QString path = std::get<QString>(recorder.stop());
    const auto contents = readFlac(path);
    QFile::remove(path);
    if (!contents)
        return {};
    // Starting at zero tells silence apart from a failure.
    Heard result{0, 0};
    for (std::int16_t sample : contents->samples) {
        result.peak = std::max(result.peak, std::abs(int(sample)));
        result.energy += double(sample) * sample;
    }
    return result;
}

} // namespace

TEST(PulseSoundPlayer, PlaysOnTheServerWithoutWaiting)
{
    PulseServer server;
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    // The virtual microphone hears what is played into the server's default sink.
    for (const char* name : {"", "Submarine", "alert"}) {
        SCOPED_TRACE(name);
        const int level = heard([&](pulse::SoundPlayer& player) { player.play(QLatin1String(name)); }).peak;
        ASSERT_GE(level, 0);
        if (*name)
            EXPECT_GT(level, 3000);
        else
            EXPECT_EQ(level, 0) << "an unknown name plays nothing";
    }
}

TEST(PulseSoundPlayer, PlaysAtTheVolumeAskedAndARestartEndsTheSameSoundFirst)
{
    PulseServer server;
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    const QString blow = QStringLiteral("Blow");
    const Heard full = heard([&](pulse::SoundPlayer& player) { player.play(blow); });
    // Asked for a tenth of the volume, the quiet peak must fall between a twentieth and a fifth of
    // the full one.
    const Heard quiet = heard([&](pulse::SoundPlayer& player) { player.play(blow, {0.1f, false}); });
    ASSERT_GT(full.peak, 3000);
    EXPECT_GT(quiet.peak, full.peak / 20);
    EXPECT_LT(quiet.peak, full.peak / 5);

    // Two quick presses: piled up, the two voices add; restarted, one plays. Two copies a few
    // milliseconds apart may cancel in part (one run in three fell below one voice), so the
    // loudest of three piles counts; a player that never piles stays near one voice in all three.
    double piled = 0;
    // Stops as soon as one try passes 1.6 times the energy of a single quiet play, and makes at
    // most three tries.
    for (int attempt = 0; attempt < 3 && piled <= 1.6 * quiet.energy; ++attempt) {
        piled = std::max(piled, heard([&](pulse::SoundPlayer& player) {
            player.play(blow, {0.1f, false});
            player.play(blow, {0.1f, false});
        }).energy);
    }
    // With the restart flag set, the second play ends the first copy, so the energy must stay
    // between half and 1.3 times one voice.
    const Heard restarted = heard([&](pulse::SoundPlayer& player) {
        player.play(blow, {0.1f, true});
        player.play(blow, {0.1f, true});
    });
    EXPECT_GT(piled, 1.6 * quiet.energy);
    EXPECT_GT(restarted.energy, 0.5 * quiet.energy);
    EXPECT_LT(restarted.energy, 1.3 * quiet.energy);
}

TEST(PulseSoundPlayer, WithoutAServerNothingPlaysAndNothingFails)
{
    // The player is built before any server and kept across both scopes, so it must reach a server
    // that appears later.
    pulse::SoundPlayer player;
    {
        // No server is running here; play and waitUntilIdle must return without failing.
        PulseServer absent(PulseServer::Setup::absent);
        player.play(QStringLiteral("Pop"));
        player.waitUntilIdle(std::chrono::milliseconds(2000));
    }
    // Once a server is there again the next sound reaches it.
    PulseServer server;
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    QTemporaryDir dir;
    AudioRecorder recorder;
    recorder.setDirectory(dir.path());
    // An empty result from start means recording began.
    ASSERT_FALSE(recorder.start());
    player.play(QStringLiteral("Ping"));
    player.waitUntilIdle(std::chrono::milliseconds(3000));
    QThread::msleep(300);
    const auto contents = readFlac(std::get<QString>(recorder.stop()));
    ASSERT_TRUE(contents);
    // Any sample louder than 3000 counts as the Ping being heard.
    EXPECT_TRUE(std::any_of(contents->samples.begin(), contents->samples.end(), [](std::int16_t s) { return std::abs(s) > 3000; }));
}
