/*
 * Runs complete dictation takes through LiveDictation with real audio, HTTP and text handling,
 * driving only the keyboard. Each test checks what was typed, what was uploaded, which cues
 * played, which error or notice appeared, and that no take file is left. A test sets how the
 * loopback HTTP server answers uploads, holds fn for real time, then waits up to 30 seconds for
 * the controller to settle. Members are built in declaration order: preferences are cleared first,
 * then the sound server, take folder and HTTP server, and the services through to LiveDictation,
 * which receives references to those declared before it.
 */
#include "PulseServer.h"
#include "common/FlacReader.h"
#include "core/audio/FeedbackSettings.h"
#include "core/audio/MicrophoneChoice.h"
#include "core/audio/SoundPlayer.h"
#include "core/controller/LiveDictation.h"
#include "desktop/TextSink.h"
#include "providers/IdleInhibitor.h"
#include "providers/ModelCatalog.h"
#include "providers/OnDeviceEngine.h"
#include "providers/ProviderSettings.h"
#include "providers/SpeechService.h"
#include "desktop/TextInjector.h"
#include "support/HttpTestServer.h"
#include "support/LogCapture.h"
#include "support/fakes/FakeSoundPlayer.h"
#include "support/SpeechAnswers.h"
#include "support/fakes/FakeKeyboardBackend.h"
#include "text/TermStore.h"

#include <QDir>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace velnora;
using namespace velnora::test;

namespace {

// Always reports itself trusted; post appends each chunk, or appends nothing and returns false
// while refusesKeys is set.
class RecordingSink final : public TextSink {
public:
    QString typed;
    // A desktop that takes no key (its connection lost, say) while still allowing them.
    bool refusesKeys = false;
    bool isTrusted() const override { return true; }
    bool post(QStringView chunk) override
    {
        if (refusesKeys)
            return false;
        typed += chunk;
        return true;
    }
};

// A whole take with real parts: a sound server with a virtual microphone playing a real
// recording, the speech service talking HTTP to a loopback stand-in for the built-in endpoint,
// the real recorder, rewrite and typing; only the keyboard is driven by the test.
class DictationEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test stops here if the sound server failed or cannot play the recording; the fa-IR
        // language set below later shows up in the upload query.
        ASSERT_TRUE(pulse.error().isEmpty()) << pulse.error().toStdString();
        ASSERT_TRUE(pulse.play(PulseServer::jfkRecording()));
        ASSERT_TRUE(takes.isValid());
        dictation.recorder().setDirectory(takes.path());
        dictation.controller().setLanguage(QStringLiteral("fa-IR"));
    }

    // Holds fn for `duration` of real time.
    void holdFn(std::chrono::milliseconds duration)
    {
        keyboard.fnDown();
        waitRealTime(duration);
        keyboard.fnUp();
    }
    // Returns false when the controller has not come back to idle within 30 seconds.
    bool waitForIdle()
    {
        return waitUntil([&] { return dictation.controller().status() == AppController::Status::idle; }, 30s);
    }
    QStringList takesLeft() const { return QDir(takes.path()).entryList(QDir::Files); }
    // The warm-up at take start is answered; every upload gets `upload`.
    void answerUploadsWith(const HttpTestServer::Response& upload)
    {
        // Only POST requests get upload; any other request gets a default response.
        server.setHandler([upload](const HttpTestServer::Request& request) {
            return request.method == "POST" ? upload : HttpTestServer::Response{};
        });
    }
    // Leaves out the warm-up requests, so a count here counts uploads only.
    QList<HttpTestServer::Request> uploads() const
    {
        QList<HttpTestServer::Request> posts;
        for (const auto& request : server.requests()) {
            if (request.method == "POST")
                posts << request;
        }
        return posts;
    }

    struct EmptyPreferences {
        EmptyPreferences() { QSettings(QStringLiteral("Velnora"), QStringLiteral("Velnora")).clear(); }
    } emptyPreferences;
    PulseServer pulse;
    QTemporaryDir takes;
    HttpTestServer server;
    Endpoints endpoints{server.url(), QStringLiteral("builtin-key"), server.url(), server.url()};
    ModelCatalog catalog{Clock::system(), endpoints};
    ProviderSettings providers{catalog};
    SpeechService speech{{Clock::system(), endpoints, IdleInhibitor::logind(), OnDeviceEngine::unavailable(), providers}};
    FakeSoundPlayer player;
    FeedbackSettings feedback{player};
    TermStore terms;
    FakeKeyboardBackend keyboard;
    RecordingSink sink;
    MicrophoneChoice microphones{createSourceWatch()};
    // Declared last, so it is destroyed before every service it refers to.
    LiveDictation dictation{
        DictationServices{Clock::system(), keyboard, sink, speech, providers, catalog, feedback, player, terms, microphones}};
};

} // namespace

