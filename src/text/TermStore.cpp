/*
 * Keeps each language's term rules and the three rewrite switches, persists them through
 * Preferences, and runs the rewrite. A language uses its pack's built-in terms until an edit,
 * removal or import copies them into a custom list keyed by its base code; restoreDefaults drops
 * that list again. storeList sorts each changed list and saves the whole map, and every save emits
 * customEntriesChanged. apply runs term rules, then spoken numbers, then digit normalisation.
 */
#include "text/TermStore.h"

#include "text/TermRewriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace velnora {
namespace {

// Values saved under these keys are read back only while the names stay the same.
const QString enabledKey = QStringLiteral("termReplacementEnabled");
const QString numbersKey = QStringLiteral("numberConversionEnabled");
const QString digitStyleKey = QStringLiteral("digitStyle");
const QString entriesKey = QStringLiteral("termReplacementsByLanguage");

// Tab and Unicode space separators; line breaks stay.
bool isTrimmable(char32_t c) { return c == u'\t' || QChar::category(c) == QChar::Separator_Space; }

// ' \tab\n ' keeps its trailing newline: only tabs and space separators are cut from each end.
QString trimmedSpaces(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmable(text[start].unicode()))
        ++start;
    while (end > start && isTrimmable(text[end - 1].unicode()))
        --end;
    return text.mid(start, end - start);
}

// Plain code point order, independent of locale.
bool spokenLess(const TermReplacement& a, const TermReplacement& b)
{
    // Comparing UCS-4 values orders characters outside the BMP by code point rather than by UTF-16
    // units.
    const QList<uint> left = a.spoken.toUcs4();
    const QList<uint> right = b.spoken.toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

QJsonArray toJson(const QList<TermReplacement>& list)
{
    QJsonArray array;
    for (const TermReplacement& rule : list)
        array.append(QJsonObject{{QStringLiteral("spoken"), rule.spoken}, {QStringLiteral("typed"), rule.typed}});
    return array;
}

std::optional<QList<TermReplacement>> rulesFromArray(const QJsonArray& array)
{
    QList<TermReplacement> rules;
    for (const QJsonValue& value : array) {
        const QJsonValue spoken = value.toObject().value(QStringLiteral("spoken"));
        const QJsonValue typed = value.toObject().value(QStringLiteral("typed"));
        // A non-object element or a missing or non-string field rejects the whole array; extra
        // fields are ignored, and an empty array yields an empty list.
        if (!value.isObject() || !spoken.isString() || !typed.isString())
            return std::nullopt;
        rules.append({spoken.toString(), typed.toString()});
    }
    return rules;
}

std::optional<QList<TermReplacement>> rulesFromMap(const QJsonObject& object)
{
    QList<TermReplacement> rules;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Keys are the spoken texts; one non-string value rejects the whole map.
        if (!it.value().isString())
            return std::nullopt;
        rules.append({it.key(), it.value().toString()});
    }
    return rules;
}

TermStore::CustomEntries decodeEntries(const QByteArray& data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    TermStore::CustomEntries entries;
    if (!document.isObject())
        return {};
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto rules = rulesFromArray(it.value().toArray());
        // One malformed language discards every stored custom list, as does data that is not a
        // JSON object, so all languages fall back to their packs.
        if (!it.value().isArray() || !rules)
            return {};
        entries.insert(it.key(), *rules);
    }
    return entries;
}

} // namespace

QString TermStore::description(ImportError error)
{
    switch (error) {
    case ImportError::unreadable:
        return QStringLiteral("The file is not a term dictionary. Expected a JSON array of {\"spoken\", \"typed\"} "
                              "objects or a {\"spoken\": \"typed\"} map.");
    case ImportError::empty:
        return QStringLiteral("The file contains no usable terms.");
    }
    return {};
}

TermStore::TermStore(QObject* parent)
    : QObject(parent)
{
    m_switches.terms = m_preferences.boolValue(enabledKey).value_or(true);
    m_switches.numbers = m_preferences.boolValue(numbersKey).value_or(true);
    const QString style = m_preferences.stringValue(digitStyleKey).value_or(QString());
    // A stored 'persian' reads as arabic; any other unknown or missing value reads as latin.
    m_switches.digitStyle = style == u"persian" ? DigitStyle::arabic : DigitStyles::fromRaw(style).value_or(DigitStyle::latin);
    if (const auto data = m_preferences.dataValue(entriesKey))
        m_customEntries = decodeEntries(*data);
}

TermStore& TermStore::shared()
{
    // Created on first call with no parent and never deleted.
    static TermStore* store = new TermStore;
    return *store;
}

void TermStore::setEnabled(bool enabled)
{
    // The same value writes nothing and emits no signal.
    if (m_switches.terms == enabled)
        return;
    m_switches.terms = enabled;
    m_preferences.setValue(enabledKey, enabled);
    Q_EMIT enabledChanged();
}

void TermStore::setNumbersEnabled(bool enabled)
{
    if (m_switches.numbers == enabled)
        return;
    m_switches.numbers = enabled;
    m_preferences.setValue(numbersKey, enabled);
    Q_EMIT numbersEnabledChanged();
}

void TermStore::setDigitStyle(DigitStyle style)
{
    if (m_switches.digitStyle == style)
        return;
    m_switches.digitStyle = style;
    m_preferences.setValue(digitStyleKey, DigitStyles::raw(style));
    Q_EMIT digitStyleChanged();
}

QString TermStore::digitStyleRaw() const { return DigitStyles::raw(m_switches.digitStyle); }

