/*
 * Renders views in chosen states to PNG files, so the UI can be looked over by eye; each save also
 * fails the test if nothing was drawn. The Screenshots fixture maps fn to Right Ctrl for the whole
 * test and restores it afterwards, and save() waits for a frame at the window's current size
 * before writing the file. ProviderScreenshots adds a held model verifier, a fake model hub with a
 * large weights file and a cloud that lists models, so every download and key state can be
 * reached. MicrophoneScreenshots starts a sound server with two inputs, one playing a recording,
 * so the level meters move.
 */
#include "UiFixture.h"

#include "core/audio/LevelMeter.h"
#include "desktop/WaylandAdvice.h"
#include "ui/indicator/IndicatorWindow.h"
#include "ui/onboarding/OnboardingController.h"
#include "ui/onboarding/OnboardingModel.h"
#include "ui/panel/PanelWindow.h"
#include "ui/PermissionPoll.h"
#include "ui/settings/SettingsNavigator.h"
#include "ui/settings/SettingsWindowController.h"
#include "providers/KeyStore.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

namespace velnora::test {
namespace {

// Renders every view as the user sees it, into $VELNORA_SCREENSHOT_DIR (default ./screenshots),
// with the key names of an X11 session, where Right Ctrl plays fn.
class Screenshots : public UiFixture {
protected:
    void SetUp() override
    {
        // The key role is set before the base SetUp, so the interface and everything built
        // afterwards show Right Ctrl key names.
        Shortcut::setFnRoleKey(FnRoleKeys::rightCtrl);
        UiFixture::SetUp();
        m_folder = qEnvironmentVariable("VELNORA_SCREENSHOT_DIR", QStringLiteral("screenshots"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }

    void save(QQuickWindow* window, const QString& name)
    {
        ASSERT_TRUE(window) << name.toStdString();
        // Gives bindings and transitions 700 ms of wall time to finish before the capture.
        settle(700);
        // A window that just changed size shows its new size only from its next frame on.
        QImage image = window->grabWindow();
        // Tries up to 20 more captures, 50 ms apart, until the image matches the window's size in
        // device pixels; a window that never matches is saved at whatever size the last capture
        // had.
        for (int tries = 0; image.size() != window->size() * window->devicePixelRatio() && tries < 20; ++tries) {
            window->requestUpdate();
            settle(50);
            image = window->grabWindow();
        }
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        // A picture of one colour means nothing was drawn.
        const QColor corner = image.pixelColor(image.width() / 2, image.height() / 2);
        bool varied = false;
        // Every seventh pixel in both directions is compared with the one at the centre, named
        // corner, and sampling stops at the first difference.
        for (int y = 0; y < image.height() && !varied; y += 7) {
            for (int x = 0; x < image.width() && !varied; x += 7)
                varied = image.pixelColor(x, y) != corner;
        }
        EXPECT_TRUE(varied) << name.toStdString() << " is blank";
        // The file is named after the shot, for example panel-idle.png.
        EXPECT_TRUE(image.save(QDir(m_folder).filePath(name + QStringLiteral(".png")))) << name.toStdString();
    }

    void TearDown() override
    {
        UiFixture::TearDown();
        // Restores the fn role key so the tests that follow see the default mapping.
        Shortcut::setFnRoleKey(FnRoleKeys::fn);
    }

    QString m_folder;
};

TEST_F(Screenshots, PanelInEachStatus)
{
    QQuickWindow* panel = showPanel();
    save(panel, QStringLiteral("panel-idle"));
    startTake();
    save(panel, QStringLiteral("panel-recording"));
    keyboard.fnUp();
    save(panel, QStringLiteral("panel-transcribing"));
    // Cancelling returns to idle before permissions are taken away, so the last shot shows the
    // permissions state instead of a take.
    controller().cancelTranscription();
    accessibility = false;
    // The permission check reads the accessibility field through a lambda, so it sees the change
    // only when refreshed.
    ui().context().panelPermissions()->refresh();
    save(panel, QStringLiteral("panel-permissions-needed"));
}

TEST_F(Screenshots, CapsuleInEachPhase)
{
    ui();
    // Phases are set on the indicator directly, with no controller take, so each one stays put for
    // its capture.
    indicator.show(IndicatorPhase::listening());
    save(ui().indicator().window(), QStringLiteral("capsule-listening"));
    indicator.show(IndicatorPhase::transcribing());
    save(ui().indicator().window(), QStringLiteral("capsule-transcribing"));
    indicator.show(IndicatorPhase::success());
    save(ui().indicator().window(), QStringLiteral("capsule-success"));
    indicator.show(IndicatorPhase::error(QStringLiteral("No speech was recognized. Please try again.")));
    save(ui().indicator().window(), QStringLiteral("capsule-error"));
    // A long message is captured as well as the short one, so the way the capsule lays out long
    // text can be seen.
    indicator.show(IndicatorPhase::error(QStringLiteral(
        "The OpenAI API key was rejected (HTTP 401). Check the key in Settings → Providers, or choose another "
        "provider. The message from the server was: Incorrect API key provided. You can find your API key at the "
        "provider's console page.")));
    save(ui().indicator().window(), QStringLiteral("capsule-error-long"));
}

TEST_F(Screenshots, EveryPane)
{
    QQuickWindow* window = showSettings();
    // Each tab is opened by its id through the tab button, so every pane is reached as a user
    // would click it.
    for (const auto& tab : SettingsNavigator::all()) {
        openPane(QString::fromLatin1(tab.id));
        save(window, QStringLiteral("settings-") + QString::fromLatin1(tab.id));
    }
}

TEST_F(Screenshots, LanguageAndTermsPanes)
{
    // Setting the language before the window opens means every pane is laid out right to left from
    // the start.
    controller().setLanguage(QStringLiteral("fa-IR"));
    QQuickWindow* window = showSettings();
    openPane(QStringLiteral("language"));
    save(window, QStringLiteral("settings-language-persian"));
    openPane(QStringLiteral("terms"));
    save(window, QStringLiteral("settings-terms-persian"));
    QQuickItem* pane = currentPane();
    // Scrolls the terms pane to its last line.
    pane->setProperty("contentY", pane->property("contentHeight").toReal() - pane->height());
    save(window, QStringLiteral("settings-terms-persian-end"));

    QFile rules(root.filePath(QStringLiteral("one.json")));
    ASSERT_TRUE(rules.open(QIODevice::WriteOnly));
    // One Persian spoken phrase mapped to an English typed word, written as a raw UTF-8 literal.
    rules.write(R"([{"spoken": "دیپلوی کن", "typed": "deploy"}])");
    rules.close();
    // The scripted chooser hands this file to the next import, so importTerms opens no real
    // dialog.
    files.answers << rules.fileName();
    QObject* model = pane->findChild<QObject*>(QStringLiteral("termsModel"));
    QMetaObject::invokeMethod(model, "importTerms");
    save(window, QStringLiteral("settings-terms-alert"));
    // The alert is dismissed so it does not cover the English shots.
    QMetaObject::invokeMethod(model, "dismissMessage");

    controller().setLanguage(QStringLiteral("en-US"));
    openPane(QStringLiteral("language"));
    // Leaving for another pane and returning shows terms after the language change.
    openPane(QStringLiteral("terms"));
    save(window, QStringLiteral("settings-terms-english-empty"));
}

class ProviderScreenshots : public Screenshots {
protected:
    void SetUp() override
    {
        Screenshots::SetUp();
        // Any saved key and downloaded model are removed, so each test starts with no key and no
        // model.
        QFile::remove(KeyStore::file());
        QDir(LocalModel::baseDirectory()).removeRecursively();
        // Must come before the first downloads() call, which copies the verifier when it builds
        // the manager.
        verifier = held;
        QByteArray weights(40'000'000, Qt::Uninitialized);
        // A fixed seed fills 40,000,000 bytes, or 10,000,000 32-bit words, with the same noise
        // each run, so the file takes real time to download.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(weights.data()), weights.size() / 4);
        hub.add({QStringLiteral("config.json"), QStringLiteral("file"), QByteArray("{}")});
        hub.add({QStringLiteral("model.safetensors"), QStringLiteral("file"), weights});
        // Every request to the fake cloud gets the same two model ids, which is enough for the key
        // check to finish.
        cloud.setHandler([](const HttpTestServer::Request&) {
            HttpTestServer::Response response;
            response.body = R"({"data":[{"id":"whisper-1"},{"id":"gpt-4o-transcribe"}]})";
            return response;
        });
    }
    void TearDown() override
    {
        Screenshots::TearDown();
        QDir(LocalModel::baseDirectory()).removeRecursively();
        QFile::remove(KeyStore::file());
    }
    QQuickWindow* showProviders(SpeechProvider provider)
    {
        // The provider is set before the pane opens, so the pane first shows that provider's
        // section.
        providers.setProvider(provider);
        openPane(QStringLiteral("providers"));
        return ui().settingsWindow().window();
    }
    // Scrolls the pane to its end, where the section of the chosen provider is.
    void scrollDown()
    {
        // Settles first so the content height includes sections that have just grown.
        settle();
        QQuickItem* pane = currentPane();
        // The lower bound of zero keeps a pane shorter than its view from being scrolled to a
        // negative offset.
        pane->setProperty("contentY", std::max(0.0, pane->property("contentHeight").toDouble() - pane->height()));
    }

    std::shared_ptr<HeldVerifier> held = std::make_shared<HeldVerifier>();
};

TEST_F(ProviderScreenshots, ProvidersPaneInEachDownloadState)
{
    QQuickWindow* window = showProviders(SpeechProvider::local);
    scrollDown();
    save(window, QStringLiteral("providers-model-absent"));

    // The first weights request stalls after 17,000,000 bytes, which leaves the download part
    // done.
    hub.once(QStringLiteral("model.safetensors"), [](HttpTestServer::Response& response) { response.stallAfter = 17'000'000; });
    downloads().start();
    // 17,000,002 is the 2-byte config.json plus the 17,000,000 weight bytes sent before the stall.
    ASSERT_TRUE(test::waitUntil([&] { return downloads().completedBytes() == 17'000'002; }));
    // Virtual time moves on in two one-second steps while the transfer is stalled, before the
    // downloading shot.
    clock.advance(std::chrono::seconds(1));
    clock.advance(std::chrono::seconds(1));
    scrollDown();
    save(window, QStringLiteral("providers-model-downloading"));
    downloads().pause();
    scrollDown();
    save(window, QStringLiteral("providers-model-paused"));
    downloads().resume();
    // The held verifier keeps the manager installing until the test releases it.
    ASSERT_TRUE(test::waitUntil([&] { return downloads().state() == ModelDownloadManager::State::installing; }));
    scrollDown();
    save(window, QStringLiteral("providers-model-installing"));
    // Releases the held verification with no value, after which the wait expects the model ready.
    held->pending(std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return downloads().state() == ModelDownloadManager::State::ready; }));
    scrollDown();
    save(window, QStringLiteral("providers-model-ready"));

