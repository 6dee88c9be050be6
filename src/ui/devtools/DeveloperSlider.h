#pragma once

#include <QWidget>

class QSlider;

namespace tolvane {

class FormLabel;

// A developer-pane slider with its read-out on the right: the slider (160 points wide, tinted
// orange) moves in tenths of a step, so a drag can land between steps and the owner's stepped
// binding decides what is stored; arrow keys move one step. The read-out is in the value font,
// secondary tone, right-aligned in at least the given width.
class DeveloperSlider : public QWidget {
    Q_OBJECT
public:
    DeveloperSlider(const QString &accessibleName, double minimum, double maximum, double step,
                    int readoutWidth, QWidget *parent = nullptr);

    // Shows `value` and its read-out without reporting a move.
    void setValue(double value, const QString &readout);
    // The value under the slider's position now.
    double value() const;

    QSlider *slider() const { return m_slider; }
    FormLabel *readout() const { return m_readout; }

signals:
    // The user moved the slider to `value` (not yet stepped).
    void moved(double value);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void followEnvironment();
    void applyTint();
    int position(double value) const;

    double m_step;
    QSlider *m_slider = nullptr;
    FormLabel *m_readout = nullptr;
    QMetaObject::Connection m_environmentConnection;
};

} // namespace tolvane
