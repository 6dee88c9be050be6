#pragma once

#include "ui/popover/PopoverHeaderPresenter.h"

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace tolvane {

// The header's large drive time: the value and its unit on one baseline. A new value rolls in
// from below as the old one leaves upwards (counting up); animations off, it simply changes.
class HeroTimeView : public QWidget {
    Q_OBJECT
public:
    explicit HeroTimeView(QWidget *parent = nullptr);

    void setHero(const HeaderHero &hero);
    const HeaderHero &hero() const { return m_hero; }
    QFont valueFont() const;
    QFont unitFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintHero(QPainter &painter, const HeaderHero &hero, double shift, double valueOpacity,
                   double unitOpacity);

    HeaderHero m_hero;
    std::optional<HeaderHero> m_leaving;
    double m_progress = 1;
    QPointer<QVariantAnimation> m_transition;
};

} // namespace tolvane
