/*
 * Tests the Terms & Numbers pane against the TermStore fake, terms. The fixture's helpers open the
 * pane for a language, find items, type by setting text, scroll a target into view before clicking
 * it, answer the fake file dialogs, and read or dismiss the pane's alert. Tests assert both on the
 * pane's items and on the store. open must come first, because it alone sets window, which every
 * other helper reads. The Persian and Arabic counts checked below are those of the packs that
 * LanguagePacks gives for these tags.
 */
#include "UiFixture.h"

#include "core/controller/AppController.h"
#include "text/TermStore.h"
#include "ui/settings/SettingsWindowController.h"
#include "ui/settings/TermsPaneModel.h"

#include <QFile>
#include <QTest>

namespace velnora::test {
namespace {

// Language tags passed to controller().setLanguage. English starts with no rules, while Persian
// starts with its pack of 147.
const QString persian = QStringLiteral("fa-IR");
const QString english = QStringLiteral("en-US");
const QString turkish = QStringLiteral("tr-TR");

class TermsPaneTest : public UiFixture {
protected:
    // Sets the language before opening, so the pane first shows that language. Keeps the window
    // for the other helpers.
    QQuickWindow* open(const QString& language)
    {
        controller().setLanguage(language);
        openPane(QStringLiteral("terms"));
        window = ui().settingsWindow().window();
        return window;
    }
    QQuickItem* at(const char* name) { return item(window, QString::fromUtf8(name)); }
    QString textOf(const char* name) { return text(at(name)); }
    bool isShown(const char* name) { return shown(at(name)); }
    void type(const char* field, const QString& value)
    {
        // Writes the text property directly rather than sending keys. settle lets bindings such as
        // addRule's enabled state and the search filter catch up.
        at(field)->setProperty("text", value);
        settle();
    }
    void press(const char* name) { press(at(name)); }
    // Scrolls the pane to the item first, as a user would, then clicks it.
    void press(QQuickItem* target)
    {
        QQuickItem* pane = currentPane();
        if (target && pane) {
            // top is the target's y in the pane's content coordinates: its place in the visible
            // pane plus the current contentY. last is the largest valid contentY. Example: a pane
            // 400 high with content 1000 high and a target at 700 gives clamp(700 - 200, 0, 600),
            // so contentY becomes 500 and the target sits in the middle.
            const qreal top = target->mapToItem(pane, QPointF(0, 0)).y() + pane->property("contentY").toReal();
            const qreal last = pane->property("contentHeight").toReal() - pane->height();
            pane->setProperty("contentY", std::clamp(top - pane->height() / 2, 0.0, std::max(0.0, last)));
            settle();
        }
        click(window, target);
    }
    bool alertShown()
    {
        // The alert is looked up as a QObject child of the current pane and its opened property is
        // read. A missing alert fails the test and counts as not shown.
        auto* alert = currentPane()->findChild<QObject*>(QStringLiteral("termsAlert"));
        EXPECT_TRUE(alert);
        return alert && alert->property("opened").toBool();
    }
    QQuickItem* row(const QString& spoken) { return item(window, QStringLiteral("termRow_") + spoken); }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = root.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Answers the next file dialog with path (empty: cancelled) and presses the button that asks.
    void choose(const QString& path, const char* button)
    {
        // Appended to the fake dialog's answers before the press, so the dialog the button opens
        // finds it. The settle afterwards lets the file work and any alert finish before the
        // caller reads them.
        files.answers << path;
        press(button);
        settle(400);
    }
    // The alert gives the failure with the system's reason after it; dismissed here.
    void expectFailure(const QString& prefix)
    {
        const QString message = textOf("termsAlertText");
        EXPECT_TRUE(message.startsWith(prefix)) << message.toStdString();
        // The message must be longer than the prefix, because the system's reason follows it.
        EXPECT_GT(message.size(), prefix.size()) << "a reason follows";
        dismissAlert();
    }
    void dismissAlert()
    {
        press("termsAlertOk");
        EXPECT_TRUE(eventually([&] { return !shown(at("termsAlertOk")); })); // the modal takes clicks until it is gone
    }

