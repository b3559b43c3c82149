/*
 * Tests a dictation take end to end through AppController. A hold or toggle starts recording, and
 * releasing sends the file to the fake transcriber. The answer is then rewritten and typed, or
 * shown as an error. Tests drive the fixture's fake keyboard, its ManualClock and the transcriber,
 * whose answer() completes a pending request. The clock fires the hold delay, the recording cap,
 * the watchdog, the spinner and the panel timers. filesLeft() checks that no audio file outlives a
 * take, and log captures the controller's lines in order.
 */
#include "ControllerFixture.h"

#include "common/Log.h"

using namespace std::chrono_literals;
using namespace velnora;
using namespace velnora::test;
using Status = AppController::Status;

namespace {
class AppControllerTakeTest : public ControllerFixture {};
}

TEST_F(AppControllerTakeTest, HeldShortcutRecordsTranscribesRewritesAndTypes)
{
    controller().setLanguage(QStringLiteral("fa-IR"));
    ASSERT_TRUE(controller().hotkeyActive());

    keyboard.fnDown();
    // The hold delay is 500 ms: after 499 ms the controller is still idle, and the next
    // millisecond starts the take.
    clock.advance(499ms);
    EXPECT_EQ(controller().status(), Status::idle);
    clock.advance(1ms);
    EXPECT_EQ(controller().status(), Status::recording);
    EXPECT_EQ(controller().recordingSession(), 1);
    EXPECT_EQ(indicator.label(), QStringLiteral("Listening ..."));
    EXPECT_EQ(cues.played, QStringList{QStringLiteral("start")});
    // Starting a take prewarms the chosen provider, which is google in this fixture.
    EXPECT_EQ(transcriber.prewarmed, QList<SpeechProvider>{SpeechProvider::google});

    clock.advance(2500ms);
    // Releasing after the delay ends recording, plays the stop cue and sends one request.
    keyboard.fnUp();
    EXPECT_EQ(controller().status(), Status::transcribing);
    EXPECT_EQ(indicator.label(), QStringLiteral("Transcribing ..."));
    EXPECT_EQ(cues.played, (QStringList{QStringLiteral("start"), QStringLiteral("stop")}));
    ASSERT_EQ(transcriber.requests.size(), 1);
    // The request carries the fixture's provider, model and key, the language set above, and the
    // following flag, which defaults to on.
    const SpeechRequest& request = transcriber.requests[0]->request;
    EXPECT_TRUE(QFile::exists(request.fileName));
    EXPECT_EQ(request.language, QStringLiteral("fa-IR"));
    EXPECT_EQ(request.provider, SpeechProvider::google);
    EXPECT_EQ(request.model, QStringLiteral("google-model"));
    EXPECT_EQ(request.apiKey, QStringLiteral("google-key"));
    EXPECT_TRUE(request.followSpoken);

    // The rewritten answer is typed with a trailing space added. The stored transcript has the
    // same text without the space.
    transcriber.answer(SpeechResult::text(QStringLiteral("بیست و پنج کامیت ها را پوش کن")));
    EXPECT_EQ(controller().status(), Status::idle);
    EXPECT_EQ(typist.typed, QStringList{QStringLiteral("25 commits را push کن ")});
    EXPECT_EQ(controller().lastTranscript(), QStringLiteral("25 commits را push کن"));
    EXPECT_EQ(indicator.label(), QStringLiteral("Done"));
    // A successful answer refreshes the provider once, identified by provider and key.
    EXPECT_EQ(providers.refreshes, QStringList{QStringLiteral("google/google-key")});
    EXPECT_EQ(controller().recordingSession(), 1);
    EXPECT_EQ(cues.played.size(), 2);
    EXPECT_FALSE(controller().lastError());
    // Two seconds after Done, the panel closes.
    clock.advance(2s);
    EXPECT_FALSE(indicator.panelOpen());
    EXPECT_TRUE(filesLeft().isEmpty());
    // The log gives character counts, 29 raw and 21 after rewriting, but never the dictated text.
    EXPECT_EQ(log.texts(), (QStringList{
                               QStringLiteral("recording started"),
                               QStringLiteral("finishRecording: stopping recorder"),
                               QStringLiteral("recorder stopped, reading settings"),
                               QStringLiteral("settings read, calling provider"),
                               QStringLiteral("raw transcript: 29 characters in fa-IR"),
                               QStringLiteral("after rewriting: 21 characters in fa-IR"),
                               QStringLiteral("typed at cursor"),
                           }));
}

