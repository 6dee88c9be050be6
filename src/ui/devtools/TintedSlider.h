#pragma once

#include "ui/kit/ColorScheme.h"

#include <QSlider>

namespace tolvane {

// A horizontal slider whose filled part takes a tint in the colour scheme of its environment,
// recoloured when the scheme changes. Reachable with Tab; the arrow keys move it by one step.
class TintedSlider : public QSlider {
    Q_OBJECT
public:
    explicit TintedSlider(const AdaptiveColor &tint, QWidget *parent = nullptr);

    AdaptiveColor tint() const { return m_tint; }

protected:
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void followEnvironment();
    void applyTint();

    AdaptiveColor m_tint;
    QMetaObject::Connection m_environmentConnection;
};

} // namespace tolvane
