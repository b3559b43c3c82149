/*
 * Tests the settings Language pane through the UiFixture. Each test sets the controller's language
 * and opens the pane, then checks the animated header, search filtering, row picking and the
 * scroll position on open. The header swaps via a replace transition timed on the wall clock, so
 * settledHeader waits for busy to clear before reading. listed() reads codes from the list's item
 * model by its "code" role.
 */
#include "UiFixture.h"
#include "support/WaitUntil.h"

#include "core/controller/AppController.h"
#include "text/Languages.h"
#include "ui/settings/SettingsWindowController.h"

#include <QAbstractItemModel>

#include <QSettings>

namespace velnora::test {
namespace {

class LanguagePaneTest : public UiFixture {
protected:
    // The language is set before the pane opens, so its first header and scroll position reflect
    // it.
    QQuickWindow* open(const QString& language)
    {
        controller().setLanguage(language);
        openPane(QStringLiteral("language"));
        return ui().settingsWindow().window();
    }
    // Writing the text property stands in for typing; settle lets the filter apply.
    static void type(QQuickItem* field, const QString& text)
    {
        field->setProperty("text", text);
        settle();
    }
    // The header once its replace transition has ended. The transition runs on the wall clock, so
    // under load it can outlast any fixed wait, and until it ends the old header is still there.
    static QQuickItem* settledHeader(QQuickWindow* window)
    {
        QQuickItem* header = item(window, QStringLiteral("languageHeader"));
        // Returns null when there is no header, or when busy does not clear within waitUntil.
        if (!header || !waitUntil([&] { return !header->property("busy").toBool(); }))
            return nullptr;
        settle();
        return header->property("currentItem").value<QQuickItem*>();
    }
    static QString headerText(QQuickWindow* window, const QString& name)
    {
        QQuickItem* current = settledHeader(window);
        // Yields an empty string when the header never settles.
        return current ? text(current->findChild<QQuickItem*>(name)) : QString();
    }
    // The rows the list holds, by language code, in the order shown.
    static QStringList listed(QQuickWindow* window)
    {
        QQuickItem* box = item(window, QStringLiteral("languageList"));
        // Any missing step (box, list or model) gives an empty list.
        auto* list = box ? box->property("list").value<QQuickItem*>() : nullptr;
        auto* model = list ? list->property("model").value<QAbstractItemModel*>() : nullptr;
        QStringList codes;
        for (int row = 0; model && row < model->rowCount(); ++row)
            codes << model->index(row, 0).data(model->roleNames().key("code")).toString();
        return codes;
    }
};

TEST_F(LanguagePaneTest, TheHeaderTellsWhatTheLanguageShipsWith)
{
    struct Case {
        QString code, name, capability;
    };
    const Case cases[] = {
        {QStringLiteral("fa-IR"), QStringLiteral("Persian (Iran)"), QStringLiteral("147 built-in terms · spoken numbers")},
        {QStringLiteral("tr-TR"), QStringLiteral("Turkish (Turkey)"), QStringLiteral("spoken numbers")},
        {QStringLiteral("en-US"), QStringLiteral("English (US)"),
         QStringLiteral("Recognition only — add your own term rules if you need them")},
        {QStringLiteral("ar-EG"), QStringLiteral("Arabic (Egypt)"), QStringLiteral("35 built-in terms · spoken numbers")},
    };
    QQuickWindow* window = open(QStringLiteral("fa-IR"));
    EXPECT_EQ(currentPane()->property("title").toString(), QStringLiteral("Input Language"));
    for (const Case& c : cases) {
        // Changing the language while the pane is open replaces the header; each check waits for
        // it to settle.
        controller().setLanguage(c.code);
        EXPECT_EQ(headerText(window, QStringLiteral("languageHeaderName")), c.name);
        EXPECT_EQ(headerText(window, QStringLiteral("languageHeaderCapability")), c.capability) << c.code.toStdString();
        EXPECT_EQ(headerText(window, QStringLiteral("languageHeaderFlag")), Languages::flag(c.code));
    }
}

TEST_F(LanguagePaneTest, TheNewHeaderRisesIntoPlaceAsTheOldOneSinks)
{
    QQuickWindow* window = open(QStringLiteral("fa-IR"));
    auto* header = item(window, QStringLiteral("languageHeader"));
    ASSERT_TRUE(header);
    auto* before = header->property("currentItem").value<QQuickItem*>();
    ASSERT_TRUE(before);
    EXPECT_DOUBLE_EQ(before->y(), 0.0);

    controller().setLanguage(QStringLiteral("tr-TR"));
    // One event pass starts the transition without finishing it, so the new header is caught
    // mid-rise.
    QCoreApplication::processEvents();
    auto* after = header->property("currentItem").value<QQuickItem*>();
    ASSERT_NE(after, before);
    // Mid-way: the new header is still below its place and faded; the old one on its way down.
    EXPECT_GT(after->y(), 0.0);
    EXPECT_LT(after->opacity(), 1.0);
    ASSERT_EQ(settledHeader(window), after);
    EXPECT_DOUBLE_EQ(after->y(), 0.0);
    EXPECT_DOUBLE_EQ(after->opacity(), 1.0);
    // After the swap the header holds one item, so the old one does not stay stacked.
    EXPECT_EQ(header->property("depth").toInt(), 1);
}

TEST_F(LanguagePaneTest, SearchNarrowsTheListByNameOrCode)
{
    QQuickWindow* window = open(QStringLiteral("en-US"));
    QQuickItem* search = item(window, QStringLiteral("languageSearch"));
    EXPECT_EQ(search->property("placeholderText").toString(), QStringLiteral("Search 120+ languages…"));
    // Unfiltered, 119 rows are listed.
    EXPECT_EQ(listed(window).size(), 119);

    // "fa" matches only fa-IR. Upper-case "SPAN" still matches 20 rows, all with es- codes.
    type(search, QStringLiteral("fa"));
    EXPECT_EQ(listed(window), QStringList{QStringLiteral("fa-IR")});
    EXPECT_TRUE(shown(item(window, QStringLiteral("languageRow_fa-IR"))));

    type(search, QStringLiteral("SPAN"));
    const QStringList spanish = listed(window);
    EXPECT_EQ(spanish.size(), 20);
    for (const QString& code : spanish)
        EXPECT_TRUE(code.startsWith(u"es-")) << code.toStdString();

    type(search, QStringLiteral("klingon"));
    EXPECT_TRUE(listed(window).isEmpty());

    // The clear button empties the query and restores all 119 rows.
    click(window, item(window, QStringLiteral("languageSearchClear")));
    EXPECT_EQ(listed(window).size(), 119);
}

TEST_F(LanguagePaneTest, ClickingARowChoosesItsLanguage)
{
    QQuickWindow* window = open(QStringLiteral("en-US"));
    type(item(window, QStringLiteral("languageSearch")), QStringLiteral("turk"));
    QQuickItem* turkish = item(window, QStringLiteral("languageRow_tr-TR"));
    EXPECT_FALSE(shown(item(window, QStringLiteral("languageCheck_tr-TR"))));
    click(window, turkish);
    EXPECT_EQ(controller().language(), QStringLiteral("tr-TR"));
    // The choice is stored under inputLanguage as well as set on the controller.
    EXPECT_EQ(QSettings(QStringLiteral("Velnora"), QStringLiteral("Velnora")).value(QStringLiteral("inputLanguage")).toString(),
              QStringLiteral("tr-TR"));
    EXPECT_EQ(headerText(window, QStringLiteral("languageHeaderName")), QStringLiteral("Turkish (Turkey)"));
    EXPECT_TRUE(shown(item(window, QStringLiteral("languageCheck_tr-TR"))));
}

TEST_F(LanguagePaneTest, SparklesMarkLanguagesWithBuiltInRules)
{
    QQuickWindow* window = open(QStringLiteral("fa-IR"));
    QQuickItem* search = item(window, QStringLiteral("languageSearch"));
    // Each query narrows the list so the named row exists, then its sparkle marker is checked.
    const struct {
        const char* query;
        const char* code;
        bool sparkles;
    } cases[] = {
        {"persian", "fa-IR", true}, {"turkish", "tr-TR", true}, {"mexico", "es-MX", true},
        {"english (us", "en-US", false}, {"german", "de-DE", false}, {"japan", "ja-JP", false},
    };
    for (const auto& c : cases) {
        type(search, QString::fromUtf8(c.query));
        EXPECT_EQ(shown(item(window, QStringLiteral("languageSparkles_") + QString::fromUtf8(c.code))), c.sparkles) << c.code;
    }
    type(search, QStringLiteral("persian"));
    QObject* tip = item(window, QStringLiteral("languageSparkles_fa-IR"))->findChild<QObject*>(QStringLiteral("sparklesTip"));
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->property("text").toString(), QStringLiteral("Ships with term and number rules"));
    EXPECT_EQ(text(item(window, QStringLiteral("languageNoticeText"))),
              QStringLiteral("A sparkle marks languages that ship with built-in term and number rules. Any other language "
                             "works too — add your own in the Terms pane."));
}

TEST_F(LanguagePaneTest, TheListOpensAtTheChosenLanguage)
{
    QQuickWindow* window = open(QStringLiteral("zu-ZA"));
    // A longer settle gives the list time to scroll to the chosen row.
    settle(200);
    // The last row is far below the first screenful: it is on screen only if the list opened there.
    QQuickItem* zulu = item(window, QStringLiteral("languageRow_zu-ZA"));
    ASSERT_TRUE(zulu);
    QQuickItem* box = item(window, QStringLiteral("languageList"));
    // The row's top is mapped into the list box, and the row must lie wholly inside the box.
    const QPointF at = zulu->mapToItem(box, QPointF(0, 0));
    EXPECT_GE(at.y(), 0.0);
    EXPECT_LE(at.y() + zulu->height(), box->height());
    EXPECT_TRUE(shown(item(window, QStringLiteral("languageCheck_zu-ZA"))));
}

} // namespace
} // namespace velnora::test