void TermStore::setDigitStyleRaw(const QString& raw)
{
    if (const auto style = DigitStyles::fromRaw(raw))
        setDigitStyle(*style);
}

QVariantMap TermStore::customEntriesMap() const
{
    QVariantMap map;
    // Each language maps to a list of spoken and typed maps, the same shape that is saved.
    for (auto it = m_customEntries.begin(); it != m_customEntries.end(); ++it)
        map.insert(it.key(), toJson(it.value()).toVariantList());
    return map;
}

QString TermStore::apply(const QString& text, const QString& language) const { return apply(text, language, m_switches); }

QString TermStore::apply(const QString& text, const QString& language, const RewriteSwitches& switches) const
{
    // Without a pack there are no plural suffixes, prefixes or spoken numbers, but digits are
    // still normalised.
    const LanguagePack* pack = LanguagePacks::pack(language);
    QString result = text;
    if (switches.terms) {
        const QList<TermReplacement> rules = entries(language);
        if (!rules.isEmpty()) {
            result = TermRewriter::rewriteTerms(result, rules, pack ? pack->pluralSuffixes : QList<QString>(),
                                                pack ? pack->attachedPrefixes : QList<QString>());
        }
    }
    if (switches.numbers) {
        // Normalisation runs even without a pack, so values written by convert and digits already
        // present end in one style.
        const auto digits = DigitStyles::digits(switches.digitStyle, language);
        if (pack && pack->hasNumbers())
            result = SpokenNumbers::convert(result, digits, *pack);
        result = SpokenNumbers::normalizeDigits(result, digits);
    }
    return result;
}

QList<TermReplacement> TermStore::entries(const QString& language) const
{
    // Codes with the same base share one custom list, which replaces the pack's terms entirely,
    // even when empty.
    const auto custom = m_customEntries.constFind(LanguagePacks::base(language));
    if (custom != m_customEntries.cend())
        return custom.value();
    const LanguagePack* pack = LanguagePacks::pack(language);
    return pack ? pack->terms : QList<TermReplacement>();
}

bool TermStore::isCustomised(const QString& language) const
{
    return m_customEntries.contains(LanguagePacks::base(language));
}

void TermStore::add(const QString& spoken, const QString& typed, const QString& language)
{
    const QString trimmedSpoken = trimmedSpaces(spoken);
    const QString trimmedTyped = trimmedSpaces(typed);
    if (trimmedSpoken.isEmpty() || trimmedTyped.isEmpty())
        return;
    // The first edit copies the pack defaults, and a rule with the same spoken text is replaced
    // rather than duplicated.
    QList<TermReplacement> list = entries(language);
    list.removeIf([&](const TermReplacement& rule) { return rule.spoken == trimmedSpoken; });
    list.append({trimmedSpoken, trimmedTyped});
    storeList(language, std::move(list));
}

void TermStore::remove(const QSet<QString>& spokenIds, const QString& language)
{
    if (spokenIds.isEmpty())
        return;
    // Stored even when nothing matched, which also marks the language customised.
    QList<TermReplacement> list = entries(language);
    list.removeIf([&](const TermReplacement& rule) { return spokenIds.contains(rule.spoken); });
    storeList(language, std::move(list));
}

void TermStore::restoreDefaults(const QString& language)
{
    if (m_customEntries.remove(LanguagePacks::base(language)) == 0)
        return;
    saveCustomEntries();
}

std::variant<int, TermStore::ImportError> TermStore::importData(const QByteArray& data, const QString& language)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    std::optional<QList<TermReplacement>> decoded;
    if (document.isArray())
        decoded = rulesFromArray(document.array());
    // A malformed array is not retried as a map, since a document is never both.
    if (!decoded && document.isObject())
        decoded = rulesFromMap(document.object());
    if (!decoded)
        return ImportError::unreadable;

    QList<TermReplacement> imported;
    for (const TermReplacement& rule : *decoded) {
        const TermReplacement trimmed{trimmedSpaces(rule.spoken), trimmedSpaces(rule.typed)};
        if (!trimmed.spoken.isEmpty() && !trimmed.typed.isEmpty())
            imported.append(trimmed);
    }
    // Rules blank after trimming were dropped, so a file of only blanks reports empty.
    if (imported.isEmpty())
        return ImportError::empty;

    QList<TermReplacement> list = entries(language);
    for (const TermReplacement& rule : imported) {
        list.removeIf([&](const TermReplacement& existing) { return existing.spoken == rule.spoken; });
        list.append(rule);
    }
    storeList(language, std::move(list));
    // A spoken text given twice counts twice, though only the later rule is kept.
    return int(imported.size());
}

QByteArray TermStore::exportData(const QString& language) const
{
    // Writes the current rules, defaults included, as an array importData reads back.
    return QJsonDocument(toJson(entries(language))).toJson(QJsonDocument::Indented);
}

void TermStore::storeList(const QString& language, QList<TermReplacement> list)
{
    // Every stored list is sorted by spoken code point, whatever order edits or imports left.
    std::stable_sort(list.begin(), list.end(), spokenLess);
    m_customEntries.insert(LanguagePacks::base(language), std::move(list));
    saveCustomEntries();
}

void TermStore::saveCustomEntries()
{
    QJsonObject object;
    for (auto it = m_customEntries.begin(); it != m_customEntries.end(); ++it)
        object.insert(it.key(), toJson(it.value()));
    // The whole map is rewritten on each change.
    m_preferences.setValue(entriesKey, QJsonDocument(object).toJson(QJsonDocument::Compact));
    Q_EMIT customEntriesChanged();
}

} // namespace velnora
