#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QLocale>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velnora {

// The language catalogue as a list to pick from, narrowed by a typed query. Two ways of matching:
// the settings pane looks at names and codes as typed; the first-run list looks at names only,
// ignores surrounding blanks and, with nothing typed, can put the chosen language on top.
class LanguageListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool matchCodes READ matchCodes WRITE setMatchCodes NOTIFY matchCodesChanged)
    Q_PROPERTY(bool selectedFirst READ selectedFirst WRITE setSelectedFirst NOTIFY selectedFirstChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectedRowChanged)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY languageChanged)
    Q_PROPERTY(QString selectedFlag READ selectedFlag NOTIFY languageChanged)
    Q_PROPERTY(QString selectedCapability READ selectedCapability NOTIFY languageChanged)

public:
    enum Role { CodeRole = Qt::UserRole + 1, NameRole, ShortNameRole, FlagRole, HasPackRole, SelectedRole };

    explicit LanguageListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    const QString& language() const { return m_language; }
    void setLanguage(const QString& language);
    bool matchCodes() const { return m_matchCodes; }
    void setMatchCodes(bool matchCodes);
    bool selectedFirst() const { return m_selectedFirst; }
    void setSelectedFirst(bool selectedFirst);
    int count() const { return int(m_rows.size()); }
    // Where the selected language stands in the list, or -1 when filtered out.
    int selectedRow() const;
    // Case is compared the way this locale writes it; the user's own by default.
    void setLocale(const QLocale& locale);

    QString selectedName() const;
    QString selectedFlag() const;
    QString selectedCapability() const { return capability(m_language); }

    Q_INVOKABLE QString codeAt(int row) const;
    // What the built-in rules do for a language, in one line.
    static QString capability(const QString& code);

Q_SIGNALS:
    void queryChanged();
    void languageChanged();
    void matchCodesChanged();
    void selectedFirstChanged();
    void countChanged();
    void selectedRowChanged();

private:
    void refilter();
    QString effectiveQuery() const;
    bool matches(qsizetype catalogueIndex, const QString& needle) const;

    QString m_query;
    QString m_language;
    bool m_matchCodes = true;
    bool m_selectedFirst = false;
    QLocale m_locale;
    // Positions in the catalogue, in the order shown.
    QList<qsizetype> m_rows;
};

} // namespace velnora