    // Set only by open, and null until then.
    QQuickWindow* window = nullptr;
};

// English has no default rules, so the pane shows the empty state and has export, restore and add
// disabled, with import enabled. Adding one rule clears both fields, marks the language
// customised, enables restore and export, and shows the list with a count of 1.
TEST_F(TermsPaneTest, EnglishStartsEmptyAndOneRuleCustomisesIt)
{
    open(english);
    EXPECT_EQ(currentPane()->property("title").toString(), QStringLiteral("Terms & Numbers"));
    EXPECT_EQ(textOf("termsHeader"), QStringLiteral("Editing rules for English (US)"));
    EXPECT_TRUE(isShown("termsEmpty"));
    EXPECT_FALSE(isShown("termsList"));
    EXPECT_EQ(textOf("termsEmptyTitle"), QStringLiteral("No term rules for English (US) yet"));
    EXPECT_FALSE(isShown("customisedTag"));
    EXPECT_FALSE(at("exportTerms")->isEnabled());
    EXPECT_TRUE(at("importTerms")->isEnabled());
    EXPECT_FALSE(at("restoreDefaults")->isEnabled());
    EXPECT_FALSE(at("addRule")->isEnabled());
    EXPECT_EQ(at("importTerms")->property("tooltip").toString(),
              QStringLiteral("Import terms from a JSON file. Imported entries are merged in and win on conflict."));
    EXPECT_EQ(at("exportTerms")->property("tooltip").toString(),
              QStringLiteral("Save the current terms for this language as a JSON file."));

    type("newSpoken", QStringLiteral("jason"));
    // addRule needs both fields to be non-empty.
    EXPECT_FALSE(at("addRule")->isEnabled()) << "the typed field is still empty";
    type("newTyped", QStringLiteral("JSON"));
    ASSERT_TRUE(at("addRule")->isEnabled());
    press("addRule");

    EXPECT_EQ(terms.entries(english), (QList<TermReplacement>{{QStringLiteral("jason"), QStringLiteral("JSON")}}));
    EXPECT_TRUE(textOf("newSpoken").isEmpty());
    EXPECT_TRUE(textOf("newTyped").isEmpty());
    EXPECT_TRUE(isShown("customisedTag"));
    EXPECT_EQ(textOf("customisedTag"), QStringLiteral("customised"));
    EXPECT_TRUE(at("restoreDefaults")->isEnabled());
    EXPECT_TRUE(at("exportTerms")->isEnabled());
    EXPECT_TRUE(isShown("termsList"));
    EXPECT_FALSE(isShown("termsEmpty"));
    EXPECT_EQ(textOf("termsCount"), QStringLiteral("1 terms"));
}

// Return adds a rule only when focus is in the typed field. From the spoken field nothing is
// stored and the text stays as it was.
TEST_F(TermsPaneTest, ReturnInTheTypedFieldAddsButNotInTheSpokenOne)
{
    open(english);
    type("newSpoken", QStringLiteral("  kube  "));
    type("newTyped", QStringLiteral("Kubernetes"));
    at("newSpoken")->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Return);
    settle();
    // isCustomised staying false shows that nothing was written to the store.
    EXPECT_FALSE(terms.isCustomised(english));
    EXPECT_EQ(textOf("newSpoken"), QStringLiteral("  kube  "));

    at("newTyped")->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Return);
    settle();
    // The store trims what it is given.
    EXPECT_EQ(terms.entries(english), (QList<TermReplacement>{{QStringLiteral("kube"), QStringLiteral("Kubernetes")}}));
    EXPECT_TRUE(textOf("newSpoken").isEmpty());
    EXPECT_TRUE(textOf("newTyped").isEmpty());
}

