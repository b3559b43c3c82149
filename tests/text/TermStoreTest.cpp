/*
 * Checks TermStore against preferences that the fixture clears before each test. Each test works
 * through store() and then calls reopen() to build a fresh store over the same saved preferences,
 * which shows what was actually persisted. Some tests write raw QSettings values first to check
 * how stored values are read back. The tests cover defaults, the switches, adding, removing and
 * restoring rules, importing both JSON shapes, refused imports, export and undecodable stored
 * rules.
 */
#include "TermStoreFixture.h"
#include "TextPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using namespace velnora;

namespace {

const QString fa = QStringLiteral("fa-IR");
const QString en = QStringLiteral("en-US");

// Builds the expected rule list in the given order, so comparing it with entries() also checks how
// the store sorts rules.
QList<TermReplacement> rules(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    QList<TermReplacement> list;
    for (const auto& [spoken, typed] : pairs)
        list.append({QString::fromUtf8(spoken), QString::fromUtf8(typed)});
    return list;
}

// Turns an import result into its count, or -1 for any ImportError, so a refused import fails a
// count comparison with a visible value.
int importedCount(const std::variant<int, TermStore::ImportError>& result)
{
    return std::holds_alternative<int>(result) ? std::get<int>(result) : -1;
}

} // namespace

class TermStoreTest : public TermStoreFixture {};

TEST_F(TermStoreTest, DefaultsWhenNothingIsStored)
{
    EXPECT_TRUE(store().enabled());
    EXPECT_TRUE(store().numbersEnabled());
    EXPECT_EQ(store().digitStyle(), DigitStyle::latin);
    // Persian has 147 default rules, the first spoken as "کامیت". English has none, and defaults
    // alone do not count as customised.
    EXPECT_EQ(store().entries(fa).size(), 147);
    EXPECT_EQ(store().entries(fa).first().spoken, QStringLiteral("کامیت"));
    EXPECT_TRUE(store().entries(en).isEmpty());
    EXPECT_FALSE(store().isCustomised(fa));
}

TEST_F(TermStoreTest, StoredSwitchesAndTheirReadRules)
{
    struct Case {
        QVariant terms, numbers, style;
        bool expectTerms, expectNumbers;
        DigitStyle expectStyle;
    };
    // Each row writes raw values, and an invalid QVariant leaves that key unset. Traced: the
    // string "no" and the number 3 still read as enabled, "persian" reads as the arabic style, and
    // the unknown "roman", the integer 5 and an empty list fall back to latin or enabled.
    const Case cases[] = {
        {false, false, QStringLiteral("arabic"), false, false, DigitStyle::arabic},
        {QStringLiteral("no"), 3, QStringLiteral("persian"), true, true, DigitStyle::arabic},
        {QStringList{}, QVariant(), QStringLiteral("roman"), true, true, DigitStyle::latin},
        {true, true, 5, true, true, DigitStyle::latin},
    };
    for (const Case& c : cases) {
        // Clears between rows so that a key left unset in one row does not keep the previous row's
        // value.
        settings().clear();
        auto raw = settings();
        if (c.terms.isValid())
            raw.setValue(QStringLiteral("termReplacementEnabled"), c.terms);
        if (c.numbers.isValid())
            raw.setValue(QStringLiteral("numberConversionEnabled"), c.numbers);
        raw.setValue(QStringLiteral("digitStyle"), c.style);
        // Syncs so the store built by reopen() reads the values just written.
        raw.sync();
        TermStore& s = reopen();
        EXPECT_EQ(s.enabled(), c.expectTerms) << c.style.toString().toStdString();
        EXPECT_EQ(s.numbersEnabled(), c.expectNumbers) << c.style.toString().toStdString();
        EXPECT_EQ(s.digitStyle(), c.expectStyle) << c.style.toString().toStdString();
    }
}

