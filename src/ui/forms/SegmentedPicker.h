#pragma once

#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

namespace tolvane {

// A row of joined segments of which exactly one is selected (a segmented choice without its own
// label). Each segment is a button reachable with Tab; Left and Right move the selection. Choosing
// a segment only emits `activated`: the owner stores the choice and shows it with setCurrentIndex.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedPicker(const QStringList &titles, QWidget *parent = nullptr);

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    int count() const;
    QAbstractButton *segment(int index) const;

signals:
    void activated(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showCurrent();

    QButtonGroup *m_group = nullptr;
    int m_current = -1;
};

} // namespace tolvane