// Each click toggles a row's selection. Removing two of 147 leaves 145 and drops the selection.
// Removing every rule leaves the empty state, still customised. restoreDefaults brings the pack
// back exactly and clears customised.
TEST_F(TermsPaneTest, SelectedPersianRulesAreRemovedAndDefaultsComeBack)
{
    open(persian);
    EXPECT_EQ(textOf("termsCount"), QStringLiteral("147 terms"));
    EXPECT_FALSE(isShown("customisedTag"));
    EXPECT_FALSE(at("removeSelected")->isEnabled());

    const QString commit = QStringLiteral("کامیت");
    const QString branch = QStringLiteral("برنچ");
    // press scrolls each row into view before clicking it, because the list is far taller than the
    // pane.
    press(row(commit));
    press(row(branch));
    EXPECT_TRUE(row(commit)->property("selected").toBool());
    press(row(branch));
    EXPECT_FALSE(row(branch)->property("selected").toBool()) << "a second click deselects";
    press(row(branch));
    ASSERT_TRUE(at("removeSelected")->isEnabled());
    press("removeSelected");

    QStringList left;
    for (const TermReplacement& rule : terms.entries(persian))
        left << rule.spoken;
    EXPECT_EQ(left.size(), 145);
    EXPECT_FALSE(left.contains(commit));
    EXPECT_FALSE(left.contains(branch));
    EXPECT_EQ(textOf("termsCount"), QStringLiteral("145 terms"));
    EXPECT_FALSE(at("removeSelected")->isEnabled()) << "the selection went with the rules";
    EXPECT_TRUE(isShown("customisedTag"));

    // Every rule gone: the empty state, still customised.
    terms.remove(QSet<QString>(left.begin(), left.end()), persian);
    settle();
    EXPECT_TRUE(isShown("termsEmpty"));
    EXPECT_EQ(textOf("termsEmptyTitle"), QStringLiteral("No term rules for Persian (Iran) yet"));
    EXPECT_TRUE(isShown("customisedTag"));
    EXPECT_FALSE(at("exportTerms")->isEnabled());

    press("restoreDefaults");
    EXPECT_EQ(textOf("termsCount"), QStringLiteral("147 terms"));
    EXPECT_EQ(terms.entries(persian), LanguagePacks::pack(persian)->terms);
    EXPECT_FALSE(isShown("customisedTag"));
    EXPECT_FALSE(at("restoreDefaults")->isEnabled());
}

// Search matches spoken or typed text regardless of case, and an empty query shows all 147 rows.
// termsCount keeps giving the total, not the filtered number.
TEST_F(TermsPaneTest, SearchFindsRulesBySpokenOrTypedText)
{
    open(persian);
    // The termsList item hands out its inner list view through its list property. That view's
    // count is the number of rows the filter leaves.
    auto* list = at("termsList")->property("list").value<QQuickItem*>();
    const auto rows = [&] { return list->property("count").toInt(); };
    EXPECT_EQ(at("termsSearch")->property("placeholderText").toString(), QStringLiteral("Search terms…"));
    const struct {
        QString query;
        int rows;
    } cases[] = {
        {QStringLiteral("GITHUB"), 1},                // typed, any case
        {QStringLiteral("گیت"), 3},                   // spoken: Git, GitHub, GitLab
        {QStringLiteral("javascript"), 2},            // two spoken forms, one typed
        {QStringLiteral("no such rule"), 0},
        {QString(), 147},
    };
    for (const auto& c : cases) {
        type("termsSearch", c.query);
        EXPECT_EQ(rows(), c.rows) << c.query.toStdString();
    }
    EXPECT_EQ(textOf("termsCount"), QStringLiteral("147 terms")) << "the count is of all rules";
}

// digitStyle shows only when numbers are enabled and the language has a number table. English has
// none, so the numbersEnabled switch carries the note in its detail whether it is on or off.
TEST_F(TermsPaneTest, TheDigitStyleShowsOnlyWhereNumbersAreConverted)
{
    const QString note = QStringLiteral("No number table ships for this language yet, so numbers are left as spoken.");
    const struct {
        QString language;
        bool numbersOn;
        bool styleShown;
        QString detail;
    } cases[] = {
        {turkish, true, true, {}},
        {turkish, false, false, {}},
        {persian, true, true, {}},
        {english, true, false, note},
        {english, false, false, note},
    };
    // Opened once. The language changes below go through the controller, and the same pane follows
    // them.
    open(turkish);
    for (const auto& c : cases) {
        controller().setLanguage(c.language);
        terms.setNumbersEnabled(c.numbersOn);
        settle();
        EXPECT_EQ(isShown("digitStyle"), c.styleShown) << c.language.toStdString() << " " << c.numbersOn;
        EXPECT_EQ(at("numbersEnabled")->property("detail").toString(), c.detail) << c.language.toStdString();
    }

    controller().setLanguage(turkish);
    settle();
    press("numbersEnabled");
    EXPECT_TRUE(terms.numbersEnabled());
    EXPECT_TRUE(isShown("digitStyle"));
    // The segment's first child holds its label text.
    EXPECT_EQ(text(item(window, QStringLiteral("digitStyleSegment_arabic"))->childItems().first()),
              QStringLiteral("Arabic (١٢٣)"));
    press(item(window, QStringLiteral("digitStyleSegment_arabic")));
    EXPECT_EQ(terms.digitStyle(), DigitStyle::arabic);
    // termsEnabled is the switch for replacement as a whole, separate from numbersEnabled.
    press("termsEnabled");
    EXPECT_FALSE(terms.enabled());
}

