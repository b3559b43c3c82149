#pragma once

#include "common/Clock.h"
#include "core/indicator/IndicatorPhase.h"

#include <QObject>
#include <QSizeF>

#include <chrono>
#include <functional>
#include <memory>

namespace velnora {

class TextMeasurer;

// The floating capsule's state and timing: what it shows, when it goes away, and when
// its surface exists. A view binds to these properties and draws them.
class RecordingIndicator : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool panelOpen READ panelOpen NOTIFY panelOpenChanged)
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
    Q_PROPERTY(int phase READ phaseKind NOTIFY phaseChanged)
    Q_PROPERTY(QString label READ label NOTIFY phaseChanged)
    Q_PROPERTY(bool interactive READ isInteractive NOTIFY phaseChanged)
    Q_PROPERTY(QSizeF capsuleSize READ capsuleSize NOTIFY phaseChanged)
    Q_PROPERTY(QSizeF panelSize READ panelSize CONSTANT)

public:
    static constexpr std::chrono::milliseconds successTime{1100};
    static constexpr std::chrono::milliseconds errorTime{3000};
    static constexpr std::chrono::milliseconds teardownDelay{280};

    RecordingIndicator(Clock& clock, const TextMeasurer& measurer, QObject* parent = nullptr);

    // Whether there is a screen to show the capsule on; without one nothing is shown.
    std::function<bool()> hasScreen = [] { return true; };

    void show(const IndicatorPhase& phase);
    void hide();
    void showSuccess();
    void showError(const QString& message, std::function<void()> then = {});
    // The capsule's stop button.
    Q_INVOKABLE void requestStop() { Q_EMIT stopRequested(); }
    bool isShowingError() const { return m_panelOpen && m_phase.kind == IndicatorPhase::Kind::error; }

    bool panelOpen() const { return m_panelOpen; }
    bool isVisible() const { return m_visible; }
    const IndicatorPhase& phase() const { return m_phase; }
    int phaseKind() const { return int(m_phase.kind); }
    QString label() const { return m_phase.label(); }
    bool isInteractive() const { return m_phase.isInteractive(); }
    QSizeF capsuleSize() const { return m_phase.capsuleSize(m_measurer); }
    // The surface: room for the widest capsule and three lines of error, plus the bleed.
    QSizeF panelSize() const;

Q_SIGNALS:
    void panelOpenChanged();
    void visibleChanged();
    void phaseChanged();
    void stopRequested();

private:
    void setVisible(bool visible);
    void setPhase(const IndicatorPhase& phase);
    void setPanelOpen(bool open);

    const TextMeasurer& m_measurer;
    std::unique_ptr<Timer> m_teardownTimer;
    std::unique_ptr<Timer> m_autoHideTimer;
    bool m_panelOpen = false;
    bool m_visible = false;
    IndicatorPhase m_phase;
};

} // namespace velnora
