#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velnora {

class AppController;

// The Shortcut pane's state: whether the controller's shortcut is the default or the fn key, the
// way back to the default, and the activation modes to choose from. Made afresh each time the pane
// shows.
class ShortcutPaneModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the interface")
    Q_PROPERTY(bool shortcutIsDefault READ shortcutIsDefault NOTIFY shortcutChanged)
    Q_PROPERTY(bool shortcutIsFnKey READ shortcutIsFnKey NOTIFY shortcutChanged)
    Q_PROPERTY(QString fnKeyName READ fnKeyName CONSTANT)
    Q_PROPERTY(QString fnNotice READ fnNotice CONSTANT)
    Q_PROPERTY(QVariantList activationModes READ activationModes CONSTANT)

public:
    explicit ShortcutPaneModel(AppController& controller, QObject* parent = nullptr);

    bool shortcutIsDefault() const;
    bool shortcutIsFnKey() const;
    static QString fnKeyName();
    static QString fnNotice();
    static QVariantList activationModes();

    Q_INVOKABLE void resetShortcut();

Q_SIGNALS:
    void shortcutChanged();

private:
    AppController& m_controller;
};

} // namespace velnora