// With replacement off, the list fades to 0.5 opacity through an animation, and clicking a row
// selects nothing. Turning replacement back on restores full opacity and selection.
TEST_F(TermsPaneTest, WithReplacementOffTheListFadesAndIgnoresClicks)
{
    open(persian);
    QQuickItem* list = at("termsList");
    EXPECT_DOUBLE_EQ(list->opacity(), 1.0);
    press("termsEnabled");
    ASSERT_FALSE(terms.enabled());
    QCoreApplication::processEvents();
    // Read after one pass of the event loop, in the middle of the animation, so opacity is still
    // above 0.5.
    EXPECT_GT(list->opacity(), 0.5) << "the change is animated";
    EXPECT_TRUE(eventually([&] { return list->opacity() == 0.5; }));

    const QString commit = QStringLiteral("کامیت");
    press(row(commit));
    EXPECT_FALSE(row(commit)->property("selected").toBool());
    EXPECT_FALSE(at("removeSelected")->isEnabled());

    press("termsEnabled");
    EXPECT_TRUE(eventually([&] { return list->opacity() == 1.0; }));
    press(row(commit));
    EXPECT_TRUE(row(commit)->property("selected").toBool());
}

// Switching language resets the search and the selection, and shows the new language's header and
// pack count.
TEST_F(TermsPaneTest, ChangingLanguageClearsSelectionAndSearch)
{
    open(persian);
    type("termsSearch", QStringLiteral("commit"));
    // This row must still show under the "commit" search for the press to reach it.
    press(row(QStringLiteral("کامیت")));
    ASSERT_TRUE(at("removeSelected")->isEnabled());
    controller().setLanguage(QStringLiteral("ar-SA"));
    settle();
    EXPECT_TRUE(textOf("termsSearch").isEmpty());
    EXPECT_FALSE(at("removeSelected")->isEnabled());
    EXPECT_EQ(textOf("termsHeader"), QStringLiteral("Editing rules for Arabic (Saudi Arabia)"));
    EXPECT_EQ(textOf("termsCount"), QStringLiteral("35 terms"));
}

// An export writes exactly exportData(persian) and shows no alert. Importing that file into
// English reports 147 terms and leaves English with the Persian pack, ordered by spoken text.
TEST_F(TermsPaneTest, ExportedRulesImportIntoAnotherLanguage)
{
    open(persian);
    const QString exported = root.filePath(QStringLiteral("Velnora-terms-fa.json"));
    choose(exported, "exportTerms");
    // The fake dialog records each request as its kind, title, suggested file name and filter, so
    // the whole string pins the wording.
    EXPECT_EQ(files.asked, QStringList{QStringLiteral("save: Save the term dictionary for Persian (Iran) "
                                                      "[Velnora-terms-fa.json] [JSON files (*.json)]")});
    EXPECT_FALSE(alertShown()) << "a written export says nothing";
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), terms.exportData(persian));

    controller().setLanguage(english);
    settle();
    choose(exported, "importTerms");
    EXPECT_EQ(files.asked.last(), QStringLiteral("open: Choose a JSON term dictionary to import [JSON files (*.json)]"));
    EXPECT_TRUE(alertShown());
    EXPECT_EQ(textOf("termsAlertTitle"), QStringLiteral("Term Dictionary"));
    EXPECT_EQ(textOf("termsAlertText"), QStringLiteral("Imported 147 terms into English (US)."));
    EXPECT_EQ(textOf("termsAlertOk"), QStringLiteral("OK"));
    dismissAlert();
    EXPECT_FALSE(alertShown());

    QList<TermReplacement> sorted = LanguagePacks::pack(persian)->terms;
    // A stable sort, so rules with equal spoken text keep the pack's order, which is the order the
    // store is expected to hold.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.spoken < b.spoken; });
    EXPECT_EQ(terms.entries(english), sorted);
    EXPECT_EQ(textOf("termsCount"), QStringLiteral("147 terms"));
    EXPECT_TRUE(isShown("customisedTag"));
}

