#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velnora {

// The settings window's panes in sidebar order, and which one is shown. Kept by the window
// controller, so a closed and reopened window shows the pane it showed last.
class SettingsNavigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings window owns its navigator")
    Q_PROPERTY(QString tab READ tab NOTIFY tabChanged)
    Q_PROPERTY(bool goingDown READ goingDown NOTIFY tabChanged)
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)

public:
    struct Tab {
        const char* id;
        const char* title;
        const char* symbol;
    };
    static const QList<Tab>& all();

    explicit SettingsNavigator(QObject* parent = nullptr) : QObject(parent) { }

    const QString& tab() const { return m_tab; }
    bool goingDown() const { return m_goingDown; }
    // Each tab as {id, title, symbol}, for the sidebar.
    static QVariantList tabs();

    // Shows a pane; the pane already shown changes nothing. Unknown ids count as the first.
    Q_INVOKABLE void select(const QString& id);

Q_SIGNALS:
    void tabChanged();

private:
    static int position(const QString& id);

    QString m_tab = QStringLiteral("general");
    bool m_goingDown = true;
};

} // namespace velnora
