/*
 * Lists the term rules of one language for QML, filtered by a case-insensitive search, with a
 * selection keyed by the spoken text. setContext attaches a term store. The store's change signal,
 * a language change and a search change all go through refilter. refilter applies the new rows as
 * row inserts and removes where it can, or else resets the model. The invokables add, remove,
 * restore, import and export through the store and file chooser. Their outcome comes back through
 * the store's signal or the ioMessage text.
 */
#include "ui/settings/TermsPaneModel.h"

#include "common/SafeFile.h"
#include "text/Languages.h"
#include "text/TermStore.h"
#include "ui/FileChooser.h"
#include "ui/UiContext.h"

#include <QFile>

namespace velnora {

namespace {
// One filter shared by the import and export dialogs.
const QString jsonFilter = QStringLiteral("JSON files (*.json)");
}

TermsPaneModel::TermsPaneModel(QObject* parent) : QAbstractListModel(parent) { }

int TermsPaneModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the root has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TermsPaneModel::data(const QModelIndex& index, int role) const
{
    // Rows past the end give an empty value rather than reading out of range.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TermReplacement& rule = m_rows.at(index.row());
    switch (role) {
    case SpokenRole:
        return rule.spoken;
    case TypedRole:
        return rule.typed;
    case SelectedRole:
        // Selection is stored by spoken text, so a row stays selected across refilters as long as
        // its spoken text does.
        return m_selection.contains(rule.spoken);
    default:
        return {};
    }
}

QHash<int, QByteArray> TermsPaneModel::roleNames() const
{
    return {{SpokenRole, "spoken"}, {TypedRole, "typed"}, {SelectedRole, "selected"}};
}

void TermsPaneModel::setContext(UiContext* context)
{
    if (context == m_context)
        return;
    m_context = context;
    if (context)
        attach(*context->terms(), context->files());
    Q_EMIT contextChanged();
}

void TermsPaneModel::attach(TermStore& store, FileChooser& files)
{
    // Only one store is followed; the old store's connections to this model are dropped first.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = &store;
    m_files = &files;
    connect(m_store, &TermStore::customEntriesChanged, this, [this] {
        refilter();
        Q_EMIT entriesChanged();
    });
    refilter();
    Q_EMIT entriesChanged();
}

void TermsPaneModel::setLanguage(const QString& language)
{
    if (language == m_language)
        return;
    const bool wasSet = !m_language.isEmpty();
    m_language = language;
    // Setting a language for the first time keeps selection and search. Later changes clear them,
    // since they belong to the previous language's rules.
    if (wasSet) {
        setSelection({});
        setSearch({});
    }
    refilter();
    Q_EMIT languageChanged();
    Q_EMIT entriesChanged();
}

void TermsPaneModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    refilter();
    Q_EMIT searchChanged();
}

QStringList TermsPaneModel::selection() const
{
    // QSet has no order, so the ids are sorted to give QML a stable list.
    QStringList ids(m_selection.begin(), m_selection.end());
    ids.sort();
    return ids;
}

QString TermsPaneModel::languageName() const
{
    return Languages::name(m_language);
}

bool TermsPaneModel::hasNumberTable() const
{
    const LanguagePack* pack = LanguagePacks::pack(m_language);
    // Without a language pack the answer is false.
    return pack && pack->hasNumbers();
}

QString TermsPaneModel::numbersDetail() const
{
    return hasNumberTable()
        ? QString()
        : QStringLiteral("No number table ships for this language yet, so numbers are left as spoken.");
}

QString TermsPaneModel::emptyTitle() const
{
    return QStringLiteral("No term rules for %1 yet").arg(languageName());
}

bool TermsPaneModel::customised() const
{
    return m_store && m_store->isCustomised(m_language);
}

int TermsPaneModel::entryCount() const
{
    return int(entries().size());
}

QString TermsPaneModel::countText() const
{
    return QStringLiteral("%1 terms").arg(entryCount());
}

QVariantList TermsPaneModel::digitStyles()
{
    QVariantList styles;
    for (const DigitStyle style : DigitStyles::all())
        styles << QVariantMap{{QStringLiteral("value"), DigitStyles::raw(style)},
                              {QStringLiteral("label"), DigitStyles::label(style)}};
    return styles;
}

void TermsPaneModel::toggle(const QString& spoken)
{
    QSet<QString> selection = m_selection;
    // remove returns false when the text was not selected, and in that case it is added instead.
    if (!selection.remove(spoken))
        selection.insert(spoken);
    setSelection(std::move(selection));
}

bool TermsPaneModel::add(const QString& spoken, const QString& typed)
{
    // Empty fields are refused with false. On success the new rule reaches the rows through the
    // store's change signal.
    if (!m_store || spoken.isEmpty() || typed.isEmpty())
        return false;
    m_store->add(spoken, typed, m_language);
    return true;
}

void TermsPaneModel::removeSelected()
{
    if (!m_store || m_selection.isEmpty())
        return;
    // The selection is copied and cleared before the store is told. The rows rebuilt on the
    // store's signal then show no stale selection.
    const QSet<QString> removed = m_selection;
    setSelection({});
    m_store->remove(removed, m_language);
}