TEST_F(AppControllerTakeTest, DictatedTextReachesTheLogOnlyWhenVerbose)
{
    const QString spoken = QStringLiteral("my secret is twenty five");
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose);
        // The verbose setting outlives the test, so it is set back to false after the loop.
        velnora::log::setVerbose(verbose);
        log.clear();
        // Two toggles start and finish a take without waiting for the hold delay.
        controller().toggle();
        controller().toggle();
        transcriber.answer(SpeechResult::text(spoken));
        const QString lines = log.texts().join(u'\n');
        EXPECT_EQ(lines.contains(QStringLiteral("secret")), verbose) << lines.toStdString();
        // Without verbose, the raw transcript line gives only the length and the language: 24
        // characters in en-US.
        EXPECT_TRUE(lines.contains(verbose ? QStringLiteral("raw transcript: my secret is twenty five")
                                           : QStringLiteral("raw transcript: 24 characters in en-US")))
            << lines.toStdString();
    }
    velnora::log::setVerbose(false);
}

TEST_F(AppControllerTakeTest, TheSpokenLanguageDecidesTheRules)
{
    controller().setLanguage(QStringLiteral("fa-IR"));
    controller().toggle();
    controller().toggle();
    // With following on, the spoken language detected in the answer, en-US, chooses the rewrite
    // rules even though fa-IR was set. The non-Latin digits still become 25.
    transcriber.answer(SpeechResult::text(QStringLiteral("push it ۲۵")));
    EXPECT_EQ(typist.typed, QStringList{QStringLiteral("push it 25 ")});
    EXPECT_TRUE(log.texts().contains(QStringLiteral("spoken language detected as en-US")));

    controller().setFollowSpokenLanguage(false);
    controller().toggle();
    controller().toggle();
    // With following off, the request says so, and the rules of the set language apply to the
    // answer.
    EXPECT_FALSE(transcriber.requests.last()->request.followSpoken);
    transcriber.answer(SpeechResult::text(QStringLiteral("پوش")));
    EXPECT_EQ(typist.typed.last(), QStringLiteral("push "));
}

TEST_F(AppControllerTakeTest, TextEndingInABlankIsTypedAsIsAndThePracticeBoxGetsItUnchanged)
{
    controller().toggle();
    controller().toggle();
    // Text that already ends in a blank, here a newline, gets no extra space.
    transcriber.answer(SpeechResult::text(QStringLiteral("line\n")));
    EXPECT_EQ(typist.typed, QStringList{QStringLiteral("line\n")});

    QStringList practice;
    // While practiceSink is set, the transcript goes to it unchanged and is not typed.
    controller().practiceSink = [&](const QString& text) { practice << text; };
    controller().toggle();
    controller().toggle();
    transcriber.answer(SpeechResult::text(QStringLiteral("hello")));
    EXPECT_EQ(practice, QStringList{QStringLiteral("hello")});
    EXPECT_EQ(typist.typed.size(), 1);
    EXPECT_TRUE(log.texts().contains(QStringLiteral("handed to the onboarding practice box")));
    EXPECT_TRUE(filesLeft().isEmpty());
}