TEST_F(DictationEndToEndTest, HeldShortcutTypesTheRewrittenTranscript)
{
    answerUploadsWith({200, googleSpeechAnswer(QStringLiteral("بیست و پنج کامیت ها را پوش کن"))});
    // The typed text is the rewritten transcript followed by one space.
    holdFn(3s);
    // The take's file is removed once the last chunk is typed.
    ASSERT_TRUE(waitUntil([&] { return !sink.typed.isEmpty() && takesLeft().isEmpty(); }, 30s))
        << dictation.controller().lastErrorText().toStdString();
    ASSERT_TRUE(waitForIdle());

    EXPECT_EQ(sink.typed, QStringLiteral("25 commits را push کن "));
    // One hold makes exactly one recording session.
    EXPECT_EQ(dictation.controller().recordingSession(), 1);
    // With empty preferences the default start and stop cues play, and no alert.
    EXPECT_EQ(player.played, (QStringList{QStringLiteral("Pop"), QStringLiteral("Bottle")}));

    // Exactly one upload, of a valid 16 kHz mono 16-bit FLAC as long as the hold: the half second
    // before the hold delay passed is in it too.
    const auto posted = uploads();
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].path, QByteArray("/speech-api/v2/recognize"));
    EXPECT_TRUE(posted[0].query.contains("lang=fa-IR"));
    QTemporaryFile uploaded;
    ASSERT_TRUE(uploaded.open());
    uploaded.write(posted[0].body);
    uploaded.close();
    const auto flac = readFlac(uploaded.fileName());
    ASSERT_TRUE(flac);
    EXPECT_EQ(flac->sampleRate, 16000u);
    EXPECT_EQ(flac->channels, 1u);
    EXPECT_EQ(flac->bitsPerSample, 16u);
    const double seconds = double(flac->totalSamples) / flac->sampleRate;
    EXPECT_NEAR(seconds, 3.0, 0.25);
    const auto loudest = std::max_element(flac->samples.begin(), flac->samples.end(),
                                          [](auto a, auto b) { return std::abs(a) < std::abs(b); });
    // The loudest sample by absolute value shows the recording came through, not silence.
    EXPECT_GT(std::abs(*loudest), 1000) << "the take is silent";

    EXPECT_TRUE(takesLeft().isEmpty()) << takesLeft().join(u' ').toStdString();
}

TEST_F(DictationEndToEndTest, ProviderFailureShowsOneMessageAndRemovesTheTake)
{
    // The message inside the error body is shown as the error text, with one alert and no typing.
    answerUploadsWith({500, QByteArray("{\"error\":{\"message\":\"Backend exploded.\"}}")});
    holdFn(1500ms);
    ASSERT_TRUE(waitUntil([&] { return dictation.controller().lastError().has_value(); }, 30s));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(dictation.controller().lastErrorText(), QStringLiteral("Backend exploded."));
    EXPECT_TRUE(dictation.indicator().isShowingError());
    EXPECT_EQ(player.played.count(QStringLiteral("alert")), 1);
    EXPECT_EQ(uploads().size(), 1);
    EXPECT_TRUE(sink.typed.isEmpty());
    EXPECT_TRUE(takesLeft().isEmpty());
}

TEST_F(DictationEndToEndTest, CancelledTakeLeavesNothingBehind)
{
    // fn is held long enough for recording to begin; a key pressed with the fn modifier bit then
    // cancels the take before fn is released.
    keyboard.fnDown();
    waitRealTime(1s);
    ASSERT_EQ(dictation.controller().status(), AppController::Status::recording);
    keyboard.keyDown(124, ModifierBits::fn);
    keyboard.keyUp(124, ModifierBits::fn);
    keyboard.fnUp();
    // Gives the cancellation time to settle before checking that nothing was uploaded, typed or
    // kept.
    waitRealTime(300ms);
    EXPECT_EQ(dictation.controller().status(), AppController::Status::idle);
    EXPECT_TRUE(uploads().isEmpty());
    EXPECT_TRUE(sink.typed.isEmpty());
    EXPECT_FALSE(dictation.controller().lastError());
    EXPECT_TRUE(takesLeft().isEmpty());
}

