#pragma once

#include "ui/kit/ColorScheme.h"

#include <QAbstractButton>

namespace tolvane {

// A labelled on/off switch of a preference row: the label at the leading edge, the switch at the
// trailing edge; the whole row toggles it (click, Space). The label is its accessible name.
class PreferenceSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit PreferenceSwitch(const QString &text, QWidget *parent = nullptr);

    // The colour of the track while on; the accent blue unless set.
    void setTint(const AdaptiveColor &tint);
    AdaptiveColor tint() const { return m_tint; }

    // The label on one line; a narrower switch wraps its label and grows in height.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The track's rectangle inside the widget.
    QRect trackRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool hitButton(const QPoint &position) const override { return rect().contains(position); }

private:
    void followEnvironment();
    // The label's room beside the track at a width.
    QRect labelRect(int width, int height) const;

    AdaptiveColor m_tint;
    QMetaObject::Connection m_environmentConnection;
};

} // namespace tolvane
