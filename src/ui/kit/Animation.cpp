/*
 * Moves properties and numbers along spring and ease curves. animateProperty and animateValue
 * first decide whether a change must jump to its end; otherwise they start a CurveAnimation, owned
 * by the target or context, which passes Qt's share of elapsed time through Animation::progress.
 * For a spring, progress turns that share back into seconds with duration(), so both rest on the
 * same settling time. The enabled switch and the reduced-motion flag are shared by the whole
 * process.
 */
#include "ui/kit/Animation.h"
#include "platform/system/RunEnvironment.h"

#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace tolvane {

namespace {

// Empty until setEnabled is called, which lets enabled() tell "not set" from "set to false".
std::optional<bool> &explicitlyEnabled()
{
    static std::optional<bool> value;
    return value;
}

// A variant animation whose progress follows an Animation's curve (springs may overshoot).
class CurveAnimation : public QVariantAnimation {
public:
    CurveAnimation(const Animation &animation, QObject *parent)
        : QVariantAnimation(parent), m_animation(animation)
    {
        setDuration(int(animation.duration().count()));
        // Time must arrive unbent: another easing here would be applied on top of the curve in
        // m_animation.
        setEasingCurve(QEasingCurve::Linear);
    }

protected:
    QVariant interpolated(const QVariant &from, const QVariant &to, qreal progress) const override
    {
        // Numbers are extrapolated past the end: from 0 to 100, a progress of 1.05 gives 105.
        return QVariantAnimation::interpolated(from, to, m_animation.progress(progress));
    }

private:
    Animation m_animation;
};

QByteArray animationName(const QByteArray &property)
{
    return "tolvane-animation:" + property;
}

} // namespace

bool Animation::enabled()
{
    if (explicitlyEnabled()) {
        return *explicitlyEnabled();
    }
    return !RunEnvironment::isTestRun();
}

void Animation::setEnabled(bool enabled)
{
    explicitlyEnabled() = enabled;
}

namespace {
bool g_reducedMotion = false;
} // namespace

bool Animation::reducedMotion()
{
    return g_reducedMotion;
}

void Animation::setReducedMotion(bool reduced)
{
    g_reducedMotion = reduced;
}

// Position of a unit step response of a damped spring, `seconds` after the start.
double Animation::springValue(double seconds) const
{
    const double omega = 2 * std::numbers::pi / std::max(m_first, 1e-3);
    const double zeta = std::max(m_second, 0.0);
    // Each damping range needs its own formula: at exactly 1, `damped` and `root` would be 0 and
    // lead to a division by zero.
    if (zeta < 1) {
        const double damped = omega * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-zeta * omega * seconds) *
                       (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
    }
    if (zeta == 1) {
        return 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
    }
    const double root = std::sqrt(zeta * zeta - 1);
    const double fast = -omega * (zeta + root);
    const double slow = -omega * (zeta - root);
    return 1 - (fast * std::exp(slow * seconds) - slow * std::exp(fast * seconds)) / (fast - slow);
}

std::chrono::milliseconds Animation::duration() const
{
    switch (m_kind) {
    case Kind::none:
        return std::chrono::milliseconds(0);
    case Kind::spring: {
        // The slowest decaying term falls below 0.1 % of the step.
        const double omega = 2 * std::numbers::pi / std::max(m_first, 1e-3);
        // An undamped spring never settles, so the floor above zero keeps `rate` from being 0.
        const double zeta = std::max(m_second, 0.01);
        const double rate = zeta < 1 ? zeta * omega : omega * (zeta - std::sqrt(zeta * zeta - 1));
        // With the defaults 0.55 and 0.825, omega is about 11.42 and rate 9.425, giving ln(2212) /
        // 9.425, about 0.817 s or 817 ms.
        const double seconds = std::log(1000.0 * (1 + omega / rate)) / rate;
        // A barely damped spring would run far longer, so it is cut at 10 s and progress() then
        // ends it at 1.
        return std::chrono::milliseconds(std::llround(std::min(seconds, 10.0) * 1000));
    }
    default:
        return std::chrono::milliseconds(std::llround(std::max(m_first, 0.0) * 1000));
    }
}