TEST_F(AppControllerTakeTest, EachFailedTakeShowsOneMessageAndLeavesNoFile)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        QString message;
    };
    // Four ways a take can fail. Each case must end idle, with one alert, the message in both the
    // capsule and lastError, and no file left.
    const Case cases[] = {
        {"empty", [&] { transcriber.answer(SpeechResult::text(QString())); }, QStringLiteral("No speech was recognized. Please try again.")},
        {"provider", [&] { transcriber.answer(SpeechResult::failure(SpeechError::badResponse(503))); },
         SpeechError::badResponse(503).description()},
        {"other", [&] { transcriber.answer(SpeechResult::otherFailure(QStringLiteral("Engine crashed."))); }, QStringLiteral("Engine crashed.")},
        {"typing", [&] {
             // Typing fails, but the transcript is still kept, as the check after the loop shows.
             typist.failure = QStringLiteral("Could not type.");
             transcriber.answer(SpeechResult::text(QStringLiteral("kept")));
         }, QStringLiteral("Could not type.")},
    };
    for (const Case& c : cases) {
        cues.played.clear();
        // Clears the typing failure left behind by the previous case.
        typist.failure.reset();
        controller().toggle();
        controller().toggle();
        c.fail();
        EXPECT_EQ(controller().status(), Status::idle) << c.name;
        EXPECT_EQ(controller().lastError(), c.message) << c.name;
        EXPECT_EQ(cues.played.count(QStringLiteral("alert")), 1) << c.name;
        EXPECT_TRUE(indicator.isShowingError()) << c.name;
        EXPECT_EQ(indicator.label(), c.message) << c.name;
        EXPECT_TRUE(filesLeft().isEmpty()) << c.name;
        // After four seconds the error panel has closed before the next case begins.
        clock.advance(4s);
        EXPECT_FALSE(indicator.panelOpen()) << c.name;
    }
    EXPECT_EQ(controller().lastTranscript(), QStringLiteral("kept"));
    EXPECT_TRUE(typist.typed.isEmpty());
}

TEST_F(AppControllerTakeTest, ATakeWhoseAudioIsMissingOrCutIsAnErrorNeverAnUpload)
{
    using std::chrono::milliseconds;
    struct Case {
        milliseconds held;
        milliseconds audio;
        std::optional<QString> error;
    };
    const QString nothing = QStringLiteral("The microphone sent no sound, so nothing was sent. Please try again.");
    const QString cut = QStringLiteral("The microphone sent only part of the take, so nothing was sent. Please try again.");
    // held is how long the take was kept, and audio is how much sound the fake recorder delivers.
    // No audio is always an error. Audio well short of the hold, such as 310 of 1000 ms or 9 of 20
    // s, counts as a cut take. 950 or 500 of 1000 ms passes, and so does 40 of 300 ms.
    const Case cases[] = {
        {1000ms, 0ms, nothing},
        {100ms, 0ms, nothing},
        {1000ms, 310ms, cut},
        {20000ms, 9000ms, cut},
        {1000ms, 950ms, std::nullopt},
        {1000ms, 500ms, std::nullopt},
        {300ms, 40ms, std::nullopt}, // too short a hold to judge by anything but emptiness
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.held.count()) + "/" + std::to_string(c.audio.count());
        recorder.audio = c.audio;
        const auto requestsBefore = transcriber.requests.size();
        controller().toggle();
        clock.advance(c.held);
        controller().toggle();
        // A refused take never reaches the transcriber, returns to idle and leaves no file.
        if (c.error) {
            EXPECT_EQ(transcriber.requests.size(), requestsBefore) << name;
            EXPECT_EQ(controller().status(), Status::idle) << name;
            EXPECT_EQ(controller().lastError(), *c.error) << name;
            EXPECT_TRUE(filesLeft().isEmpty()) << name;
        } else {
            ASSERT_EQ(transcriber.requests.size(), requestsBefore + 1) << name;
            transcriber.answer(SpeechResult::text(QStringLiteral("fine")));
            EXPECT_EQ(controller().status(), Status::idle) << name;
        }
        clock.advance(4s);
    }
}

