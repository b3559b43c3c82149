#include "UiFixture.h"

#include "ui/IndicatorWindow.h"
#include "ui/OnboardingController.h"
#include "ui/OnboardingModel.h"
#include "ui/PanelWindow.h"
#include "ui/PermissionPoll.h"
#include "ui/SettingsNavigator.h"
#include "ui/SettingsWindowController.h"

#include <QDir>

namespace velnora::test {
namespace {

// Renders every view as the user sees it, into $VELNORA_SCREENSHOT_DIR (default ./screenshots).
class Screenshots : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        m_folder = qEnvironmentVariable("VELNORA_SCREENSHOT_DIR", QStringLiteral("screenshots"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }

    void save(QQuickWindow* window, const QString& name)
    {
        ASSERT_TRUE(window) << name.toStdString();
        settle(700);
        // A window that just changed size shows its new size only from its next frame on.
        QImage image = window->grabWindow();
        for (int tries = 0; image.size() != window->size() * window->devicePixelRatio() && tries < 20; ++tries) {
            window->requestUpdate();
            settle(50);
            image = window->grabWindow();
        }
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        // A picture of one colour means nothing was drawn.
        const QColor corner = image.pixelColor(image.width() / 2, image.height() / 2);
        bool varied = false;
        for (int y = 0; y < image.height() && !varied; y += 7) {
            for (int x = 0; x < image.width() && !varied; x += 7)
                varied = image.pixelColor(x, y) != corner;
        }
        EXPECT_TRUE(varied) << name.toStdString() << " is blank";
        EXPECT_TRUE(image.save(QDir(m_folder).filePath(name + QStringLiteral(".png")))) << name.toStdString();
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
    controller().cancelTranscription();
    accessibility = false;
    ui().context().panelPermissions()->refresh();
    save(panel, QStringLiteral("panel-permissions-needed"));
}

TEST_F(Screenshots, CapsuleInEachPhase)
{
    ui();
    indicator.show(IndicatorPhase::listening());
    save(ui().indicator().window(), QStringLiteral("capsule-listening"));
    indicator.show(IndicatorPhase::transcribing());
    save(ui().indicator().window(), QStringLiteral("capsule-transcribing"));
    indicator.show(IndicatorPhase::success());
    save(ui().indicator().window(), QStringLiteral("capsule-success"));
    indicator.show(IndicatorPhase::error(QStringLiteral("No speech was recognized. Please try again.")));
    save(ui().indicator().window(), QStringLiteral("capsule-error"));
    indicator.show(IndicatorPhase::error(QStringLiteral(
        "The OpenAI API key was rejected (HTTP 401). Check the key in Settings → Providers, or choose another "
        "provider. The message from the server was: Incorrect API key provided. You can find your API key at the "
        "provider's console page.")));
    save(ui().indicator().window(), QStringLiteral("capsule-error-long"));
}

TEST_F(Screenshots, EveryPane)
{
    QQuickWindow* window = showSettings();
    for (const auto& tab : SettingsNavigator::all()) {
        openPane(QString::fromLatin1(tab.id));
        save(window, QStringLiteral("settings-") + QString::fromLatin1(tab.id));
    }
}

TEST_F(Screenshots, OnboardingEveryStep)
{
    accessibility = false;
    keyboard.trusted = false;
    ui().onboarding().present();
    QQuickWindow* window = ui().onboarding().window();
    OnboardingModel& model = *ui().onboarding().model();
    for (OnboardingStep step : OnboardingSteps::all) {
        while (model.step() != step)
            model.advance();
        const QString name = QStringLiteral("onboarding-") + OnboardingSteps::name(step);
        if (step == OnboardingStep::permissions) {
            model.requestAccessibility();
            save(window, name + QStringLiteral("-waiting"));
            accessibility = true;
            keyboard.trusted = true;
            clock.advance(OnboardingModel::permissionWatchInterval);
        }
        if (step == OnboardingStep::tryIt) {
            save(window, name + QStringLiteral("-empty"));
            controller().startHotkeyIfPossible();
            holdFn(std::chrono::milliseconds(800));
            transcriber.answer(SpeechResult::text(QStringLiteral("Hello from the practice box.")));
        }
        if (step == OnboardingStep::done)
            controller().setLanguage(QStringLiteral("fa-IR"));
        save(window, name);
    }
}

} // namespace
} // namespace velnora::test
