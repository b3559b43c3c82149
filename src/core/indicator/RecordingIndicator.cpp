#include "core/indicator/RecordingIndicator.h"

#include "core/indicator/TextMeasurer.h"

namespace velnora {

RecordingIndicator::RecordingIndicator(Clock& clock, const TextMeasurer& measurer, QObject* parent)
    : QObject(parent)
    , m_measurer(measurer)
    , m_teardownTimer(clock.createTimer())
    , m_autoHideTimer(clock.createTimer())
{
}

QSizeF RecordingIndicator::panelSize() const
{
    return {IndicatorLayout::panelWidth + 2 * IndicatorLayout::bleed,
            IndicatorLayout::panelContentHeight(m_measurer) + 2 * IndicatorLayout::bleed};
}

void RecordingIndicator::show(const IndicatorPhase& phase)
{
    m_teardownTimer->stop();
    m_autoHideTimer->stop();
    if (m_panelOpen) {
        setPhase(phase);
        setVisible(true);
        return;
    }
    if (!hasScreen())
        return;
    setPhase(phase);
    setPanelOpen(true);
    setVisible(true);
}

// A second hide while the capsule is already going away keeps the pending teardown
// as it is: restarting it would only delay the removal, and nothing is left behind.
void RecordingIndicator::hide()
{
    if (!m_panelOpen)
        return;
    m_autoHideTimer->stop();
    setVisible(false);
    if (m_teardownTimer->isActive())
        return;
    m_teardownTimer->start(teardownDelay, [this] { setPanelOpen(false); });
}

void RecordingIndicator::showSuccess()
{
    show(IndicatorPhase::success());
    if (m_panelOpen)
        m_autoHideTimer->start(successTime, [this] { hide(); });
}

void RecordingIndicator::showError(const QString& message, std::function<void()> then)
{
    show(IndicatorPhase::error(message));
    // Without a screen nothing is shown, but the caller still hears that the display ended.
    m_autoHideTimer->start(errorTime, [this, then = std::move(then)] {
        hide();
        if (then)
            then();
    });
}

void RecordingIndicator::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    Q_EMIT visibleChanged();
}

void RecordingIndicator::setPhase(const IndicatorPhase& phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void RecordingIndicator::setPanelOpen(bool open)
{
    if (m_panelOpen == open)
        return;
    m_panelOpen = open;
    if (!open)
        m_visible = false;
    Q_EMIT panelOpenChanged();
}

} // namespace velnora
