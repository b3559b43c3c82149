/*
 * Checks the diagnostics that AboutPaneModel copies: eight lines built from the controller,
 * providers, permissions and the session's environment variables. The copied flag stays set for 2
 * s of fake clock time.
 */
#include "UiFixture.h"

#include "ui/settings/AboutPaneModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSysInfo>

namespace velnora::test {
namespace {

class AboutPaneModelTest : public UiFixture { };

TEST_F(AboutPaneModelTest, EightLinesOnTheClipboardAndCopiedForTwoSeconds)
{
    // The session type and desktop appear after the OS name on the System line.
    qputenv("XDG_SESSION_TYPE", "x11");
    qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    controller().setLanguage(QStringLiteral("fa-IR"));
    controller().setShortcut(Shortcut{49, ModifierBits::control});
    controller().setActivationMode(ActivationMode::toggle);
    providers.setProvider(SpeechProvider::openAI);
    microphone.current = MicrophoneStatus::denied;
    AboutPaneModel diagnostics(controller(), providers, permissions, clock);

    diagnostics.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Velnora %1 (build %2)\n").arg(UiContext::version(), UiContext::build())
                  + QStringLiteral("System: ") + QSysInfo::prettyProductName() + QStringLiteral(", x11, XFCE\n")
                  + QStringLiteral("Language: fa-IR\nProvider: openAI\nModel: ") + providers.model(SpeechProvider::openAI)
                  + QStringLiteral("\nShortcut: Ctrl+Space (toggle)\nKeyboard access: true\nMicrophone: false"));
    EXPECT_TRUE(diagnostics.copied());
    // copied() holds until 1999 ms and clears at exactly 2000 ms.
    clock.advance(std::chrono::milliseconds(1999));
    EXPECT_TRUE(diagnostics.copied());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(diagnostics.copied());
}

} // namespace
} // namespace velnora::test