    downloads().deleteModel();
    // After deleting the model, the next weights request answers 500, so the download ends failed.
    hub.once(QStringLiteral("model.safetensors"), [](HttpTestServer::Response& response) { response.status = 500; });
    downloads().start();
    ASSERT_TRUE(test::waitUntil([&] { return downloads().state() == ModelDownloadManager::State::failed; }));
    scrollDown();
    save(window, QStringLiteral("providers-model-failed"));
}

TEST_F(ProviderScreenshots, ProvidersPaneInEachKeyState)
{
    QQuickWindow* window = showProviders(SpeechProvider::openAI);
    scrollDown();
    save(window, QStringLiteral("providers-key-none"));
    // The key editor is reached through the pane's keys object, and its properties and methods are
    // driven directly instead of typing.
    auto* keys = currentPane()->property("keys").value<QObject*>();
    keys->setProperty("keyDraft", QStringLiteral("sk-proj-4f9a2c7e1b8d"));
    keys->setProperty("editingKey", true);
    scrollDown();
    save(window, QStringLiteral("providers-key-typing"));
    QMetaObject::invokeMethod(keys, "saveKey");
    scrollDown();
    save(window, QStringLiteral("providers-key-saved"));
    QMetaObject::invokeMethod(keys, "reveal");
    scrollDown();
    save(window, QStringLiteral("providers-key-revealed"));
    QMetaObject::invokeMethod(keys, "replace");
    scrollDown();
    save(window, QStringLiteral("providers-key-replacing"));
    QMetaObject::invokeMethod(keys, "cancelReplace");
    // The replace is cancelled first, so the check runs on the saved key against the fake cloud.
    QMetaObject::invokeMethod(keys, "check");
    ASSERT_TRUE(test::waitUntil([&] { return keys->property("hasCheckResult").toBool(); }));
    scrollDown();
    save(window, QStringLiteral("providers-key-tested"));
}

TEST_F(Screenshots, OnboardingEveryStep)
{
    // Both permissions start denied, so the permissions step shows its waiting state.
    accessibility = false;
    keyboard.trusted = false;
    ui().onboarding().present();
    QQuickWindow* window = ui().onboarding().window();
    OnboardingModel& model = *ui().onboarding().model();
    for (OnboardingStep step : OnboardingSteps::all) {
        // Steps are visited in the order of OnboardingSteps::all, and advancing reaches each step
        // only if the model moves through them in that order.
        while (model.step() != step)
            model.advance();
        const QString name = QStringLiteral("onboarding-") + OnboardingSteps::name(step);
        if (step == OnboardingStep::permissions) {
            model.requestAccessibility();
            save(window, name + QStringLiteral("-waiting"));
            accessibility = true;
            keyboard.trusted = true;
            // Grants both permissions, then one watch interval of virtual time lets the model
            // notice them.
            clock.advance(OnboardingModel::permissionWatchInterval);
        }
        if (step == OnboardingStep::tryIt) {
            save(window, name + QStringLiteral("-empty"));
            controller().startHotkeyIfPossible();
            // The hotkey is started and fn held for 800 ms, and the transcriber then answers, so
            // the practice box holds text in the shot.
            holdFn(std::chrono::milliseconds(800));
            transcriber.answer(SpeechResult::text(QStringLiteral("Hello from the practice box.")));
        }
        if (step == OnboardingStep::done)
            controller().setLanguage(QStringLiteral("fa-IR"));
        save(window, name);
    }
}

// Two microphones, the chosen one hearing speech.
class MicrophoneScreenshots : public Screenshots {
protected:
    void SetUp() override
    {
        Screenshots::SetUp();
        // A sound server that failed to start fails the set-up with its error text.
        ASSERT_TRUE(pulse.error().isEmpty()) << pulse.error().toStdString();
        ASSERT_TRUE(pulse.addDeskAndHeadset());
        ASSERT_TRUE(pulse.playInto(QStringLiteral("headset"), PulseServer::jfkRecording()));
        // The headset is chosen because it is the input the recording plays into, so its meter
        // moves.
        microphones().setInputDevice(QStringLiteral("headset"));
    }
    PulseServer pulse;
};

TEST_F(MicrophoneScreenshots, TheMeterBesideTheMenuAndInTheOnboarding)
{
    QQuickWindow* window = showSettings();
    // Waits in wall time until the meter fill is wider than 20, so the shot shows a moving level.
    ASSERT_TRUE(waitUntil([&] { return item(window, QStringLiteral("inputLevelFill"))->width() > 20; }));
    save(window, QStringLiteral("settings-general-microphone"));
    click(window, item(window, QStringLiteral("inputDevice")));
    save(window, QStringLiteral("settings-general-microphone-menu"));
    click(window, item(window, QStringLiteral("inputDeviceOption_desk")));
    // After switching to the silent desk microphone, the hint delay in virtual time lets the
    // meter's silence hint show.
    clock.advance(LevelMeter::hintDelay);
    save(window, QStringLiteral("settings-general-microphone-silent"));
    window->close();

    // The headset is chosen again so the onboarding meter also hears the recording.
    microphones().setInputDevice(QStringLiteral("headset"));
    ui().onboarding().present();
    OnboardingModel& model = *ui().onboarding().model();
    while (model.step() != OnboardingStep::permissions)
        model.advance();
    ASSERT_TRUE(waitUntil([&] { return item(ui().onboarding().window(), QStringLiteral("onboardingLevelFill"))->width() > 20; }));
    save(ui().onboarding().window(), QStringLiteral("onboarding-permissions-meter"));
}

// A Wayland desktop that offers no way to read keys: the card says what the user can do.
TEST_F(Screenshots, OnboardingPermissionsWhereKeysCannotBeRead)
{
    accessibility = false;
    keyboard.trusted = false;
    // The advice combines GNOME's key-binding commands with the input-group advice, separated by a
    // space.
    permissions.setAccessibilityAdvice(WaylandAdvice::bindCommands({QStringLiteral("GNOME")}) + u' '
                                       + WaylandAdvice::inputGroup.toString());
    ui().onboarding().present();
    OnboardingModel& model = *ui().onboarding().model();
    while (model.step() != OnboardingStep::permissions)
        model.advance();
    save(ui().onboarding().window(), QStringLiteral("onboarding-permissions-advice"));
}

} // namespace
} // namespace velnora::test
