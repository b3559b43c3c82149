/*
 * Provides a test double for each collaborator an AppController needs, plus a gtest fixture that
 * builds one controller over them. The doubles record what they were asked to do, such as cues
 * played, text typed or transcription requests, in public fields. Tests set other public fields to
 * steer outcomes, such as a start failure or a typing failure. Fixture members are built in
 * declaration order: preferences are cleared first, later members take references to earlier ones,
 * and SetUp hands all of them to a fresh controller. A test presses fn on the keyboard double,
 * advances the manual clock and answers transcription requests by hand.
 */
#pragma once

#include "core/controller/AppController.h"
#include "core/indicator/RecordingIndicator.h"
#include "core/indicator/TextMeasurer.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/fakes/FakeKeyboardBackend.h"
#include "text/TermStore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace velnora::test {

// Reports whatever status a test puts in current; request only counts calls and never changes the
// status.
class FakeMicrophone final : public MicrophonePermission {
public:
    MicrophoneStatus current = MicrophoneStatus::authorized;
    int requests = 0;
    MicrophoneStatus status() const override { return current; }
    void request() override { ++requests; }
};

// Writes a real file per take, so the tests can see it removed. Its audio is what a microphone
// heard in the half second before the take and while it was recorded, unless a test sets it.
class FakeRecorder final : public TakeRecorder {
public:
    // Keeps a reference to the clock, so the clock must outlive the recorder; in the fixture it is
    // declared earlier and so is destroyed later.
    FakeRecorder(const QString& folder, const Clock& clock) : m_folder(folder), m_clock(clock) { }

    // When set, stop reports this length instead of one worked out from the clock.
    std::optional<std::chrono::milliseconds> audio;
    // When set, start returns it after discarding any pending file, writing nothing and leaving
    // starts unchanged.
    std::optional<QString> startFailure;
    bool recording = false;
    QString pending;
    int starts = 0;
    int discards = 0;
    int listens = 0;
    // What the next take says about its input.
    std::optional<QString> inputNotice;
    bool listening = false;
    bool startedListening = false; // the last take began with what the microphone heard before

    void listen() override
    {
        ++listens;
        listening = true;
    }
    std::optional<QString> start() override
    {
        startedListening = listening;
        listening = false;
        // A file still pending from an unstopped take is removed first; because discardPending
        // always counts, every start also adds one to discards.
        discardPending();
        if (startFailure)
            return startFailure;
        ++starts;
        // Files are numbered by successful starts, so the second one writes Velnora-take2.flac in
        // the folder.
        pending = QDir(m_folder).filePath(QStringLiteral("Velnora-take%1.flac").arg(starts));
        QFile file(pending);
        file.open(QIODevice::WriteOnly);
        // The file holds just these four bytes; it exists so tests can watch it being removed.
        file.write("fLaC");
        recording = true;
        m_startedAt = m_clock.elapsed();
        return std::nullopt;
    }
    Stopped stop() override
    {
        // Stopping while idle gives an empty path and an error text and changes no state.
        if (!recording)
            return {QString(), QStringLiteral("The recorder was not recording.")};
        recording = false;
        const QString file = pending;
        pending.clear();
        // Without audio set, the length is the time since start plus 500 ms for the half second
        // heard before the take: started at 1000 ms and stopped at 3000 ms gives 2500 ms.
        return {file, QString(), audio.value_or(m_clock.elapsed() - m_startedAt + std::chrono::milliseconds(500))};
    }
    bool isRecording() const override { return recording; }
    // Hands the notice out once; the next call returns nullopt until a test sets another.
    std::optional<QString> takeInputNotice() override { return std::exchange(inputNotice, std::nullopt); }
    void discardPending() override
    {
        ++discards;
        listening = false;
        if (!pending.isEmpty())
            QFile::remove(pending);
        pending.clear();
    }

private:
    QString m_folder;
    const Clock& m_clock;
    std::chrono::milliseconds m_startedAt{};
};

class FakeCues final : public TakeCues {
public:
    QStringList played;
    void playStart() override { played << QStringLiteral("start"); }
    void playStop() override { played << QStringLiteral("stop"); }
    void playAlert() override { played << QStringLiteral("alert"); }
};