TEST_F(AppControllerTakeTest, PermissionAndRecorderFailures)
{
    microphone.current = MicrophoneStatus::notDetermined;
    // While access is still undecided, the controller asks for it and stops with a message, with
    // no cue and no panel.
    controller().beginRecording();
    EXPECT_EQ(microphone.requests, 1);
    EXPECT_EQ(controller().lastError(), QStringLiteral("Allow microphone access, then try again."));
    EXPECT_TRUE(cues.played.isEmpty());
    EXPECT_FALSE(indicator.panelOpen());

    microphone.current = MicrophoneStatus::denied;
    // When access is denied, one alert plays and an error line reaches the log.
    controller().beginRecording();
    EXPECT_EQ(controller().lastError(), QStringLiteral("Microphone access is off — enable it in your desktop's privacy settings."));
    EXPECT_EQ(cues.played, QStringList{QStringLiteral("alert")});
    EXPECT_TRUE(log.lines().contains(test::LogCapture::Line{
        log::Level::Error, QStringLiteral("A take could not start: the sound server refuses microphone access.")}));

    microphone.current = MicrophoneStatus::authorized;
    recorder.startFailure = QStringLiteral("No microphone was found.");
    const int discardsBefore = recorder.discards;
    // A recorder that fails to start gives an error and is discarded at least twice. The status
    // returns to idle, and the session counter stays at 0.
    controller().beginRecording();
    EXPECT_EQ(controller().lastError(), QStringLiteral("Could not start recording: No microphone was found."));
    EXPECT_TRUE(log.lines().contains(test::LogCapture::Line{
        log::Level::Error, QStringLiteral("A take could not start: No microphone was found.")})) << log.texts().join(u'\n').toStdString();
    EXPECT_GT(recorder.discards, discardsBefore + 1);
    EXPECT_EQ(controller().status(), Status::idle);
    EXPECT_EQ(controller().recordingSession(), 0);

    recorder.startFailure.reset();
    // Once the recorder can start again, the error is cleared.
    controller().beginRecording();
    EXPECT_FALSE(controller().lastError());
}

TEST_F(AppControllerTakeTest, RecordingCapFinishesTheTakeAndShowsTheNotice)
{
    struct Case {
        SpeechProvider provider;
        std::chrono::milliseconds cap;
        QString notice;
    };
    // Google's cap is 55 s and the others' is 300 s. The cap shows in the notice and, in whole
    // seconds, in the first log line.
    const Case cases[] = {
        {SpeechProvider::google, 55s, QStringLiteral("Google only takes 55-second clips — switch provider in Settings.")},
        {SpeechProvider::openAI, 300s, QStringLiteral("Recording stopped at five minutes, the longest single take.")},
        {SpeechProvider::gemini, 300s, QStringLiteral("Recording stopped at five minutes, the longest single take.")},
    };
    for (const Case& c : cases) {
        providers.chosen = c.provider;
        controller().toggle();
        clock.advance(c.cap - 1ms);
        EXPECT_EQ(controller().status(), Status::recording);
        log.clear();
        // Reaching the cap finishes the take as a release would, with the notice left in
        // lastError.
        clock.advance(1ms);
        EXPECT_EQ(controller().status(), Status::transcribing);
        EXPECT_EQ(controller().lastError(), c.notice);
        EXPECT_EQ(log.texts().first(), QStringLiteral("hit the %1s recording cap").arg(c.cap.count() / 1000));
        // The take is still transcribed and typed.
        transcriber.answer(SpeechResult::text(QStringLiteral("long take")));
        EXPECT_EQ(typist.typed.last(), QStringLiteral("long take "));
        // Lets the panels close before the next provider's case.
        clock.advance(5s);
    }
}

