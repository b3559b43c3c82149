#pragma once

#include <QObject>

#include <memory>

class QQmlEngine;
class QQuickWindow;

namespace velnora {

// The one settings window: made on first use, then only shown and hidden, so it keeps its pane.
class SettingsWindowController : public QObject {
    Q_OBJECT

public:
    explicit SettingsWindowController(QQmlEngine& engine, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    void present();
    QQuickWindow* window() const { return m_window.get(); }

private:
    QQmlEngine& m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

} // namespace velnora
