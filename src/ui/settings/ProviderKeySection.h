#pragma once

#include "providers/SpeechProvider.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velnora {

class ModelCatalog;
class ProviderSettings;
class SpeechService;

// The API key of the chosen key-based provider as the providers pane edits it: the key being
// typed, the saved key once revealed, replacing, removing and testing. Lives as long as the pane.
class ProviderKeySection final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the providers pane")
    Q_PROPERTY(QString title READ title NOTIFY providerChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY providerChanged)
    Q_PROPERTY(QString consoleUrl READ consoleUrl NOTIFY providerChanged)
    Q_PROPERTY(bool hasKey READ hasKey NOTIFY keyChanged)
    Q_PROPERTY(QString keyDraft READ keyDraft WRITE setKeyDraft NOTIFY changed)
    Q_PROPERTY(bool editingKey READ editingKey WRITE setEditingKey NOTIFY changed)
    Q_PROPERTY(bool entering READ entering NOTIFY changed)
    Q_PROPERTY(QString revealed READ revealed NOTIFY changed)
    Q_PROPERTY(bool showsSavedKey READ showsSavedKey NOTIFY changed)
    Q_PROPERTY(QString savedKeyText READ savedKeyText NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool canCancel READ hasKey NOTIFY keyChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY changed)
    Q_PROPERTY(QString checkTitle READ checkTitle NOTIFY changed)
    Q_PROPERTY(bool hasCheckResult READ hasCheckResult NOTIFY changed)
    Q_PROPERTY(QString checkResult READ checkResult NOTIFY changed)
    Q_PROPERTY(bool checkWorked READ checkWorked NOTIFY changed)
public:
    static inline const QString keyWorks = QStringLiteral("Key works.");

    ProviderKeySection(ProviderSettings& settings, ModelCatalog& catalog, SpeechService& speech, QObject* parent = nullptr);

    SpeechProvider provider() const;
    QString title() const;
    QString detail() const;
    QString consoleUrl() const;
    bool hasKey() const;
    QString keyDraft() const { return m_keyDraft; }
    void setKeyDraft(const QString& draft);
    bool editingKey() const { return m_editingKey; }
    void setEditingKey(bool editing);
    bool entering() const { return m_entering; }
    QString revealed() const { return m_revealed; }
    bool showsSavedKey() const { return hasKey() && !m_entering; }
    QString savedKeyText() const;
    bool canSave() const;
    bool checking() const { return m_checking; }
    bool canCheck() const { return !m_checking && hasKey(); }
    QString checkTitle() const;
    bool hasCheckResult() const { return m_checkResult.has_value(); }
    QString checkResult() const { return m_checkResult.value_or(QString()); }
    bool checkWorked() const { return m_checkResult == keyWorks; }

    // Back to the saved key, or to the entry row when none is saved; forgets drafts and results.
    Q_INVOKABLE void loadKey();
    // Stores the draft trimmed of spaces, tabs and line breaks; nothing when that leaves nothing.
    Q_INVOKABLE void saveKey();
    Q_INVOKABLE void reveal();
    Q_INVOKABLE void hide();
    Q_INVOKABLE void replace();
    Q_INVOKABLE void cancelReplace();
    Q_INVOKABLE void remove();
    // Asks the provider whether the saved key works; the verdict lands in checkResult.
    Q_INVOKABLE void check();

Q_SIGNALS:
    void providerChanged();
    void keyChanged();
    void changed();

private:
    ProviderSettings& m_settings;
    ModelCatalog& m_catalog;
    SpeechService& m_speech;
    QString m_keyDraft;
    bool m_editingKey = false;
    bool m_entering = false;
    QString m_revealed;
    std::optional<QString> m_checkResult;
    bool m_checking = false;
    // Raised by every loadKey, so a verdict on a key no longer shown is dropped.
    quint64 m_generation = 0;
};

} // namespace velnora