double Animation::progress(double t) const
{
    // The ends are fixed here because a spring is only close to 1 when its time is up.
    if (t <= 0) {
        return 0;
    }
    if (t >= 1) {
        return 1;
    }
    switch (m_kind) {
    case Kind::none:
        return 1;
    case Kind::spring:
        return springValue(t * double(duration().count()) / 1000.0);
    case Kind::easeIn:
        return QEasingCurve(QEasingCurve::InCubic).valueForProgress(t);
    case Kind::easeOut:
        return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    case Kind::easeInOut:
        return QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t);
    case Kind::linear:
        return t;
    }
    return 1;
}

QVariantAnimation *animateProperty(QObject *target, const QByteArray &property, const QVariant &end,
                                   const Animation &animation)
{
    if (!target) {
        return nullptr;
    }
    const QString name = QString::fromLatin1(animationName(property));
    // The name marks the running animation of this property. Stopping it short of its end emits no
    // finished signal, so its old end value is not written. Clearing the name hides it from the
    // next call while deleteLater is pending.
    if (auto *running = target->findChild<QVariantAnimation *>(name, Qt::FindDirectChildrenOnly)) {
        running->stop();
        running->deleteLater();
        running->setObjectName(QString());
    }
    // Checked after the stop above, so that an older run cannot overwrite the value set here.
    if (!Animation::enabled() || animation.kind() == Animation::Kind::none ||
        animation.duration().count() <= 0) {
        target->setProperty(property.constData(), end);
        return nullptr;
    }
    auto *driver = new CurveAnimation(animation, target);
    driver->setObjectName(name);
    // Reading the current value lets an interrupted change go on from where it stands.
    driver->setStartValue(target->property(property.constData()));
    driver->setEndValue(end);
    QObject::connect(
        driver, &QVariantAnimation::valueChanged, target,
        [target, property](const QVariant &value) { target->setProperty(property.constData(), value); });
    QObject::connect(driver, &QVariantAnimation::finished, target,
                     [target, property, end] { target->setProperty(property.constData(), end); });
    driver->start(QAbstractAnimation::DeleteWhenStopped);
    return driver;
}

QColor interpolatedColor(const QColor &from, const QColor &to, double progress)
{
    // Overshoot is cut off, as colour channels must stay within 0 to 1.
    const float t = float(std::clamp(progress, 0.0, 1.0));
    const auto mix = [t](float a, float b) { return a + t * (b - a); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

namespace {

constexpr char kStillWhileHiddenProperty[] = "tolvaneStillWhileHidden";

// Whether `context` is a widget in a hidden window that asked to change without motion while
// hidden: nobody would see the frames, and each one would wake the program.
bool settlesAtOnce(QObject *context)
{
    const auto *widget = qobject_cast<QWidget *>(context);
    if (!widget)
        return false;
    const QWidget *window = widget->window();
    return window->property(kStillWhileHiddenProperty).toBool() && !window->isVisible();
}

} // namespace

void keepStillWhileHidden(QWidget *window)
{
    window->setProperty(kStillWhileHiddenProperty, true);
}

// Unlike animateProperty, this stops no earlier run: two calls on one context both keep feeding
// their own `apply`. The returned animation deletes itself when it stops, so the pointer must not
// be used beyond that.
QVariantAnimation *animateValue(QObject *context, double from, double to, const Animation &animation,
                                std::function<void(double)> apply)
{
    if (!apply) {
        return nullptr;
    }
    if (!context || !Animation::enabled() || animation.kind() == Animation::Kind::none ||
        animation.duration().count() <= 0 || settlesAtOnce(context)) {
        apply(to);
        return nullptr;
    }
    auto *driver = new CurveAnimation(animation, context);
    driver->setStartValue(from);
    driver->setEndValue(to);
    QObject::connect(driver, &QVariantAnimation::valueChanged, context,
                     [apply](const QVariant &value) { apply(value.toDouble()); });
    QObject::connect(driver, &QVariantAnimation::finished, context, [apply, to] { apply(to); });
    driver->start(QAbstractAnimation::DeleteWhenStopped);
    return driver;
}

} // namespace tolvane
