#pragma once

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QVariant>

#include <chrono>
#include <functional>

class QVariantAnimation;
class QWidget;

namespace tolvane {

// How a change moves to its new value: a spring (response = period of the undamped oscillation
// in seconds, dampingFraction = 1 for no overshoot, below 1 to bounce), an ease curve over a
// duration, or at once. Animations are switched off in test runs, where every change jumps to its
// end value.
class Animation {
public:
    enum class Kind { none, spring, easeIn, easeOut, easeInOut, linear };

    static Animation none() { return Animation(Kind::none, 0, 0); }
    static Animation spring(double response = 0.55, double dampingFraction = 0.825)
    {
        return Animation(Kind::spring, response, dampingFraction);
    }
    static Animation easeIn(double seconds = 0.35) { return Animation(Kind::easeIn, seconds, 0); }
    static Animation easeOut(double seconds = 0.35) { return Animation(Kind::easeOut, seconds, 0); }
    static Animation easeInOut(double seconds = 0.35) { return Animation(Kind::easeInOut, seconds, 0); }
    static Animation linear(double seconds = 0.35) { return Animation(Kind::linear, seconds, 0); }

    Kind kind() const { return m_kind; }
    // How long it runs; a spring runs until it stays within 0.1 % of its end value.
    std::chrono::milliseconds duration() const;
    // Share of the way from start to end (may pass 1 for a bouncing spring) at `t` from 0 to 1 of
    // the duration; 0 at 0 and exactly 1 at 1.
    double progress(double t) const;

    // Off while the test-run variable is set, unless set explicitly.
    static bool enabled();
    static void setEnabled(bool enabled);

    // Whether the desktop asks for reduced motion (set by the application from the desktop's
    // settings; false until then).
    static bool reducedMotion();
    static void setReducedMotion(bool reduced);

private:
    Animation(Kind kind, double first, double second) : m_kind(kind), m_first(first), m_second(second) {}
    double springValue(double seconds) const;

    Kind m_kind;
    double m_first;  // response or duration, seconds
    double m_second; // damping fraction
};

// Moves `property` of `target` to `end` with `animation`, replacing a running animation of the
// same property. Sets it at once (and returns null) when animations are off or the animation is
// `none`. The animation belongs to `target`.
QVariantAnimation *animateProperty(QObject *target, const QByteArray &property, const QVariant &end,
                                   const Animation &animation);

// `from` on its way to `to` at `progress` (0 to 1), translucency included: the colour an animation
// shows between two colours.
QColor interpolatedColor(const QColor &from, const QColor &to, double progress);

// Feeds values from `from` to `to` into `apply` (at once `to` when off, or when `context` is a widget
// of a hidden window marked by keepStillWhileHidden). Runs while `context` lives.
QVariantAnimation *animateValue(QObject *context, double from, double to, const Animation &animation,
                                std::function<void(double)> apply);

// Changes inside `window` while it is hidden (a panel kept ready between openings) take their end
// state at once instead of animating unseen.
void keepStillWhileHidden(QWidget *window);

} // namespace tolvane
