#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velnora {

class FeedbackSettings;
class LoginItem;
class SoundPlayer;

// The General pane's state: opening at login with what the desktop says about it, and the cue
// sounds with their preview. Made afresh each time the pane shows.
class GeneralPaneModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the interface")
    Q_PROPERTY(velnora::LoginItem* loginItem READ loginItem CONSTANT)
    Q_PROPERTY(velnora::FeedbackSettings* feedback READ feedback CONSTANT)
    Q_PROPERTY(QString loginItemState READ loginItemState NOTIFY loginItemChanged)
    Q_PROPERTY(QString loginItemNotice READ loginItemNotice NOTIFY loginItemChanged)
    Q_PROPERTY(QString loginItemAction READ loginItemAction NOTIFY loginItemChanged)
    Q_PROPERTY(QVariantList cueSounds READ cueSounds CONSTANT)

public:
    GeneralPaneModel(LoginItem& loginItem, FeedbackSettings& feedback, SoundPlayer& player, QObject* parent = nullptr);

    LoginItem* loginItem() const { return &m_loginItem; }
    FeedbackSettings* feedback() const { return &m_feedback; }
    // "enabled", "disabled", "requiresApproval" or "unavailable".
    QString loginItemState() const;
    QString loginItemNotice() const;
    QString loginItemAction() const;
    static QVariantList cueSounds();

    // Stores a cue choice and plays it once as a preview.
    Q_INVOKABLE void pickStartSound(const QString& stored);
    Q_INVOKABLE void pickStopSound(const QString& stored);

Q_SIGNALS:
    void loginItemChanged();

private:
    LoginItem& m_loginItem;
    FeedbackSettings& m_feedback;
    SoundPlayer& m_player;
};

} // namespace velnora
