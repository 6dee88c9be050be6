#pragma once

#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

namespace tolvane {

// A row of joined segments of which exactly one is selected (a segmented choice without its own
// label). It keys like a radio group on GTK desktops: the group is one Tab stop, Tab entering it at
// the selected segment (the first while none is), and Left and Right move the selection. Screen
// readers hear a group named by the picker's accessible name, holding radio buttons. Choosing a
// segment only emits `activated`: the owner stores the choice and shows it with setCurrentIndex.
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
    void keepTabStop();

    QButtonGroup *m_group = nullptr;
    int m_current = -1;
    int m_tabStop = -1;
};

} // namespace tolvane
