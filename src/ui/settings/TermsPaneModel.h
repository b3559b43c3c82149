#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "text/LanguagePacks.h"

namespace velnora {

class FileChooser;
class TermStore;
class UiContext;

// What the term rules pane shows and does for the selected language: the rules narrowed by a
// search, which of them are selected, the add/remove/restore edits, and the dictionary files
// going in and out through the desktop's dialogs, with the message that reports on them.
class TermsPaneModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velnora::UiContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(QStringList selection READ selection NOTIFY selectionChanged)
    Q_PROPERTY(QString ioMessage READ ioMessage NOTIFY ioMessageChanged)
    Q_PROPERTY(QString languageName READ languageName NOTIFY languageChanged)
    Q_PROPERTY(bool hasNumberTable READ hasNumberTable NOTIFY languageChanged)
    Q_PROPERTY(QString numbersDetail READ numbersDetail NOTIFY languageChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY languageChanged)
    Q_PROPERTY(bool customised READ customised NOTIFY entriesChanged)
    Q_PROPERTY(int entryCount READ entryCount NOTIFY entriesChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY entriesChanged)
    Q_PROPERTY(QVariantList digitStyles READ digitStyles CONSTANT)

public:
    enum Role { SpokenRole = Qt::UserRole + 1, TypedRole, SelectedRole };

    explicit TermsPaneModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    UiContext* context() const { return m_context; }
    // Takes the store and the file dialogs from the interface's shared objects.
    void setContext(UiContext* context);
    void attach(TermStore& store, FileChooser& files);

    const QString& language() const { return m_language; }
    // A change of language (after the first) empties the selection and the search.
    void setLanguage(const QString& language);
    const QString& search() const { return m_search; }
    void setSearch(const QString& search);
    QStringList selection() const;
    const QString& ioMessage() const { return m_ioMessage; }

    QString languageName() const;
    bool hasNumberTable() const;
    QString numbersDetail() const;
    QString emptyTitle() const;
    bool customised() const;
    int entryCount() const;
    QString countText() const;
    static QVariantList digitStyles();

    Q_INVOKABLE void toggle(const QString& spoken);
    // With both texts given, hands them to the store (which trims and checks them) and answers
    // true: the form is then emptied.
    Q_INVOKABLE bool add(const QString& spoken, const QString& typed);
    Q_INVOKABLE void removeSelected();
    Q_INVOKABLE void restoreDefaults();
    Q_INVOKABLE void importTerms();
    Q_INVOKABLE void exportTerms();
    Q_INVOKABLE void dismissMessage();

    static QString proposedFileName(const QString& language);

Q_SIGNALS:
    void contextChanged();
    void languageChanged();
    void searchChanged();
    void selectionChanged();
    void ioMessageChanged();
    void entriesChanged();

private:
    void refilter();
    // Removes and inserts single rows when the rows both lists hold keep their order, so the list
    // animates the change and stays where it was scrolled; false when they do not.
    bool updateInPlace(const QList<TermReplacement>& next);
    void setSelection(QSet<QString> selection);
    void setIoMessage(const QString& message);
    QList<TermReplacement> entries() const;

    UiContext* m_context = nullptr;
    TermStore* m_store = nullptr;
    FileChooser* m_files = nullptr;
    QString m_language;
    QString m_search;
    QSet<QString> m_selection;
    QString m_ioMessage;
    QList<TermReplacement> m_rows;
};

} // namespace velnora