TEST_F(DictationEndToEndTest, TextThatDidNotGoOutIsATypingErrorNeverTyped)
{
    LogCapture log;
    // Every chunk is refused, so typing fails with the notTyped description, which is both shown
    // and logged after failed:, and no typed-at-cursor line is logged.
    sink.refusesKeys = true;
    answerUploadsWith({200, googleSpeechAnswer(QStringLiteral("hello there"))});
    holdFn(1500ms);
    ASSERT_TRUE(waitUntil([&] { return dictation.controller().lastError().has_value(); }, 30s));
    ASSERT_TRUE(waitForIdle());
    const QString error = description(InjectError::notTyped);
    EXPECT_EQ(dictation.controller().lastErrorText(), error);
    EXPECT_TRUE(dictation.indicator().isShowingError());
    EXPECT_TRUE(log.texts().contains(QStringLiteral("failed: ") + error)) << log.texts().join(u'\n').toStdString();
    EXPECT_FALSE(log.texts().contains(QStringLiteral("typed at cursor")));
    // Nothing is lost: the last transcript still holds the text to type again.
    EXPECT_EQ(dictation.controller().lastTranscript(), QStringLiteral("hello there"));
    EXPECT_TRUE(takesLeft().isEmpty());
}

TEST_F(DictationEndToEndTest, AMutedMicrophoneEndsTheTakeWithItsErrorAndUploadsNothing)
{
    answerUploadsWith({200, googleSpeechAnswer(QStringLiteral("hello there"))});
    // Muting the source the take records from ends it with the muted error before anything is
    // uploaded.
    ASSERT_TRUE(pulse.setMuted(QStringLiteral("feed.monitor"), true));
    holdFn(1500ms);
    ASSERT_TRUE(waitUntil([&] { return dictation.controller().lastError().has_value(); }, 30s));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(dictation.controller().lastErrorText(), QStringLiteral("The microphone is muted."));
    EXPECT_TRUE(dictation.indicator().isShowingError());
    EXPECT_TRUE(uploads().isEmpty());
    EXPECT_TRUE(sink.typed.isEmpty());
    EXPECT_TRUE(takesLeft().isEmpty());
}

TEST_F(DictationEndToEndTest, AChosenMicrophoneThatIsGoneGivesWayToTheDefaultWithANotice)
{
    const QString notice =
        QStringLiteral("Your chosen microphone is not connected, so this take records from the system default.");
    LogCapture log;
    // The headset is added, chosen and then removed, so the chosen device is gone when the take
    // starts.
    ASSERT_TRUE(pulse.addMicrophone(QStringLiteral("headset"), QStringLiteral("USB Headset")));
    microphones.setInputDevice(QStringLiteral("headset"));
    ASSERT_TRUE(pulse.removeMicrophone(QStringLiteral("headset")));
    QStringList shown;
    // Collects every indicator message, so the test can check that the notice appears exactly
    // once.
    QObject::connect(&dictation.indicator(), &RecordingIndicator::phaseChanged,
                     [&] { shown << dictation.indicator().phase().message; });
    answerUploadsWith({200, googleSpeechAnswer(QStringLiteral("hello there"))});
    holdFn(1500ms);
    ASSERT_TRUE(waitUntil([&] { return !sink.typed.isEmpty(); }, 30s)) << dictation.controller().lastErrorText().toStdString();
    EXPECT_EQ(shown.count(notice), 1) << shown.join(u'|').toStdString();
    EXPECT_EQ(log.texts().count(notice), 1);
    EXPECT_FALSE(dictation.controller().lastError()) << "a notice, not an error";
    // The take from the default microphone is transcribed and typed.
    EXPECT_EQ(uploads().size(), 1);
    EXPECT_EQ(sink.typed, QStringLiteral("hello there "));
    // Falling back for one take leaves the stored choice unchanged.
    EXPECT_EQ(microphones.inputDevice(), QStringLiteral("headset"));
}
