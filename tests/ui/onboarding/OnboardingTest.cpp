/*
 * Drives the onboarding card through the UiFixture and checks what it shows and does. Tests
 * present the window and move the OnboardingModel forward and back by clicks, Return and Escape,
 * or direct advance() calls. They then check QML items found by objectName, the completion flag
 * stored in QSettings, and the fixture's fakes: sound player, URL opener, typist, transcriber,
 * permissions and clock. Slides and fades run asynchronously, so tests call settle() or
 * eventually() before reading positions, and walkTo waits for stepsInPlace. The subclasses change
 * fixture fakes in their constructors, so the card already sees those conditions when a test body
 * first presents it.
 */
#include "UiFixture.h"

#include "common/PlatformTexts.h"
#include "desktop/WaylandAdvice.h"
#include "text/Languages.h"
#include "ui/LanguageListModel.h"
#include "ui/onboarding/OnboardingController.h"
#include "ui/onboarding/OnboardingModel.h"
#include "ui/settings/SettingsWindowController.h"

#include <QSettings>
#include <QTest>

namespace velnora::test {
namespace {

using namespace std::chrono_literals;

// Adds onboarding helpers to the fixture. Each lookup goes through ui().onboarding(), so after the
// card closes window() yields null and find() has no window to search.
class OnboardingTest : public UiFixture {
protected:
    // Settling after present() lets the window be created and laid out before the caller inspects
    // it.
    QQuickWindow* showOnboarding()
    {
        ui().onboarding().present();
        settle();
        return ui().onboarding().window();
    }
    // Dereferences the controller's model pointer unchecked, so it is only used while the
    // onboarding has one.
    OnboardingModel& model() { return *ui().onboarding().model(); }
    QQuickWindow* window() { return ui().onboarding().window(); }
    // Matches by objectName inside the current onboarding window only; the name is read as
    // Latin-1.
    QQuickItem* find(const char* name) { return item(window(), QString::fromLatin1(name)); }
    void clickPrimary() { click(window(), find("primaryButton")); }
    // Calls advance() directly rather than clicking, so a disabled primary button does not stop
    // it. The target must be reachable by repeated advance() calls, or the loop never ends.
    void walkTo(OnboardingStep step)
    {
        while (model().step() != step)
            model().advance();
        // Waiting until every slot rests keeps later x, opacity and click checks from landing
        // mid-slide.
        EXPECT_TRUE(eventually([&] { return stepsInPlace(); }));
    }
    // Every step's slot where it rests: the current one in place and opaque, the others hidden.
    bool stepsInPlace()
    {
        bool inPlace = true;
        // A std::function is needed because the lambda calls itself to walk the whole item tree.
        const std::function<void(QQuickItem*)> visit = [&](QQuickItem* at) {
            const QVariant current = at->property("isCurrent");
            // Only items carrying both isCurrent and distance count as step slots; every other
            // item is skipped but its children are still visited.
            if (current.isValid() && at->property("distance").isValid()) {
                // The current slot must sit at x 0 with full opacity; any other slot only has to
                // be invisible, wherever it is.
                if (current.toBool() ? at->x() != 0.0 || at->opacity() != 1.0 : at->isVisible())
                    inPlace = false;
            }
            for (QQuickItem* child : at->childItems())
                visit(child);
        };
        visit(window()->contentItem());
        return inPlace;
    }
    // Whether a visible item of the card shows exactly `shown`.
    bool showsText(QStringView shown)
    {
        bool found = false;
        const std::function<void(QQuickItem*)> visit = [&](QQuickItem* at) {
            // isVisible is the effective visibility in Qt Quick, so text under a hidden ancestor
            // never counts. The walk does not stop at the first match.
            if (at->isVisible() && at->property("text").toString() == shown)
                found = true;
            for (QQuickItem* child : at->childItems())
                visit(child);
        };
        visit(window()->contentItem());
        return found;
    }
    // Reads the stored key straight from QSettings (organisation and application both "Velnora"),
    // so it checks what was persisted rather than any in-memory state.
    static bool completedStored()
    {
        return QSettings(QStringLiteral("Velnora"), QStringLiteral("Velnora")).value(OnboardingController::completedKey).toBool();
    }
    // A whole take in hold mode: fn held past the hold delay, then the provider's answer.
    void take(const QString& transcript)
    {
        // The shortcut is started first so that holding fn for 800 ms begins a take; the
        // transcriber's answer then finishes it, and settle lets the result reach the model and
        // QML.
        controller().startHotkeyIfPossible();
        holdFn(800ms);
        transcriber.answer(SpeechResult::text(transcript));
        settle();
    }
};

class TraylessOnboardingTest : public OnboardingTest {
protected:
    // Set before any test body runs, so the first present already picks the no-tray texts.
    TraylessOnboardingTest() { trayShown = false; }
};

class UntrustedOnboardingTest : public OnboardingTest {
protected:
    // Both the accessibility grant and keyboard trust start off, so the permissions step opens
    // ungranted and the shortcut cannot start until a poll sees them turned on.
    UntrustedOnboardingTest()
    {
        accessibility = false;
        keyboard.trusted = false;
    }
};

TEST_F(OnboardingTest, TheCardFloatsInATransparentFramelessWindow)
{
    QQuickWindow* shown = showOnboarding();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->size(), OnboardingController::windowSize);
    // A frameless window whose clear colour has zero alpha leaves only the card itself visible.
    EXPECT_TRUE(shown->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(shown->color().alpha(), 0);
    EXPECT_EQ(find("onboardingCard")->size(), QSizeF(620, 660));
    EXPECT_EQ(find("closeButton")->property("tooltip").toString(),
              QStringLiteral("Close — the onboarding will open again next time"));

    // A second present brings the same card forward.
    ui().onboarding().present();
    EXPECT_EQ(window(), shown);
}

TEST_F(OnboardingTest, TheCardSitsCentredAndRaisedByAFortiethOfTheScreen)
{
    // Expected points are traced from the screen rect. For 1920×1080 the centre is (960, 540),
    // which becomes (602, 119). For (100, 32, 1280, 768) the centre is (740, 416), which becomes
    // (382, 7). The extra upward shift scales with screen height: 43 at 1080 and 31 at 768.
    EXPECT_EQ(OnboardingController::placement(QRect(0, 0, 1920, 1080), OnboardingController::windowSize),
              QPoint(960 - 358, 540 - 378 - 43));
    EXPECT_EQ(OnboardingController::placement(QRect(100, 32, 1280, 768), OnboardingController::windowSize),
              QPoint(740 - 358, 416 - 378 - 31));
}

TEST_F(OnboardingTest, OnlyTheCurrentHeroOfACardOnScreenAnimates)
{
    showOnboarding();
    QQuickItem* view = find("onboardingView");
    // Only the hero of the current step is active, and only while the view animates.
    EXPECT_TRUE(view->property("animating").toBool());
    EXPECT_TRUE(find("hero_welcome")->property("active").toBool());
    EXPECT_FALSE(find("hero_howItWorks")->property("active").toBool());
    model().advance();
    settle();
    EXPECT_FALSE(find("hero_welcome")->property("active").toBool());
    EXPECT_TRUE(find("hero_howItWorks")->property("active").toBool());

    // Hiding the window turns off the view's animating flag, and with it every hero; showing it
    // again reactivates the current step's hero.
    window()->hide();
    settle();
    EXPECT_FALSE(view->property("animating").toBool());
    EXPECT_FALSE(find("hero_howItWorks")->property("active").toBool());
    window()->show();
    settle();
    EXPECT_TRUE(find("hero_howItWorks")->property("active").toBool());
}

TEST_F(OnboardingTest, SevenDotsFollowTheStepAndBackIsHiddenOnTheWelcome)
{
    showOnboarding();
    const auto dotWidths = [&] {
        QList<qreal> widths;
        // dot_0 to dot_6 are looked up by name. The current step's dot is 22 wide and the rest are
        // 7.
        for (int i = 0; i < 7; ++i)
            widths << find(qPrintable(QStringLiteral("dot_%1").arg(i)))->width();
        return widths;
    };
    EXPECT_EQ(dotWidths(), (QList<qreal>{22, 7, 7, 7, 7, 7, 7}));
    EXPECT_EQ(find("dots")->childItems().size() - 1, 7) << "seven capsules and their repeater";
    QQuickItem* back = find("backButton");
    // On the welcome step Back is transparent and disabled, so the click below leaves the step
    // unchanged.
    EXPECT_EQ(back->opacity(), 0.0);
    EXPECT_FALSE(back->isEnabled());
    click(window(), back);
    EXPECT_EQ(model().step(), OnboardingStep::welcome);

    clickPrimary();
    EXPECT_EQ(model().step(), OnboardingStep::howItWorks);
    // Dot widths and Back's opacity animate, so they are polled rather than read at once.
    EXPECT_TRUE(eventually([&] { return dotWidths() == QList<qreal>{7, 22, 7, 7, 7, 7, 7}; }));
    EXPECT_TRUE(eventually([&] { return back->opacity() == 1.0; }));
    click(window(), back);
    EXPECT_EQ(model().step(), OnboardingStep::welcome);
    // Going back clears goingForward, which decides the direction the next slide comes from.
    EXPECT_FALSE(model().goingForward());
}

TEST_F(OnboardingTest, ThePrimaryButtonWalksEveryStepAndBackWalksThemBackwards)
{
    struct Expected {
        OnboardingStep step;
        const char* view;
        const char* hero;
        const char* title;
    };
    // One row per step in model order. Each row names the step's view, its hero and the title the
    // primary button should show. Done is last and has no next step.
    const Expected steps[] = {
        {OnboardingStep::welcome, "step_welcome", "hero_welcome", "Get started"},
        {OnboardingStep::howItWorks, "step_howItWorks", "hero_howItWorks", "Continue"},
        {OnboardingStep::permissions, "step_permissions", "hero_permissions", "Continue"},
        {OnboardingStep::language, "step_language", "hero_language", "Continue"},
        {OnboardingStep::tryIt, "step_tryIt", "hero_tryIt", "Continue"},
        {OnboardingStep::providers, "step_providers", "hero_providers", "Continue"},
        {OnboardingStep::done, "step_done", "hero_done", "Done"},
    };
    showOnboarding();
    for (std::size_t at = 0; at < std::size(steps); ++at) {
        const Expected& expected = steps[at];
        SCOPED_TRACE(expected.view);
        EXPECT_EQ(model().step(), expected.step);
        EXPECT_TRUE(shown(find(expected.view)));
        EXPECT_TRUE(shown(find(expected.hero)));
        EXPECT_EQ(text(find("primaryButtonTitle")), QString::fromUtf8(expected.title));
        // Only the current step's view may be visible; each other view is checked and named on
        // failure.
        for (const Expected& other : steps) {
            if (other.step != expected.step) {
                EXPECT_FALSE(shown(find(other.view))) << other.view;
            }
        }
        // Done is not advanced past here, so walking all seven steps never stores completion
        // (checked at the end).
        if (expected.step != OnboardingStep::done) {
            clickPrimary();
            // Going forward, the new step slides in from the right and the old one out to the left.
            EXPECT_GT(find(steps[at + 1].view)->parentItem()->x(), 0.0);
            // The positions are read right after the click, before the slide runs, so the old slot
            // is still off to the left.
            EXPECT_LT(find(expected.view)->parentItem()->x(), 0.0);
            // Waiting for the slide to end keeps the next iteration's visibility checks from
            // seeing two steps at once.
            EXPECT_TRUE(eventually([&] { return stepsInPlace(); }));
        }
    }
    EXPECT_TRUE(model().goingForward());
    // Six forward moves across seven steps each play "Blow" once, every time at volume 0.1 with
    // restart set.
    EXPECT_EQ(player.played, QStringList(6, QStringLiteral("Blow")));
    for (const SoundOptions& how : player.options) {
        EXPECT_FLOAT_EQ(how.volume, 0.1f);
        EXPECT_TRUE(how.restart);
    }

    // Back from Done returns to providers and clears goingForward, so the providers slot starts
    // left of 0 and slides to 0.
    click(window(), find("backButton"));
    EXPECT_EQ(model().step(), OnboardingStep::providers);
    EXPECT_FALSE(model().goingForward());
    QQuickItem* incoming = find("step_providers")->parentItem();
    EXPECT_LT(incoming->x(), 0.0) << "coming back, the step slides in from the left";
    EXPECT_TRUE(eventually([&] { return incoming->x() == 0.0; }));
    // Reaching Done and stepping back without pressing Done stores nothing.
    EXPECT_FALSE(completedStored());
}

TEST_F(OnboardingTest, ReturnPressesThePrimaryButtonAndEscapeCloses)
{
    showOnboarding();
    // Return acts as the primary button. Escape then closes the card, after which the controller
    // holds no window and nothing is stored.
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_EQ(model().step(), OnboardingStep::howItWorks);
    QTest::keyClick(window(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(window(), nullptr);
    EXPECT_FALSE(completedStored());
}

TEST_F(UntrustedOnboardingTest, ThePermissionsStepWatchesForKeyboardAccessAndStartsTheShortcut)
{
    showOnboarding();
    // watchingPermissions is true only while the permissions step is current, and goes false again
    // on leaving it.
    EXPECT_FALSE(model().watchingPermissions()) << "only while the step is shown";
    walkTo(OnboardingStep::permissions);
    EXPECT_TRUE(model().watchingPermissions());
    // Without keyboard access the primary button is disabled, and Return honours that.
    EXPECT_FALSE(find("primaryButton")->isEnabled());
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_EQ(model().step(), OnboardingStep::permissions) << "Return does nothing while the button is disabled";
    EXPECT_TRUE(shown(find("microphoneRowGranted")));
    EXPECT_FALSE(shown(find("accessibilityRowGranted")));
    EXPECT_EQ(find("accessibilityRow")->property("title").toString(), QStringLiteral("Keyboard access"));
    EXPECT_EQ(text(find("accessibilityRowDetail")), QStringLiteral("So it can see your shortcut and type on your behalf."));
    EXPECT_FALSE(shown(find("accessibilityRowSpinner")));

    // The row's action opens the accessibility settings anchor through the opener. The detail then
    // switches to the "settings opened" text and a spinner shows while the poll waits.
    click(window(), find("accessibilityRowAction"));
    EXPECT_EQ(opener.opened, QStringList{Permissions::accessibilityAnchor});
    EXPECT_EQ(text(find("accessibilityRowDetail")), PlatformTexts::accessibilitySettingsOpened.toString());
    EXPECT_EQ(find("accessibilityRowAction")->property("title").toString(), QStringLiteral("Open Settings"));
    EXPECT_TRUE(shown(find("accessibilityRowSpinner")));

    // The user switches Velnora on: within half a second the row turns green and the shortcut listens.
    accessibility = true;
    keyboard.trusted = true;
    // Polling is on a 500 ms period: at 499 ms neither the grant nor the shortcut has changed. The
    // final 1 ms reaches the poll, which sees both flags and starts the shortcut.
    clock.advance(499ms);
    EXPECT_FALSE(model().accessibilityGranted());
    EXPECT_FALSE(controller().hotkeyActive());
    clock.advance(1ms);
    settle();
    EXPECT_TRUE(shown(find("accessibilityRowGranted")));
    EXPECT_FALSE(shown(find("accessibilityRowAction")));
    EXPECT_TRUE(controller().hotkeyActive());
    EXPECT_TRUE(find("primaryButton")->isEnabled());

    // Leaving the step stops the permission watch.
    clickPrimary();
    EXPECT_EQ(model().step(), OnboardingStep::language);
    EXPECT_FALSE(model().watchingPermissions());
}

// Where the desktop gives no way to read keys, the card says what the user can do, and the
// button asks the desktop's portals again instead of opening help.
TEST_F(UntrustedOnboardingTest, WhereKeysCannotBeReadTheCardSaysHowToAllowIt)
{
    const QString advice = WaylandAdvice::inputGroup.toString();
    // Advice and the keyboard-request callback are set on the fake permissions before the card
    // shows, so the step renders them from the start.
    permissions.setAccessibilityAdvice(advice);
    int asked = 0;
    permissions.setKeyboardRequest([&] { ++asked; });
    showOnboarding();
    walkTo(OnboardingStep::permissions);
    QQuickItem* notice = find("accessibilityAdvice");
    EXPECT_TRUE(shown(notice));
    EXPECT_EQ(text(notice), advice);
    // Nothing here can be granted: the microphone lets the user on to bind the commands instead.
    EXPECT_TRUE(find("primaryButton")->isEnabled());
    // With advice present the action calls the keyboard request, counted once, instead of opening
    // settings.
    click(window(), find("accessibilityRowAction"));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(opener.opened.isEmpty());

    // Once both are granted, the next 500 ms poll hides the advice notice.
    accessibility = true;
    keyboard.trusted = true;
    clock.advance(500ms);
    settle();
    EXPECT_FALSE(shown(notice));
}

TEST_F(OnboardingTest, ADeniedMicrophoneSendsTheUserToTheSettingsAndIsSeenWhenTurnedOn)
{
    // Set before showing, so the microphone row opens in its denied state with the button
    // disabled.
    microphone.current = MicrophoneStatus::denied;
    showOnboarding();
    walkTo(OnboardingStep::permissions);
    EXPECT_EQ(text(find("microphoneRowDetail")), PlatformTexts::microphoneSwitchedOff.toString());
    EXPECT_EQ(find("microphoneRowAction")->property("title").toString(), QStringLiteral("Open Settings"));
    EXPECT_FALSE(find("primaryButton")->isEnabled());
    // A denied microphone is only sent to its settings anchor; no new request is made.
    click(window(), find("microphoneRowAction"));
    EXPECT_EQ(opener.opened, QStringList{Permissions::microphoneAnchor});
    EXPECT_EQ(microphone.requests, 0) << "a denied microphone cannot be asked again";

    // The next 500 ms poll sees the microphone authorised, and the row and button follow.
    microphone.current = MicrophoneStatus::authorized;
    clock.advance(500ms);
    settle();
    EXPECT_TRUE(shown(find("microphoneRowGranted")));
    EXPECT_TRUE(find("primaryButton")->isEnabled());
}

TEST_F(OnboardingTest, WithBothGrantsThereThePermissionsStepLetsTheUserOnAtOnce)
{
    // The default fixture grants both, so no poll is needed before the button is enabled.
    showOnboarding();
    walkTo(OnboardingStep::permissions);
    EXPECT_TRUE(shown(find("microphoneRowGranted")));
    EXPECT_TRUE(shown(find("accessibilityRowGranted")));
    EXPECT_TRUE(find("primaryButton")->isEnabled());
}

TEST_F(OnboardingTest, PracticeTakesLandInTheBoxJoinedBySpacesAndAreNotTyped)
{
    showOnboarding();
    walkTo(OnboardingStep::tryIt);
    // Entering the try-it step installs the practice sink, so takes fill the box instead of being
    // typed.
    EXPECT_TRUE(controller().practiceSink);
    EXPECT_EQ(text(find("practicePlaceholder")), QStringLiteral("Hold fn and speak…"));
    EXPECT_FALSE(shown(find("practiceLanded")));

    // Two takes are joined by one space into the practice text. The placeholder gives way to the
    // landed marker and nothing reaches the typist.
    take(QStringLiteral("hello there"));
    take(QStringLiteral("second take"));
    EXPECT_EQ(model().practiceText(), QStringLiteral("hello there second take"));
    EXPECT_EQ(text(find("practiceText")), QStringLiteral("hello there second take"));
    EXPECT_FALSE(shown(find("practicePlaceholder")));
    EXPECT_TRUE(shown(find("practiceLanded")));
    EXPECT_TRUE(typist.typed.isEmpty());

    // Leaving the step, backwards too, makes takes type again.
    click(window(), find("backButton"));
    // Back to language removes the sink, so the next take is typed once. advance() into tryIt
    // restores the sink and advance() out clears it again.
    EXPECT_FALSE(controller().practiceSink);
    take(QStringLiteral("typed"));
    EXPECT_EQ(typist.typed.size(), 1);
    model().advance();
    EXPECT_TRUE(controller().practiceSink);
    model().advance();
    EXPECT_FALSE(controller().practiceSink);
}

TEST_F(OnboardingTest, ClosingOnThePracticeStepRestoresTypingAndTheNextShowingStartsAfresh)
{
    showOnboarding();
    walkTo(OnboardingStep::tryIt);
    take(QStringLiteral("kept here"));
    // Closing mid-practice closes the window and removes the sink, and still stores no completion.
    click(window(), find("closeButton"));
    EXPECT_EQ(window(), nullptr);
    EXPECT_FALSE(controller().practiceSink);
    EXPECT_FALSE(completedStored());

    // The next start shows it again, from the first step, with an empty box.
    Interface next(services(loginItem()));
    next.launch();
    settle();
    ASSERT_TRUE(next.onboarding().window());
    EXPECT_EQ(next.onboarding().model()->step(), OnboardingStep::welcome);
    EXPECT_TRUE(next.onboarding().model()->practiceText().isEmpty());
}

TEST_F(OnboardingTest, DoneStoresCompletionAndOnlyTheWelcomeGuideOpensItAgain)
{
    showOnboarding();
    walkTo(OnboardingStep::done);
    EXPECT_FALSE(completedStored());
    // Only Done on the last step writes the completion key, which hasCompleted() then reports.
    clickPrimary();
    EXPECT_EQ(window(), nullptr);
    EXPECT_TRUE(completedStored());
    EXPECT_TRUE(OnboardingController::hasCompleted());

    // With completion stored, a new launch shows no onboarding.
    Interface next(services(loginItem()));
    next.launch();
    settle();
    EXPECT_EQ(next.onboarding().window(), nullptr);

    // The About pane's "Welcome guide".
    openPane(QStringLiteral("about"));
    // The About pane's welcomeGuide item reopens this Interface's onboarding at welcome even
    // though it is complete.
    click(ui().settingsWindow().window(), item(ui().settingsWindow().window(), QStringLiteral("welcomeGuide")));
    ASSERT_TRUE(window());
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(model().step(), OnboardingStep::welcome);
}

TEST_F(OnboardingTest, ReopeningBeforeCompletionShowsTheOnboarding)
{
    // Reopening while incomplete shows the onboarding rather than the settings window.
    ui().reopen();
    settle();
    ASSERT_TRUE(window());
    EXPECT_EQ(ui().settingsWindow().window(), nullptr);
}

TEST_F(OnboardingTest, TheLanguageSearchListsTheNamesThatContainWhatIsTyped)
{
    showOnboarding();
    walkTo(OnboardingStep::language);
    // The list's model property is read as a LanguageListModel so rows can be compared by code.
    auto* results = find("languageList")->property("model").value<LanguageListModel*>();
    ASSERT_TRUE(results);
    const auto listed = [&] {
        QStringList codes;
        for (int row = 0; row < results->count(); ++row)
            codes << results->codeAt(row);
        return codes;
    };
    // Builds the expected filtered codes from the catalogue order, matching names
    // case-insensitively. The filtered list must equal this exactly.
    const auto containing = [](const QString& part) {
        QStringList codes;
        for (const Language& language : Languages::all()) {
            if (language.name.contains(part, Qt::CaseInsensitive))
                codes << language.code;
        }
        return codes;
    };
    EXPECT_EQ(results->count(), Languages::all().size());
    // Unfiltered, every catalogue language is listed, with the current language in row 0.
    EXPECT_EQ(listed().first(), controller().language()) << "the current language first";

    click(window(), find("languageSearch"));
    // Leading blanks and mixed case still match "span", so the query is trimmed and case is
    // ignored.
    for (char typed : std::string("  sPaN"))
        QTest::keyClick(window(), typed);
    settle();
    // Guards against a vacuous match of two empty lists.
    ASSERT_FALSE(containing(QStringLiteral("span")).isEmpty());
    EXPECT_EQ(listed(), containing(QStringLiteral("span")));
    EXPECT_EQ(find("languageSearch")->property("placeholderText").toString(), QStringLiteral("Search 120+ languages"));

    // Only blanks left: the whole list again, the current language on top.
    find("languageSearch")->setProperty("text", QStringLiteral(" \t "));
    settle();
    EXPECT_EQ(results->count(), Languages::all().size());
    EXPECT_EQ(listed().first(), controller().language());

    // Return in the field moves on, like the primary button.
    find("languageSearch")->setProperty("text", QString());
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_EQ(model().step(), OnboardingStep::tryIt);
}

TEST_F(OnboardingTest, AChipPicksItsLanguageWhichThenTopsTheListWithTheCheckmark)
{
    showOnboarding();
    walkTo(OnboardingStep::language);
    // Makes sure the chip click is a real change.
    ASSERT_NE(controller().language(), QStringLiteral("ja-JP"));
    QQuickItem* chip = find("chip_ja-JP");
    EXPECT_FALSE(chip->property("chosen").toBool());
    click(window(), chip);
    EXPECT_EQ(controller().language(), QStringLiteral("ja-JP"));
    EXPECT_TRUE(chip->property("chosen").toBool());
    EXPECT_FALSE(find("chip_en-US")->property("chosen").toBool());

    auto* results = find("languageList")->property("model").value<LanguageListModel*>();
    ASSERT_TRUE(results);
    // The chosen language moves to row 0, laid out at y 0, and shows its check.
    EXPECT_EQ(results->codeAt(0), QStringLiteral("ja-JP"));
    QQuickItem* top = find("languageRow_ja-JP");
    EXPECT_DOUBLE_EQ(top->y(), 0.0);
    EXPECT_TRUE(shown(find("languageRow_ja-JPCheck")));

    // A row of the list picks the same way.
    find("languageSearch")->setProperty("text", Languages::name(QStringLiteral("fa-IR")));
    settle();
    click(window(), find("languageRow_fa-IR"));
    EXPECT_EQ(controller().language(), QStringLiteral("fa-IR"));
    // Only one chip is chosen at a time: picking fa-IR unsets the ja-JP chip.
    EXPECT_FALSE(chip->property("chosen").toBool());
    EXPECT_TRUE(find("chip_fa-IR")->property("chosen").toBool());
}

TEST_F(OnboardingTest, TheProvidersStepChoosesAndTheRecapSaysWhatWasChosen)
{
    showOnboarding();
    walkTo(OnboardingStep::providers);
    // Google starts checked. Choosing OpenAI moves the check, sets the provider, and switches its
    // detail to the "add your key" hint.
    EXPECT_TRUE(shown(find("provider_googleCheck")));
    EXPECT_EQ(text(find("provider_openAIDetail")), QStringLiteral("Best on long, accented or mixed-language speech."));
    click(window(), find("provider_openAI"));
    EXPECT_EQ(providers.provider(), SpeechProvider::openAI);
    EXPECT_EQ(text(find("provider_openAIDetail")),
              QStringLiteral("Add your key in Settings → Providers when you are ready."));
    EXPECT_TRUE(shown(find("provider_openAICheck")));
    EXPECT_FALSE(shown(find("provider_googleCheck")));
    EXPECT_EQ(text(find("provider_localDetail")), PlatformTexts::onDeviceDownloadDetail.toString());

    // Language and activation mode are set on the controller directly; the recap on Done reflects
    // them. Toggle mode reads "fn · press".
    controller().setLanguage(QStringLiteral("fa-IR"));
    controller().setActivationModeRaw(QStringLiteral("toggle"));
    clickPrimary();
    EXPECT_TRUE(eventually([&] { return stepsInPlace(); }));
    EXPECT_EQ(text(find("recapShortcutText")), QStringLiteral("fn · press"));
    EXPECT_EQ(text(find("recapLanguageText")), Languages::shortName(QStringLiteral("fa-IR")));
    EXPECT_EQ(text(find("recapProviderText")), QStringLiteral("OpenAI"));
    EXPECT_EQ(text(find("doneFootnote")),
              QStringLiteral("Click Velnora's icon in the system tray to change any of this or pick a different provider."));
}

// Where the desktop shows no tray (stock GNOME), the cards that send the user to the tray say how
// to reach the settings instead; with a tray they name it.
TEST_F(TraylessOnboardingTest, WithoutATrayTheCardsSayHowToReachTheSettings)
{
    showOnboarding();
    // The texts bind after the window shows, so the first one is polled. In this fixture the tray
    // heading must be absent.
    EXPECT_TRUE(eventually([&] { return showsText(PlatformTexts::noTrayWelcomeHeading); }));
    EXPECT_TRUE(showsText(PlatformTexts::noTrayWelcomeDetail));
    EXPECT_TRUE(showsText(PlatformTexts::noTrayChip));
    EXPECT_FALSE(showsText(PlatformTexts::welcomeHeading));
    walkTo(OnboardingStep::done);
    EXPECT_TRUE(showsText(PlatformTexts::noTrayDoneDetail));
    EXPECT_EQ(text(find("doneFootnote")), PlatformTexts::noTrayDoneFootnote.toString());
}

TEST_F(OnboardingTest, WithATrayTheCardsNameIt)
{
    showOnboarding();
    // Same check with the tray shown: the tray texts appear on welcome and on done.
    EXPECT_TRUE(eventually([&] { return showsText(PlatformTexts::welcomeHeading); }));
    EXPECT_TRUE(showsText(PlatformTexts::welcomeDetail));
    EXPECT_TRUE(showsText(PlatformTexts::trayOnlyChip));
    walkTo(OnboardingStep::done);
    EXPECT_TRUE(showsText(PlatformTexts::doneDetail));
    EXPECT_EQ(text(find("doneFootnote")), PlatformTexts::doneFootnote.toString());
}

} // namespace
} // namespace velnora::test