TEST_F(TermStoreTest, ChangesPersistAndNotify)
{
    QSignalSpy enabledSpy(&store(), &TermStore::enabledChanged);
    QSignalSpy styleSpy(&store(), &TermStore::digitStyleChanged);
    QSignalSpy entriesSpy(&store(), &TermStore::customEntriesChanged);
    store().setEnabled(false);
    // The repeated setEnabled(false) changes nothing, so enabledSpy counting 1 shows that no
    // signal fires without a change.
    store().setEnabled(false);
    store().setNumbersEnabled(false);
    store().setDigitStyleRaw(QStringLiteral("arabic"));
    // "bogus" is not a known style: styleSpy stays at 1, and the reopened store and the raw key
    // both still say arabic.
    store().setDigitStyleRaw(QStringLiteral("bogus"));
    // Spaces, a tab and a no-break space around both texts are trimmed before storing, as the
    // contains() check below shows.
    store().add(QStringLiteral(" کیبورد\t"), QStringLiteral("\u00A0keyboard "), fa);
    EXPECT_EQ(enabledSpy.count(), 1);
    EXPECT_EQ(styleSpy.count(), 1);
    EXPECT_EQ(entriesSpy.count(), 1);

    TermStore& again = reopen();
    EXPECT_FALSE(again.enabled());
    EXPECT_FALSE(again.numbersEnabled());
    EXPECT_EQ(again.digitStyle(), DigitStyle::arabic);
    EXPECT_EQ(settings().value(QStringLiteral("digitStyle")).toString(), QStringLiteral("arabic"));
    // Adding under fa-IR customises fa-AF too, because rules are kept per language and not per
    // region. The count 148 is the 147 defaults plus the new rule, so customising starts from the
    // defaults.
    ASSERT_TRUE(again.isCustomised(QStringLiteral("fa-AF")));
    EXPECT_EQ(again.entries(fa).size(), 148);
    EXPECT_TRUE(again.entries(fa).contains(TermReplacement{QStringLiteral("کیبورد"), QStringLiteral("keyboard")}));
}

TEST_F(TermStoreTest, AddKeepsOneSortedRulePerSpokenText)
{
    // Expected result: one rule per exact spoken text, with the later "b" replacing "1" by "4",
    // and "B" kept separately because matching is case sensitive. Blank spoken or typed text is
    // dropped, and en-GB reads en-US's rules.
    store().add(QStringLiteral("b"), QStringLiteral("1"), en);
    store().add(QStringLiteral("a"), QStringLiteral("2"), en);
    store().add(QStringLiteral("B"), QStringLiteral("3"), en);
    store().add(QStringLiteral("b"), QStringLiteral("4"), en);
    store().add(QStringLiteral("   "), QStringLiteral("5"), en);
    store().add(QStringLiteral("c"), QStringLiteral(" \t"), en);
    store().add(QStringLiteral("\uFFFD"), QStringLiteral("6"), en);
    store().add(QStringLiteral("😀"), QStringLiteral("7"), en);
    // Code point order: "😀" (U+1F600) sorts after U+FFFD although its UTF-16 form starts lower.
    EXPECT_EQ(store().entries(QStringLiteral("en-GB")),
              rules({{"B", "3"}, {"a", "2"}, {"b", "4"}, {"\uFFFD", "6"}, {"😀", "7"}}));
}

TEST_F(TermStoreTest, RemoveEverythingThenRestoreDefaults)
{
    QSet<QString> all;
    for (const TermReplacement& rule : store().entries(fa))
        all.insert(rule.id());
    // Removing an empty set of ids does not turn the defaults into a customised list.
    store().remove({}, fa);
    EXPECT_FALSE(store().isCustomised(fa));

    // Removing every id leaves a customised empty list, which differs from the defaults: apply()
    // no longer replaces anything, and the empty list survives reopening.
    store().remove(all, fa);
    EXPECT_TRUE(store().isCustomised(fa));
    EXPECT_TRUE(store().entries(fa).isEmpty());
    EXPECT_EQ(store().apply(QStringLiteral("کامیت"), fa), QStringLiteral("کامیت"));
    EXPECT_TRUE(reopen().entries(fa).isEmpty());

    // restoreDefaults drops the customised list, so all 147 defaults read back again.
    store().restoreDefaults(fa);
    EXPECT_FALSE(store().isCustomised(fa));
    EXPECT_EQ(reopen().entries(fa).size(), 147);
}

TEST_F(TermStoreTest, ImportBothShapesMergesAndCounts)
{
    // All four items count, including the duplicate "zz", whose last value "ZZ" wins. "کامیت"
    // overrides its default, and the extra "note" field is ignored. The total is 147 + "zz" +
    // "کیبورد" = 149.
    const QByteArray array = R"([{"spoken": "zz", "typed": "two", "note": 1},
                                 {"spoken": "کیبورد", "typed": "keyboard"},
                                 {"spoken": "zz", "typed": "ZZ"},
                                 {"spoken": "کامیت", "typed": "Commit"}])";
    EXPECT_EQ(importedCount(store().importData(array, fa)), 4);
    const QList<TermReplacement> list = store().entries(fa);
    EXPECT_EQ(list.size(), 149);
    EXPECT_TRUE(list.contains(TermReplacement{QStringLiteral("zz"), QStringLiteral("ZZ")}));
    EXPECT_TRUE(list.contains(TermReplacement{QStringLiteral("کامیت"), QStringLiteral("Commit")}));
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.spoken < b.spoken; }));

    // Map shape: " JSON " is trimmed and the empty typed value is skipped, so 1 is imported.
    EXPECT_EQ(importedCount(store().importData(R"({"jason": " JSON ", "empty": ""})", en)), 1);
    EXPECT_EQ(store().entries(en), rules({{"jason", "JSON"}}));
}

