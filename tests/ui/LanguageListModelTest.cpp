/*
 * Checks LanguageListModel as it filters the Languages::all() catalogue by a query. setMatchCodes
 * picks pane behaviour, where codes also match and blanks count, or names-only behaviour, where
 * the query is trimmed. The tests also cover lifting the selected language to the top for a blank
 * query, case comparison by locale, and the roles, selection and dataChanged signal of each row.
 */
#include "text/Languages.h"
#include "text/TextPrinters.h"
#include "ui/LanguageListModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace velnora::test {
namespace {

// Reads CodeRole row by row, so the result shows both filtering and order.
QStringList codes(const LanguageListModel& model)
{
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown << model.data(model.index(row), LanguageListModel::CodeRole).toString();
    return shown;
}

// Keeps catalogue order, so the result can serve as the expected result of a filter.
QStringList catalogueCodes(const std::function<bool(const Language&)>& keep)
{
    QStringList kept;
    for (const Language& language : Languages::all()) {
        if (keep(language))
            kept << language.code;
    }
    return kept;
}

const auto everyRow = [](const Language&) { return true; };

struct FilterCase {
    const char* what;
    QString query;
    bool matchCodes;
    QStringList expected;
};

TEST(LanguageListModelTest, FiltersByQueryInCatalogueOrder)
{
    const QStringList spanish = catalogueCodes([](const Language& l) { return l.code.startsWith(u"es-"); });
    // Guards the Spanish rows below: 20 catalogue codes start with "es-".
    ASSERT_EQ(spanish.size(), 20);
    const QStringList persian{QStringLiteral("fa-IR")};
    // Traced: with codes, "fa" finds only fa-IR. Names-only mode trims surrounding blanks, but in
    // pane mode " persian" matches nothing. Both names and codes compare without regard to case.
    const FilterCase cases[] = {
        {"empty pane query lists everything", {}, true, catalogueCodes(everyRow)},
        {"code finds Persian", QStringLiteral("fa"), true, persian},
        {"names only: a code alone finds nothing", QStringLiteral("fa"), false, {}},
        {"every Spanish row", QStringLiteral("span"), true, spanish},
        {"every Spanish row by name", QStringLiteral("span"), false, spanish},
        {"unmatched", QStringLiteral("xyzzy"), true, {}},
        {"unmatched by name", QStringLiteral("xyzzy"), false, {}},
        {"mixed case name", QStringLiteral("PeRsIaN"), true, persian},
        {"mixed case code", QStringLiteral("Fa-iR"), true, persian},
        {"names only: mixed case", QStringLiteral("pERSIAN (iran)"), false, persian},
        {"names only: blanks trimmed", QStringLiteral(" \t persian\t "), false, persian},
        {"pane: blanks are part of the query", QStringLiteral(" persian"), true, {}},
        {"region inside a name", QStringLiteral("(iran"), true, persian},
    };
    for (const FilterCase& c : cases) {
        // A fresh model for each row, so no query or mode carries over between rows.
        LanguageListModel model;
        model.setMatchCodes(c.matchCodes);
        model.setQuery(c.query);
        EXPECT_EQ(codes(model), c.expected) << c.what;
        EXPECT_EQ(model.count(), c.expected.size()) << c.what;
    }
}

TEST(LanguageListModelTest, BlankQueryPutsTheSelectedLanguageFirstWhenAsked)
{
    const QString persian = QStringLiteral("fa-IR");
    QStringList lifted{persian};
    lifted += catalogueCodes([&](const Language& l) { return l.code != persian; });

    LanguageListModel model;
    model.setMatchCodes(false);
    model.setLanguage(persian);
    // A query of blanks counts as blank, but the selection is not lifted until
    // setSelectedFirst(true).
    model.setQuery(QStringLiteral(" \t  "));
    EXPECT_EQ(codes(model), catalogueCodes(everyRow)) << "not asked";

    model.setSelectedFirst(true);
    EXPECT_EQ(codes(model), lifted);
    EXPECT_EQ(model.selectedRow(), 0);

    // Choosing another language moves it up while nothing is typed.
    model.setLanguage(QStringLiteral("tr-TR"));
    EXPECT_EQ(codes(model).first(), QStringLiteral("tr-TR"));
    // 119 is the whole catalogue, so lifting tr-TR moves it to the top without adding a second
    // copy.
    EXPECT_EQ(codes(model).size(), 119);

    // Typed text filters in catalogue order, the selected language included where it falls.
    model.setQuery(QStringLiteral("tur"));
    EXPECT_EQ(codes(model), QStringList{QStringLiteral("tr-TR")});
    model.setQuery(QStringLiteral("english (u"));
    EXPECT_EQ(codes(model), (QStringList{QStringLiteral("en-GB"), QStringLiteral("en-US")}));
}

TEST(LanguageListModelTest, ComparesCaseTheWayTheLocaleWritesIt)
{
    // Turkish lowers I to a dotless ı; a plain case fold does not.
    const QString dotless = QStringLiteral("ıcel");
    LanguageListModel model;
    model.setMatchCodes(false);
    model.setLocale(QLocale(QLocale::English));
    model.setQuery(dotless);
    EXPECT_EQ(model.count(), 0);
    // Changing the locale refilters with the same query. Under Turkish rules, "ıcel" now matches
    // is-IS.
    model.setLocale(QLocale(QLocale::Turkish));
    EXPECT_EQ(codes(model), QStringList{QStringLiteral("is-IS")});
}

TEST(LanguageListModelTest, RowsCarryTheirLanguageAndFollowTheSelection)
{
    LanguageListModel model;
    model.setQuery(QStringLiteral("persian"));
    model.setLanguage(QStringLiteral("en-US"));
    const QModelIndex row = model.index(0);
    EXPECT_EQ(model.data(row, LanguageListModel::NameRole).toString(), QStringLiteral("Persian (Iran)"));
    EXPECT_EQ(model.data(row, LanguageListModel::ShortNameRole).toString(), QStringLiteral("Persian"));
    EXPECT_EQ(model.data(row, LanguageListModel::FlagRole).toString(), QStringLiteral("🇮🇷"));
    EXPECT_TRUE(model.data(row, LanguageListModel::HasPackRole).toBool());
    EXPECT_FALSE(model.data(row, LanguageListModel::SelectedRole).toBool());
    EXPECT_EQ(model.selectedRow(), -1);

    // Selecting fa-IR emits one dataChanged, for row 0 only. The previous selection, en-US, is not
    // among the filtered rows.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setLanguage(QStringLiteral("fa-IR"));
    EXPECT_TRUE(model.data(row, LanguageListModel::SelectedRole).toBool());
    EXPECT_EQ(model.selectedRow(), 0);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 0);

    model.setQuery(QStringLiteral("english (us"));
    EXPECT_FALSE(model.data(model.index(0), LanguageListModel::HasPackRole).toBool());
    EXPECT_EQ(model.codeAt(0), QStringLiteral("en-US"));
    // An index past the last row gives an empty code.
    EXPECT_TRUE(model.codeAt(1).isEmpty());
    // Role names are the names QML uses to read these roles.
    EXPECT_EQ(model.roleNames().value(LanguageListModel::HasPackRole), QByteArray("hasPack"));
}

} // namespace
} // namespace velnora::test