// Each case writes import.json, imports it, and checks the alert text and whether customEntries
// changed. Both the array form and the map form are accepted, and a blank typed value makes an
// entry unusable.
TEST_F(TermsPaneTest, ImportReportsWhatItTookOrWhyItRefused)
{
    open(persian);
    const QString unreadable =
        QStringLiteral("Import failed: The file is not a term dictionary. Expected a JSON array of {\"spoken\", \"typed\"} "
                       "objects or a {\"spoken\": \"typed\"} map.");
    const struct {
        const char* what;
        QByteArray bytes;
        QString message;
        bool changes;
    } cases[] = {
        {"one rule", R"([{"spoken": "دیپ", "typed": "deep"}])", QStringLiteral("Imported 1 term into Persian (Iran)."), true},
        {"a map of two", R"({"الف": "alpha", "بتا": "beta"})", QStringLiteral("Imported 2 terms into Persian (Iran)."), true},
        {"not JSON", "spoken,typed\nکامیت,commit\n", unreadable, false},
        {"a JSON number", "42", unreadable, false},
        {"nothing usable", R"({"کامیت": " "})", QStringLiteral("Import failed: The file contains no usable terms."), false},
    };
    for (const auto& c : cases) {
        const auto before = terms.customEntries();
        choose(writeFile(QStringLiteral("import.json"), c.bytes), "importTerms");
        EXPECT_EQ(textOf("termsAlertText"), c.message) << c.what;
        EXPECT_EQ(terms.customEntries() != before, c.changes) << c.what;
        dismissAlert();
    }

    // A file that cannot be read at all, and a dialog that was cancelled.
    const auto before = terms.customEntries();
    // A file that does not exist gives a failure with a reason. An empty answer stands for a
    // cancelled dialog: no alert and no change.
    choose(root.filePath(QStringLiteral("missing.json")), "importTerms");
    expectFailure(QStringLiteral("Import failed: "));
    choose(QString(), "importTerms");
    EXPECT_FALSE(alertShown());
    EXPECT_EQ(terms.customEntries(), before);
}

// An unwritable path gives "Export failed: " followed by a reason. A cancelled dialog still counts
// as a second request, but shows no alert.
TEST_F(TermsPaneTest, AnExportThatCannotBeWrittenSaysWhy)
{
    open(persian);
    choose(root.filePath(QStringLiteral("no/such/folder/terms.json")), "exportTerms");
    expectFailure(QStringLiteral("Export failed: "));
    choose(QString(), "exportTerms");
    EXPECT_EQ(files.asked.size(), 2);
    EXPECT_FALSE(alertShown()) << "a cancelled export says nothing";
}

TEST_F(TermsPaneTest, AnEditKeepsTheListWhereItWasScrolled)
{
    // Added before open, so the Persian list starts with 148 rows.
    terms.add(QStringLiteral("یک"), QStringLiteral("one"), persian);
    open(persian);
    auto* list = at("termsList")->property("list").value<QQuickItem*>();
    auto* model = list->property("model").value<QAbstractItemModel*>();
    list->setProperty("contentY", 1200.0);
    settle();
    const qreal scrolled = list->property("contentY").toReal();
    ASSERT_GT(scrolled, 0.0);
    int index = -1;
    // indexAt takes content coordinates, so scrolled + 40 names a point just inside the top of the
    // visible area.
    QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, 10.0), Q_ARG(qreal, scrolled + 40));
    ASSERT_GE(index, 0);
    // The row's spoken text names its item, termRow_ followed by the spoken text, which press
    // needs.
    const QString spoken = model->index(index, 0).data(TermsPaneModel::SpokenRole).toString();

    press(row(spoken));
    press("removeSelected");
    settle(400);
    for (const TermReplacement& rule : terms.entries(persian))
        EXPECT_NE(rule.spoken, spoken);
    // Back to 147 after the removal. contentY must not have moved, since the model changed only
    // one row.
    EXPECT_EQ(model->rowCount(), 147);
    EXPECT_DOUBLE_EQ(list->property("contentY").toReal(), scrolled);

    // A new rule arrives in its sorted place, and the list stays put.
    type("newSpoken", QStringLiteral("ی"));
    type("newTyped", QStringLiteral("y"));
    press("addRule");
    settle(400);
    EXPECT_EQ(model->rowCount(), 148);
    EXPECT_DOUBLE_EQ(list->property("contentY").toReal(), scrolled);
}

} // namespace
} // namespace velnora::test