TEST_F(AppControllerTakeTest, ATakeReleasedBeforeItsCapIsNotTouchedByIt)
{
    controller().toggle();
    clock.advance(10s);
    controller().toggle();
    transcriber.answer(SpeechResult::text(QStringLiteral("first")));
    controller().toggle();
    // The second take runs for 50 s. The first take's cap would fall due at 55 s, inside this
    // advance, and must not touch the second take.
    clock.advance(50s);
    EXPECT_EQ(controller().status(), Status::recording);
    EXPECT_FALSE(controller().lastError());
}

TEST_F(AppControllerTakeTest, WatchdogEndsATranscriptionThatNeverReturns)
{
    struct Case {
        std::chrono::milliseconds take;
        std::chrono::milliseconds watchdog;
        QString message;
    };
    // The watchdog grows with the take, and all three cases fit 60 s plus 1.5 times the take. For
    // example, 55 s gives 142.5 s, which the message rounds down to 142s.
    const Case cases[] = {
        {10s, 75s, QStringLiteral("Transcription timed out after 75s — check your firewall or VPN.")},
        {30s, 105s, QStringLiteral("Transcription timed out after 105s — check your firewall or VPN.")},
        {55s, 142500ms, QStringLiteral("Transcription timed out after 142s — check your firewall or VPN.")},
    };
    for (const Case& c : cases) {
        providers.chosen = SpeechProvider::openAI;
        controller().toggle();
        clock.advance(c.take);
        controller().toggle();
        clock.advance(c.watchdog - 1ms);
        EXPECT_EQ(controller().status(), Status::transcribing);
        clock.advance(1ms);
        EXPECT_EQ(controller().status(), Status::idle);
        EXPECT_EQ(controller().lastError(), c.message);
        // The timed-out request is cancelled and its file removed.
        EXPECT_TRUE(transcriber.requests.last()->cancelled);
        EXPECT_TRUE(filesLeft().isEmpty());
        // A transcript arriving afterwards is ignored.
        transcriber.answer(SpeechResult::text(QStringLiteral("too late")));
        EXPECT_TRUE(typist.typed.isEmpty());
        clock.advance(5s);
    }
    EXPECT_TRUE(log.texts().contains(QStringLiteral("watchdog fired — transcription never returned")));
}

TEST_F(AppControllerTakeTest, CancelledRecordingLeavesNothing)
{
    keyboard.fnDown();
    clock.advance(1s);
    // Another key pressed while fn is held cancels the take. It ends idle with no file and no
    // request, and the session counter then reads 2.
    keyboard.keyDown(124, ModifierBits::fn);
    EXPECT_EQ(controller().status(), Status::idle);
    EXPECT_EQ(controller().recordingSession(), 2);
    EXPECT_EQ(cues.played, QStringList{QStringLiteral("start")});
    keyboard.fnUp();
    // A minute later nothing has appeared, so no timer left by the cancelled take acts.
    clock.advance(60s);
    EXPECT_TRUE(filesLeft().isEmpty());
    EXPECT_FALSE(controller().lastError());
    EXPECT_TRUE(transcriber.requests.isEmpty());
    EXPECT_FALSE(indicator.panelOpen());
}

TEST_F(AppControllerTakeTest, CancelledTranscriptionShowsNothingAndALateAnswerCannotEndTheNextTake)
{
    controller().toggle();
    controller().toggle();
    // Stop from the indicator while transcribing cancels the request and removes the file.
    indicator.requestStop();
    EXPECT_EQ(controller().status(), Status::idle);
    EXPECT_TRUE(transcriber.requests[0]->cancelled);
    EXPECT_TRUE(filesLeft().isEmpty());
    EXPECT_TRUE(log.texts().contains(QStringLiteral("cancelled")));

    controller().toggle();
    ASSERT_EQ(controller().status(), Status::recording);
    // The second argument picks the first, cancelled request. Its answers arrive during the next
    // take and must change nothing.
    transcriber.answer(SpeechResult::cancelled(), 0);
    transcriber.answer(SpeechResult::text(QStringLiteral("late")), 0);
    EXPECT_EQ(controller().status(), Status::recording);
    EXPECT_EQ(indicator.label(), QStringLiteral("Listening ..."));
    EXPECT_FALSE(controller().lastError());
    EXPECT_TRUE(typist.typed.isEmpty());
}

