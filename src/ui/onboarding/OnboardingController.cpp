/*
 * Shows the onboarding card until the user completes it, fading it in and out. present builds a
 * new OnboardingModel and window, or brings forward the one already open. close moves both into
 * the leaving pair so the window can fade out on its own. complete stores the completed flag in
 * preferences and then closes. The leaving pair holds at most one card on its way out, and present
 * drops that card at once.
 */
#include "ui/onboarding/OnboardingController.h"

#include "common/Preferences.h"
#include "core/controller/AppController.h"
#include "ui/onboarding/OnboardingModel.h"
#include "ui/QmlWindow.h"
#include "ui/theme/Motion.h"

#include <QPropertyAnimation>
#include <QQuickWindow>
#include <QScreen>
#include <QSurfaceFormat>

#include <cmath>

namespace velnora {

OnboardingController::OnboardingController(QQmlEngine& engine, const UiServices& services, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_services(services)
{
}

OnboardingController::~OnboardingController()
{
    // The windows go here, before the model members are destroyed, because each window was built
    // with its model as an initial property.
    m_leaving.reset();
    m_window.reset();
}

// A missing preference counts as not completed.
bool OnboardingController::hasCompleted() { return Preferences().boolValue(completedKey).value_or(false); }

void OnboardingController::presentIfNeeded()
{
    if (!hasCompleted())
        present();
}

QPoint OnboardingController::placement(const QRect& available, QSize window)
{
    const QPointF centre = QRectF(available).center();
    // For an area at 0,0 of 1920x1000 and a 600x400 window, the centre is 960,500, which gives x
    // 660 and y 500 - 200 - 40 = 260: 4 % of the height above true centre.
    return {int(std::lround(centre.x() - window.width() / 2.0)),
            int(std::lround(centre.y() - window.height() / 2.0 - 0.04 * available.height()))};
}

void OnboardingController::present()
{
    if (m_window) {
        m_window->show();
        m_window->raise();
        m_window->requestActivate();
        return;
    }
    // A card still fading out goes at once.
    m_leaving.reset();
    m_leavingModel.reset();
    auto model = std::make_unique<OnboardingModel>(m_services.controller, m_services.permissions, m_services.providers,
                                                   m_services.clock, m_services.player, m_services.microphones);
    auto window = createQmlWindow(m_engine, QStringLiteral("onboarding/OnboardingWindow.qml"),
                                  {{QStringLiteral("model"), QVariant::fromValue(model.get())}});
    // On a failed load, the local model is destroyed at the end of scope and nothing is shown or
    // stored.
    if (!window)
        return;
    connect(model.get(), &OnboardingModel::closeRequested, this, &OnboardingController::close);
    connect(model.get(), &OnboardingModel::completed, this, &OnboardingController::complete);
    // A dialog of one size: tiling window managers float it rather than stretch it into a tile.
    window->setFlags(Qt::Dialog | Qt::FramelessWindowHint);
    window->setMinimumSize(window->size());
    window->setMaximumSize(window->size());
    QSurfaceFormat format = window->format();
    format.setAlphaBufferSize(8);
    window->setFormat(format);
    if (const QScreen* screen = window->screen())
        window->setPosition(placement(screen->availableGeometry(), window->size()));
    // The window starts fully transparent, so the fade to 1 is the first thing seen.
    window->setOpacity(0);
    window->show();
    window->raise();
    window->requestActivate();
    // The animation is a child of the window and deletes itself when it stops, so it goes with
    // whichever of the two ends first.
    auto* fade = new QPropertyAnimation(window.get(), "opacity", window.get());
    fade->setDuration(fadeInMilliseconds);
    fade->setEndValue(1.0);
    fade->setEasingCurve(Motion::house());
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    m_model = std::move(model);
    m_window = std::move(window);
}

void OnboardingController::close()
{
    if (!m_window)
        return;
    // practiceSink is cleared before the model is dismissed and moved aside, so the controller
    // keeps nothing tied to the closing card.
    m_services.controller.practiceSink = nullptr;
    m_model->dismiss();
    // A second close during the fade finds m_window empty and returns, so the fade is not started
    // twice.
    m_leaving = std::move(m_window);
    m_leavingModel = std::move(m_model);
    QEasingCurve easeIn(QEasingCurve::BezierSpline);
    // An ease-in curve: it starts slowly and ends fast, so the card speeds up as it leaves.
    easeIn.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(1.0, 1.0), QPointF(1.0, 1.0));
    auto* fade = new QPropertyAnimation(m_leaving.get(), "opacity", m_leaving.get());
    fade->setDuration(fadeOutMilliseconds);
    fade->setEndValue(0.0);
    fade->setEasingCurve(easeIn);
    // Queued: the window that owns the animation must not go inside the animation's own signal.
    connect(fade, &QPropertyAnimation::finished, this, [this] {
        m_leaving.reset();
        m_leavingModel.reset();
    }, Qt::QueuedConnection);
    fade->start();
}

void OnboardingController::complete()
{
    // The flag is written before close, so presentIfNeeded will not show the card again even if
    // the process ends during the fade.
    Preferences().setValue(completedKey, true);
    close();
}

} // namespace velnora
