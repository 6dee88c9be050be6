#pragma once

#include <QWidget>

class QToolButton;

namespace tolvane {

class FormLabel;

// A developer-pane stepper: its title on the leading side and a pair of arrow buttons on the
// trailing side, in a width it keeps at least. One tab stop; Up and Down (or + and -) step too. Stepping only
// emits `stepped` with the new value, kept within the range; the owner stores it and shows it with
// setValue. A value shown outside the range (set elsewhere) stays as it is until stepped.
class DeveloperStepper : public QWidget {
    Q_OBJECT
public:
    DeveloperStepper(int minimum, int maximum, int width, QWidget *parent = nullptr);

    void setValue(int value, const QString &title);
    int value() const { return m_value; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    QString title() const;

    FormLabel *titleLabel() const { return m_title; }
    QToolButton *incrementButton() const { return m_up; }
    QToolButton *decrementButton() const { return m_down; }

    void stepBy(int steps);

signals:
    void stepped(int value);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void showBounds();

    int m_minimum;
    int m_maximum;
    int m_value = 0;
    int m_wheelTravel = 0;
    FormLabel *m_title = nullptr;
    QToolButton *m_up = nullptr;
    QToolButton *m_down = nullptr;
};

} // namespace tolvane