TEST_F(AppControllerTakeTest, PressesWhileTranscribingDoNothingButSoundTheAlert)
{
    controller().setActivationMode(ActivationMode::toggle);
    keyboard.fnDown();
    // In toggle mode the first press starts a take, and the second stops it and transcribes.
    keyboard.fnUp();
    keyboard.fnDown();
    keyboard.fnUp();
    EXPECT_EQ(controller().status(), Status::transcribing);
    EXPECT_EQ(cues.played, (QStringList{QStringLiteral("start"), QStringLiteral("stop")}));
    // Only attempts to start a take sound the alert, the press and beginRecording, two in all.
    // Nothing else changes.
    keyboard.fnDown();
    keyboard.fnUp();
    controller().beginRecording();
    controller().finishRecording();
    EXPECT_EQ(controller().status(), Status::transcribing);
    EXPECT_EQ(transcriber.requests.size(), 1);
    EXPECT_EQ(cues.played, (QStringList{QStringLiteral("start"), QStringLiteral("stop"), QStringLiteral("alert"),
                                        QStringLiteral("alert")}));

    // Held past the delay in hold mode, the press is refused the same way.
    controller().setActivationMode(ActivationMode::hold);
    keyboard.fnDown();
    // 600 ms passes the hold delay, so the refused start plays the third alert, and the microphone
    // never opened to listen.
    clock.advance(600ms);
    keyboard.fnUp();
    EXPECT_EQ(cues.played.count(QStringLiteral("alert")), 3);
    EXPECT_EQ(recorder.listens, 0) << "the microphone opened for a take that cannot start";

    // Once the answer arrives, the next press starts recording with no alert.
    transcriber.answer(SpeechResult::text(QStringLiteral("one")));
    controller().setActivationMode(ActivationMode::toggle);
    keyboard.fnDown();
    EXPECT_EQ(controller().status(), Status::recording);
    EXPECT_EQ(cues.played.count(QStringLiteral("alert")), 3);
}

TEST_F(AppControllerTakeTest, TheMicrophoneOpensWhenTheShortcutGoesDownAndATakeBeginsWithWhatItHeard)
{
    // Let go before the hold delay: what was heard is dropped, no file, no cue.
    keyboard.fnDown();
    // The microphone starts listening on the press itself, before the hold delay.
    EXPECT_EQ(recorder.listens, 1);
    EXPECT_TRUE(recorder.listening);
    clock.advance(300ms);
    keyboard.fnUp();
    EXPECT_FALSE(recorder.listening);
    EXPECT_EQ(recorder.starts, 0);

    // Cancelled by another key before the delay: the same.
    keyboard.fnDown();
    EXPECT_TRUE(recorder.listening);
    // Another key pressed during the delay closes the microphone at once.
    keyboard.keyDown(124, ModifierBits::fn);
    EXPECT_FALSE(recorder.listening);
    keyboard.fnUp();
    clock.advance(1s);
    EXPECT_EQ(recorder.starts, 0);
    EXPECT_TRUE(filesLeft().isEmpty());
    EXPECT_TRUE(cues.played.isEmpty());

    // Held past the delay: the take starts at the same moment as before, with the audio in it.
    keyboard.fnDown();
    clock.advance(499ms);
    EXPECT_EQ(controller().status(), Status::idle);
    clock.advance(1ms);
    EXPECT_EQ(controller().status(), Status::recording);
    EXPECT_EQ(recorder.starts, 1);
    // The take is started from the audio already heard during the delay.
    EXPECT_TRUE(recorder.startedListening);
    EXPECT_EQ(cues.played, QStringList{QStringLiteral("start")});
    keyboard.fnUp();
    // Releasing then transcribes, just as in a plain hold.
    EXPECT_EQ(controller().status(), Status::transcribing);
}

