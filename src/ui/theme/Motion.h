#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velnora {

// The interface's motion: the house curve for every settings transition, and the capsule's
// three springs as easing curves over their settling time.
class Motion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QEasingCurve house READ house CONSTANT)
    Q_PROPERTY(int houseDuration READ houseDuration CONSTANT)
    Q_PROPERTY(int onboardingDuration READ onboardingDuration CONSTANT)
    Q_PROPERTY(int onboardingSoftDuration READ onboardingSoftDuration CONSTANT)
    Q_PROPERTY(QEasingCurve appear READ appear CONSTANT)
    Q_PROPERTY(int appearDuration READ appearDuration CONSTANT)
    Q_PROPERTY(QEasingCurve phaseChange READ phaseChange CONSTANT)
    Q_PROPERTY(int phaseChangeDuration READ phaseChangeDuration CONSTANT)
    Q_PROPERTY(QEasingCurve dismiss READ dismiss CONSTANT)
    Q_PROPERTY(int dismissDuration READ dismissDuration CONSTANT)
    Q_PROPERTY(QEasingCurve keyPress READ keyPress CONSTANT)
    Q_PROPERTY(int keyPressDuration READ keyPressDuration CONSTANT)

public:
    // A spring as response (seconds) and damping fraction.
    struct Spring {
        double response;
        double dampingFraction;
        // Where a released spring stands at `seconds`, from 0 towards 1 (it may overshoot).
        double position(double seconds) const;
        // The time after which it stays within 0.1 % of its target.
        double settlingSeconds() const;
    };
    static constexpr Spring appearSpring{0.28, 0.78};
    static constexpr Spring phaseSpring{0.34, 0.82};
    static constexpr Spring dismissSpring{0.22, 0.86};
    // The practice keycap going down and coming back up.
    static constexpr Spring keyPressSpring{0.3, 0.8};

    explicit Motion(QObject* parent = nullptr) : QObject(parent) { }

    static QEasingCurve house();
    static int houseDuration() { return 280; }
    // The onboarding moves on the same curve, more slowly: its steps, and its softer entrances.
    static int onboardingDuration() { return 420; }
    static int onboardingSoftDuration() { return 550; }
    static QEasingCurve appear();
    static int appearDuration();
    static QEasingCurve phaseChange();
    static int phaseChangeDuration();
    static QEasingCurve dismiss();
    static int dismissDuration();
    static QEasingCurve keyPress();
    static int keyPressDuration();
};

} // namespace velnora