void TermsPaneModel::restoreDefaults()
{
    if (m_store)
        m_store->restoreDefaults(m_language);
}

void TermsPaneModel::importTerms()
{
    if (!m_store || !m_files)
        return;
    const QString path = m_files->openFile(QStringLiteral("Choose a JSON term dictionary to import"), jsonFilter);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setIoMessage(QStringLiteral("Import failed: ") + file.errorString());
        return;
    }
    // The result holds either an ImportError or the number of rules imported.
    const auto result = m_store->importData(file.readAll(), m_language);
    if (const auto* error = std::get_if<TermStore::ImportError>(&result)) {
        setIoMessage(QStringLiteral("Import failed: ") + TermStore::description(*error));
        return;
    }
    const int count = std::get<int>(result);
    // Example: one rule gives "Imported 1 term into …", any other count says "terms".
    setIoMessage(QStringLiteral("Imported %1 %2 into %3.")
                     .arg(count)
                     .arg(count == 1 ? QStringLiteral("term") : QStringLiteral("terms"), languageName()));
}

void TermsPaneModel::exportTerms()
{
    if (!m_store || !m_files)
        return;
    const QString path = m_files->saveFile(QStringLiteral("Save the term dictionary for ") + languageName(),
                                           proposedFileName(m_language), jsonFilter);
    if (path.isEmpty())
        return;
    // write returns failure text only when the write fails; a successful export leaves no message.
    if (const auto failure = SafeFile::write(path, m_store->exportData(m_language)))
        setIoMessage(QStringLiteral("Export failed: ") + *failure);
}

void TermsPaneModel::dismissMessage()
{
    setIoMessage({});
}

QString TermsPaneModel::proposedFileName(const QString& language)
{
    // Produces "Velnora-terms-" followed by LanguagePacks::base of the language and ".json".
    return QStringLiteral("Velnora-terms-") + LanguagePacks::base(language) + QStringLiteral(".json");
}

QList<TermReplacement> TermsPaneModel::entries() const
{
    // With no store attached the list is empty.
    return m_store ? m_store->entries(m_language) : QList<TermReplacement>();
}

void TermsPaneModel::refilter()
{
    QList<TermReplacement> next;
    for (const TermReplacement& rule : entries()) {
        // An empty search keeps every rule; otherwise a rule matches on either its spoken or its
        // typed text.
        if (m_search.isEmpty() || rule.spoken.contains(m_search, Qt::CaseInsensitive)
            || rule.typed.contains(m_search, Qt::CaseInsensitive))
            next << rule;
    }
    // A full reset is used only when the change can't be expressed as row removals and insertions.
    if (!updateInPlace(next)) {
        beginResetModel();
        m_rows = std::move(next);
        endResetModel();
    }
}

bool TermsPaneModel::updateInPlace(const QList<TermReplacement>& next)
{
    const QSet<TermReplacement> before(m_rows.begin(), m_rows.end());
    const QSet<TermReplacement> after(next.begin(), next.end());
    // Works only when neither list has duplicate rules, because the sets must have the lists'
    // sizes.
    if (before.size() != m_rows.size() || after.size() != next.size())
        return false;
    QList<TermReplacement> keptBefore;
    QList<TermReplacement> keptAfter;
    for (const TermReplacement& rule : std::as_const(m_rows)) {
        if (after.contains(rule))
            keptBefore << rule;
    }
    for (const TermReplacement& rule : next) {
        if (before.contains(rule))
            keptAfter << rule;
    }
    // Rules present in both lists must keep their relative order, or the change would need row
    // moves.
    if (keptBefore != keptAfter)
        return false;
    // Removing from the bottom up keeps the indexes of rows not yet visited valid.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (!after.contains(m_rows.at(row))) {
            beginRemoveRows({}, row, row);
            m_rows.removeAt(row);
            endRemoveRows();
        }
    }
    // After the removals, the rows are the new list minus its new rules, in the same order.
    // Inserting each new rule at its final index in ascending order rebuilds the new list.
    // Example: [a,b,c] to [a,d,c] removes b at row 1, then inserts d at row 1.
    for (int row = 0; row < next.size(); ++row) {
        if (!before.contains(next.at(row))) {
            beginInsertRows({}, row, row);
            m_rows.insert(row, next.at(row));
            endInsertRows();
        }
    }
    return true;
}

void TermsPaneModel::setSelection(QSet<QString> selection)
{
    if (selection == m_selection)
        return;
    m_selection = std::move(selection);
    // Any row's selected flag may have changed, so one dataChanged covers all rows, for
    // SelectedRole only.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {SelectedRole});
    Q_EMIT selectionChanged();
}

void TermsPaneModel::setIoMessage(const QString& message)
{
    // An unchanged message emits nothing; dismissMessage sets it to empty.
    if (message == m_ioMessage)
        return;
    m_ioMessage = message;
    Q_EMIT ioMessageChanged();
}

} // namespace velnora