TEST_F(AppControllerTakeTest, StaleStatusesHeal)
{
    controller().toggle();
    // The fake recorder appears to have stopped on its own. The next toggle finds the status at
    // recording with an idle recorder, logs the recovery and starts a fresh take as session 2.
    recorder.recording = false;
    controller().toggle();
    EXPECT_EQ(controller().status(), Status::recording);
    EXPECT_TRUE(log.texts().contains(QStringLiteral("status said recording but the recorder was idle — recovering")));
    EXPECT_EQ(controller().recordingSession(), 2);
}

TEST_F(AppControllerTakeTest, SpinnerRunsOnlyWhileTranscribing)
{
    controller().toggle();
    controller().toggle();
    QList<double> phases;
    // Each spinnerTick adds 0.12 to the phase. The ninth tick would pass 1, so the phase resets to
    // 0, and the tenth gives 0.12 again.
    for (int i = 0; i < 10; ++i) {
        clock.advance(AppController::spinnerTick);
        phases << controller().spinnerPhase();
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(phases[i], 0.12 * (i + 1), 1e-9);
    EXPECT_EQ(phases[8], 0.0);
    EXPECT_NEAR(phases[9], 0.12, 1e-9);
    // The phase returns to 0 when transcribing ends and stays there.
    transcriber.answer(SpeechResult::text(QStringLiteral("x")));
    EXPECT_EQ(controller().spinnerPhase(), 0.0);
    clock.advance(1s);
    EXPECT_EQ(controller().spinnerPhase(), 0.0);
}

TEST_F(AppControllerTakeTest, AnErrorWhileTranscribingGivesWayToTheTranscribingCapsule)
{
    controller().toggle();
    // 55 s reaches the google cap, so the take moves to transcribing and shows the cap notice.
    clock.advance(55s);
    // The cap notice shows while transcribing, then the transcribing capsule returns.
    EXPECT_TRUE(indicator.isShowingError());
    // Three seconds later the notice gives way to the transcribing label, with the capsule still
    // visible.
    clock.advance(3s);
    EXPECT_EQ(indicator.label(), QStringLiteral("Transcribing ..."));
    EXPECT_TRUE(indicator.isVisible());
}

TEST_F(AppControllerTakeTest, ANoticeAboutTheInputShowsInTheCapsuleAndTheLogWithoutAnAlert)
{
    const QString notice = QStringLiteral("Your chosen microphone is not connected, so this take records from the system default.");
    // The fake recorder reports this input notice when a take starts.
    recorder.inputNotice = notice;
    controller().toggle();
    ASSERT_EQ(controller().status(), Status::recording);
    // The notice uses the error phase of the capsule, but it is not set as lastError and plays no
    // alert.
    EXPECT_EQ(indicator.phase(), IndicatorPhase::error(notice));
    EXPECT_TRUE(log.texts().contains(notice));
    EXPECT_FALSE(controller().lastError()) << "a notice is no error";
    EXPECT_FALSE(cues.played.contains(QStringLiteral("alert")));
    // Then the take's own capsule again, and the next take says nothing.
    clock.advance(3s);
    EXPECT_EQ(indicator.phase(), IndicatorPhase::listening());
    controller().toggle();
    transcriber.answer(SpeechResult::text(QStringLiteral("fine")));
    log.clear();
    controller().toggle();
    // The notice belonged only to the earlier start, so the next take shows plain listening and
    // logs nothing about it.
    EXPECT_EQ(indicator.phase(), IndicatorPhase::listening());
    EXPECT_FALSE(log.texts().contains(notice));
}
