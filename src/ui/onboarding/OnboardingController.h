#pragma once

#include "ui/UiContext.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>

class QQmlEngine;
class QQuickWindow;

namespace velnora {

class OnboardingModel;

// The guided first run: a floating card of its own, made on `present` and discarded on `close`,
// so each showing starts again at the welcome.
class OnboardingController : public QObject {
    Q_OBJECT

public:
    static inline const QString completedKey = QStringLiteral("hasCompletedOnboarding");
    static constexpr QSize windowSize{716, 756};
    static constexpr int fadeInMilliseconds = 320;
    static constexpr int fadeOutMilliseconds = 280;

    OnboardingController(QQmlEngine& engine, const UiServices& services, QObject* parent = nullptr);
    ~OnboardingController() override;

    // Whether "Done" was once pressed on the last step.
    static bool hasCompleted();
    void presentIfNeeded();
    // Shows the card, or brings it to the front when it is already there.
    void present();
    // Fades the card out and forgets it; transcripts are typed again.
    void close();

    // Null while no card is shown (a card fading out no longer counts).
    QQuickWindow* window() const { return m_window.get(); }
    OnboardingModel* model() const { return m_model.get(); }

    // Centred in the available area and raised by 4 % of its height.
    static QPoint placement(const QRect& available, QSize window);

private:
    void complete();

    QQmlEngine& m_engine;
    UiServices m_services;
    // The model outlives the window whose views bind to it.
    std::unique_ptr<OnboardingModel> m_model;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<OnboardingModel> m_leavingModel;
    std::unique_ptr<QQuickWindow> m_leaving;
};

} // namespace velnora
