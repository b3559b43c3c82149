#pragma once

#include "common/Preferences.h"
#include "text/LanguagePacks.h"
#include "text/SpokenNumbers.h"

#include <QObject>
#include <QSet>
#include <QVariantMap>

#include <variant>

namespace velnora {

// The three rewrite switches, separable from the store so a caller can rewrite
// with other settings without changing what is stored.
struct RewriteSwitches {
    bool terms = true;
    bool numbers = true;
    DigitStyle digitStyle = DigitStyle::latin;
};

// Term rules per language (built-in defaults or the user's own list), the rewrite
// switches, their persistence, and JSON import and export.
class TermStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool numbersEnabled READ numbersEnabled WRITE setNumbersEnabled NOTIFY numbersEnabledChanged)
    Q_PROPERTY(QString digitStyle READ digitStyleRaw WRITE setDigitStyleRaw NOTIFY digitStyleChanged)
    Q_PROPERTY(QVariantMap customEntries READ customEntriesMap NOTIFY customEntriesChanged)

public:
    enum class ImportError { unreadable, empty };
    static QString description(ImportError error);

    using CustomEntries = QHash<QString, QList<TermReplacement>>;

    explicit TermStore(QObject* parent = nullptr);
    static TermStore& shared();

    bool enabled() const { return m_switches.terms; }
    void setEnabled(bool enabled);
    bool numbersEnabled() const { return m_switches.numbers; }
    void setNumbersEnabled(bool enabled);
    DigitStyle digitStyle() const { return m_switches.digitStyle; }
    void setDigitStyle(DigitStyle style);
    QString digitStyleRaw() const;
    void setDigitStyleRaw(const QString& raw);
    const RewriteSwitches& switches() const { return m_switches; }
    const CustomEntries& customEntries() const { return m_customEntries; }
    QVariantMap customEntriesMap() const;

    // The transcript rewrite: term rules, then spoken numbers and digits.
    QString apply(const QString& text, const QString& language) const;
    QString apply(const QString& text, const QString& language, const RewriteSwitches& switches) const;

    QList<TermReplacement> entries(const QString& language) const;
    bool isCustomised(const QString& language) const;
    void add(const QString& spoken, const QString& typed, const QString& language);
    void remove(const QSet<QString>& spokenIds, const QString& language);
    void restoreDefaults(const QString& language);
    // How many rules the file supplied, or why it was refused (the store is then untouched).
    std::variant<int, ImportError> importData(const QByteArray& data, const QString& language);
    QByteArray exportData(const QString& language) const;

Q_SIGNALS:
    void enabledChanged();
    void numbersEnabledChanged();
    void digitStyleChanged();
    void customEntriesChanged();

private:
    void storeList(const QString& language, QList<TermReplacement> list);
    void saveCustomEntries();

    Preferences m_preferences;
    RewriteSwitches m_switches;
    CustomEntries m_customEntries;
};

} // namespace velnora