// Model and key are the provider's raw name with a fixed suffix, and each refresh is logged as raw
// name, slash, key.
class FakeProviders final : public ProviderChoice {
public:
    SpeechProvider chosen = SpeechProvider::google;
    QStringList refreshes;
    SpeechProvider provider() const override { return chosen; }
    QString model(SpeechProvider p) const override { return SpeechProviders::raw(p) + QStringLiteral("-model"); }
    QString key(SpeechProvider p) const override { return SpeechProviders::raw(p) + QStringLiteral("-key"); }
    void refreshModelsIfStale(SpeechProvider p, const QString& key) override
    {
        refreshes << SpeechProviders::raw(p) + u'/' + key;
    }
};

// Holds each request until the test answers it.
class FakeTranscriber final : public TakeTranscriber {
public:
    // One request with its callback; the handle and the requests list share it, so a cancelled
    // handle marks the entry the test still sees.
    struct Pending {
        SpeechRequest request;
        std::function<void(const SpeechResult&)> done;
        bool cancelled = false;
    };
    QList<SpeechProvider> prewarmed;
    QList<std::shared_ptr<Pending>> requests;

    void prewarm(SpeechProvider provider) override { prewarmed << provider; }
    std::unique_ptr<TranscriptionHandle> transcribe(const SpeechRequest& request,
                                                    std::function<void(const SpeechResult&)> done) override
    {
        auto pending = std::make_shared<Pending>(Pending{request, std::move(done)});
        requests << pending;
        struct Handle final : TranscriptionHandle {
            std::shared_ptr<Pending> pending;
            // Cancelling only sets the flag; answer does not check it and still calls done.
            void cancel() override { pending->cancelled = true; }
        };
        auto handle = std::make_unique<Handle>();
        handle->pending = pending;
        return handle;
    }
    void answer(const SpeechResult& result, int index = -1)
    {
        // A negative index answers the most recent request; there must be at least one request, or
        // at throws out of range.
        const auto& pending = requests.at(index < 0 ? requests.size() - 1 : index);
        pending->done(result);
    }
};

class FakeTypist final : public TakeTypist {
public:
    QStringList typed;
    std::optional<QString> failure;
    // Calls done before returning; on failure nothing is added to typed and done receives the
    // failure text.
    void type(const QString& text, std::function<void(std::optional<QString>)> done) override
    {
        if (!failure)
            typed << text;
        done(failure);
    }
};

// Sizes grow with character count: 7 per character on a line, 8 on a label, and 16 per line of
// height. Wrapping rounds up, so 10 characters at width 30 give ceil(70/30) = 3 lines, or 48.
class FixedMeasurer final : public TextMeasurer {
public:
    double singleLineWidth(const QString& text) const override { return 7.0 * text.size(); }
    double lineHeight() const override { return 16; }
    double wrappedHeight(const QString& text, double width) const override
    {
        return 16 * std::ceil(7.0 * text.size() / width);
    }
    double labelWidth(const QString& text) const override { return 8.0 * text.size(); }
};

// A controller wired to fakes, on virtual time, against empty preferences.
class ControllerFixture : public ::testing::Test {
protected:
    // Runs after every member is constructed, so the references the controller gets are all to
    // live objects.
    void SetUp() override { m_controller = std::make_unique<AppController>(neighbours()); }

    AppController& controller() { return *m_controller; }
    DictationNeighbours neighbours()
    {
        // Hands over references to fixture members; the controller must not outlive them.
        return {clock, keyboard, microphone, recorder, cues, providers, transcriber, typist, indicator, terms};
    }
    // Lists regular files in the take folder, that is, takes not yet removed.
    QStringList filesLeft() const { return QDir(folder.path()).entryList(QDir::Files); }

    // Holds fn for the given time and lets go.
    void holdFn(std::chrono::milliseconds duration)
    {
        keyboard.fnDown();
        clock.advance(duration);
        keyboard.fnUp();
    }

    // First, so every neighbour below starts from empty preferences.
    struct EmptyPreferences {
        EmptyPreferences() { QSettings(QStringLiteral("Velnora"), QStringLiteral("Velnora")).clear(); }
    } emptyPreferences;
    LogCapture log;
    ManualClock clock;
    FakeKeyboardBackend keyboard;
    FakeMicrophone microphone;
    QTemporaryDir folder;
    // Its initializer reads folder and clock, which are declared above and so are already
    // constructed.
    FakeRecorder recorder{folder.path(), clock};
    FakeCues cues;
    FakeProviders providers;
    FakeTranscriber transcriber;
    FakeTypist typist;
    FixedMeasurer measurer;
    // Needs clock and measurer, both declared earlier.
    RecordingIndicator indicator{clock, measurer};
    TermStore terms;

private:
    // Declared last, so it is destroyed first, before the members it refers to.
    std::unique_ptr<AppController> m_controller;
};

} // namespace velnora::test
