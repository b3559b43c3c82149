/*
 * Filters the language catalogue into a list model for QML. m_rows holds catalogue positions in
 * display order, and data() reads every role through it. refilter rebuilds m_rows whenever the
 * query, the matching mode, the lift option or the locale changes. Changing the selected language
 * only repaints the two affected rows, unless the order depends on the selection, in which case
 * the whole list is rebuilt.
 */
#include "ui/LanguageListModel.h"

#include "text/LanguagePacks.h"
#include "text/Languages.h"

namespace velnora {

namespace {

// Spaces and tabs only: what a user pads a query with.
QString trimBlanks(const QString& text)
{
    // For example, " fr\t" gives "fr". A text of blanks only leaves start equal to end and gives
    // an empty string, while other whitespace, such as a newline, stays.
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

LanguageListModel::LanguageListModel(QObject* parent) : QAbstractListModel(parent)
{
    // Filled at construction, so the model shows the whole catalogue before any property is set.
    refilter();
}

int LanguageListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: valid parents have no children.
    return parent.isValid() ? 0 : count();
}

QVariant LanguageListModel::data(const QModelIndex& index, int role) const
{
    // Invalid indexes and rows past the end of m_rows answer an empty value.
    if (!index.isValid() || index.row() >= count())
        return {};
    // Each row maps through m_rows to its position in the catalogue.
    const Language& language = Languages::all().at(m_rows.at(index.row()));
    switch (role) {
    case CodeRole:
        return language.code;
    case Qt::DisplayRole:
    // DisplayRole and NameRole both give the language's name.
    case NameRole:
        return language.name;
    case ShortNameRole:
        return language.shortName();
    case FlagRole:
        return language.flag();
    case HasPackRole:
        // True whenever LanguagePacks returns a pack for the code.
        return LanguagePacks::pack(language.code) != nullptr;
    case SelectedRole:
        return language.code == m_language;
    default:
        return {};
    }
}

QHash<int, QByteArray> LanguageListModel::roleNames() const
{
    // These are the names QML delegates bind to, one for each Role.
    return {{CodeRole, "code"},       {NameRole, "name"},       {ShortNameRole, "shortName"},
            {FlagRole, "flag"},       {HasPackRole, "hasPack"}, {SelectedRole, "selected"}};
}

void LanguageListModel::setQuery(const QString& query)
{
    // An unchanged query triggers no refilter and no signal.
    if (query == m_query)
        return;
    m_query = query;
    refilter();
    Q_EMIT queryChanged();
}

void LanguageListModel::setLanguage(const QString& language)
{
    if (language == m_language)
        return;
    // Taken under the old language, so that its row can be repainted after the change.
    const int before = selectedRow();
    m_language = language;
    Q_EMIT languageChanged();
    // With the chosen language lifted to the top and nothing typed, the order itself changes, so
    // the whole list is rebuilt. refilter emits selectedRowChanged on its own.
    if (m_selectedFirst && effectiveQuery().isEmpty()) {
        refilter();
        return;
    }
    // Otherwise only the old and new rows change. For example, moving from row 3 to a language
    // that is filtered out gives 3 and -1, so only row 3 is repainted.
    for (const int row : {before, selectedRow()}) {
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
    }
    Q_EMIT selectedRowChanged();
}

void LanguageListModel::setMatchCodes(bool matchCodes)
{
    if (matchCodes == m_matchCodes)
        return;
    // Switching the mode also switches trimming and code matching, so the rows are rebuilt.
    m_matchCodes = matchCodes;
    refilter();
    Q_EMIT matchCodesChanged();
}

void LanguageListModel::setSelectedFirst(bool selectedFirst)
{
    if (selectedFirst == m_selectedFirst)
        return;
    m_selectedFirst = selectedFirst;
    refilter();
    Q_EMIT selectedFirstChanged();
}

void LanguageListModel::setLocale(const QLocale& locale)
{
    // Emits no signal of its own, but refilter still resets the model, since lower-casing may
    // differ between locales.
    m_locale = locale;
    refilter();
}

int LanguageListModel::selectedRow() const
{
    const auto& all = Languages::all();
    // A linear scan of the shown rows; it gives -1 when the language is filtered out or not in the
    // catalogue.
    for (int row = 0; row < count(); ++row) {
        if (all.at(m_rows.at(row)).code == m_language)
            return row;
    }
    return -1;
}

QString LanguageListModel::codeAt(int row) const
{
    // Rows out of range, including -1, give an empty code.
    return row >= 0 && row < count() ? Languages::all().at(m_rows.at(row)).code : QString();
}

QString LanguageListModel::selectedName() const
{
    return Languages::name(m_language);
}

QString LanguageListModel::selectedFlag() const
{
    return Languages::flag(m_language);
}

QString LanguageListModel::capability(const QString& code)
{
    const LanguagePack* pack = LanguagePacks::pack(code);
    // A code with no pack gets the longer text. A pack with neither terms nor numbers gets the
    // plain "Recognition only" at the end.
    if (!pack)
        return QStringLiteral("Recognition only — add your own term rules if you need them");
    QStringList parts;
    // A pack with 25 terms and numbers gives "25 built-in terms · spoken numbers".
    if (pack->hasTerms())
        parts << QStringLiteral("%1 built-in terms").arg(pack->terms.size());
    if (pack->hasNumbers())
        parts << QStringLiteral("spoken numbers");
    return parts.isEmpty() ? QStringLiteral("Recognition only") : parts.join(QStringLiteral(" · "));
}

QString LanguageListModel::effectiveQuery() const
{
    // Only the names-only mode trims. With code matching on, " fr" keeps its space and matches
    // only names or codes that contain " fr".
    return m_matchCodes ? m_query : trimBlanks(m_query);
}

bool LanguageListModel::matches(qsizetype catalogueIndex, const QString& needle) const
{
    const Language& language = Languages::all().at(catalogueIndex);
    // The needle arrives already lower-cased. The name, and the code only in code-matching mode,
    // are lower-cased through m_locale and searched as substrings, so "fr" finds a name such as
    // French as well as the code fr.
    return m_locale.toLower(language.name).contains(needle)
        || (m_matchCodes && m_locale.toLower(language.code).contains(needle));
}

void LanguageListModel::refilter()
{
    const int before = count();
    // A full reset rather than row moves, since any rebuild may reorder the rows.
    beginResetModel();
    m_rows.clear();
    const auto& all = Languages::all();
    const QString query = effectiveQuery();
    if (query.isEmpty()) {
        // With nothing typed and lifting on, the selected language comes first and the rest follow
        // in catalogue order. For example, a catalogue of en, fr, de with fr chosen gives rows 1,
        // 0, 2. A code that is not in the catalogue lifts nothing, and the order stays 0, 1, 2.
        const bool lift = m_selectedFirst;
        if (lift) {
            for (qsizetype i = 0; i < all.size(); ++i) {
                if (all.at(i).code == m_language)
                    m_rows << i;
            }
        }
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (!lift || all.at(i).code != m_language)
                m_rows << i;
        }
    } else {
        // Lower-cased once here, so matches only has to lower-case the catalogue side.
        const QString needle = m_locale.toLower(query);
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (matches(i, needle))
                m_rows << i;
        }
    }
    endResetModel();
    // countChanged fires only when the size differs. selectedRowChanged always fires, because the
    // selected row can move even when the size stays the same.
    if (count() != before)
        Q_EMIT countChanged();
    Q_EMIT selectedRowChanged();
}

} // namespace velnora