TEST_F(TermStoreTest, RefusedImportsLeaveTheStoreUntouched)
{
    store().add(QStringLiteral("kept"), QStringLiteral("Kept"), en);
    // Each of these fails to parse or has the wrong shape: a scalar, a string, a missing or
    // non-string "typed", a non-string map value, array items that are not objects, an
    // unterminated array, and invalid UTF-8 bytes.
    const QByteArray unreadable[] = {
        "not json", "42", R"("text")", R"([{"spoken": "a"}])", R"([{"spoken": "a", "typed": 1}])",
        R"({"a": ["b"]})", R"([1, 2])", "[{\"spoken\": \"a\", \"typed\": \"b\"}", QByteArray("\xff\xfe", 2),
    };
    for (const QByteArray& data : unreadable) {
        const auto result = store().importData(data, en);
        ASSERT_TRUE(std::holds_alternative<TermStore::ImportError>(result)) << data.toStdString();
        EXPECT_EQ(std::get<TermStore::ImportError>(result), TermStore::ImportError::unreadable) << data.toStdString();
    }
    // Well-formed input with no usable rule gives empty rather than unreadable.
    for (const QByteArray& data : {QByteArray(R"({"x": " "})"), QByteArray("[]"), QByteArray(R"([{"spoken": "\t", "typed": "a"}])")}) {
        const auto result = store().importData(data, en);
        ASSERT_TRUE(std::holds_alternative<TermStore::ImportError>(result)) << data.toStdString();
        EXPECT_EQ(std::get<TermStore::ImportError>(result), TermStore::ImportError::empty) << data.toStdString();
    }
    // Reopening shows that neither kind of refused import changed the saved rule.
    EXPECT_EQ(reopen().entries(en), rules({{"kept", "Kept"}}));
    EXPECT_EQ(TermStore::description(TermStore::ImportError::unreadable),
              QStringLiteral("The file is not a term dictionary. Expected a JSON array of {\"spoken\", \"typed\"} objects or a {\"spoken\": \"typed\"} map."));
    EXPECT_EQ(TermStore::description(TermStore::ImportError::empty), QStringLiteral("The file contains no usable terms."));
}

TEST_F(TermStoreTest, ExportIsPrettySortedAndRoundTrips)
{
    store().add(QStringLiteral("a/b"), QStringLiteral("c/d"), en);
    const QByteArray data = store().exportData(en);
    // Output is pretty-printed with a newline after each field, and "spoken" is written before
    // "typed".
    EXPECT_TRUE(data.contains("\"spoken\": \"a/b\",\n")) << data.toStdString();
    EXPECT_LT(data.indexOf("\"spoken\""), data.indexOf("\"typed\""));
    EXPECT_EQ(QJsonDocument::fromJson(data).array(),
              (QJsonArray{QJsonObject{{QStringLiteral("spoken"), QStringLiteral("a/b")}, {QStringLiteral("typed"), QStringLiteral("c/d")}}}));

    // A language that is not customised exports its defaults, which import back unchanged.
    const QByteArray defaults = store().exportData(QStringLiteral("ru-RU"));
    // Russian has 34 default rules. They import back as 34, and "ru" reads the same list as
    // "ru-RU".
    EXPECT_EQ(importedCount(store().importData(defaults, QStringLiteral("ru-RU"))), 34);
    EXPECT_EQ(store().entries(QStringLiteral("ru")).size(), 34);
}

TEST_F(TermStoreTest, UndecodableStoredRulesReadAsNoneAndStayUntilTheNextWrite)
{
    auto raw = settings();
    // Stores text that is not valid JSON under the key that holds the customised rules.
    raw.setValue(QStringLiteral("termReplacementsByLanguage"), QByteArray("{broken"));
    raw.sync();
    EXPECT_FALSE(store().isCustomised(fa));
    // Reading the broken value treats it as no customisation and leaves the stored bytes as they
    // were.
    EXPECT_EQ(settings().value(QStringLiteral("termReplacementsByLanguage")).toByteArray(), QByteArray("{broken"));

    // The first write replaces the whole broken value: afterwards only the "en" language key
    // remains, stored without its region.
    store().add(QStringLiteral("x"), QStringLiteral("y"), en);
    const QJsonObject stored = QJsonDocument::fromJson(settings().value(QStringLiteral("termReplacementsByLanguage")).toByteArray()).object();
    EXPECT_EQ(stored.keys(), QStringList{QStringLiteral("en")});
}
