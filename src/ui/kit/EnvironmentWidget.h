#pragma once

#include <QPointer>
#include <QWidget>

namespace tolvane {

class ViewEnvironment;

// A popover part that follows its view environment: environmentChanged() runs whenever the colour
// scheme, the overrides or the font scale in effect change, and after the widget moves to
// another parent.
class EnvironmentWidget : public QWidget {
    Q_OBJECT
public:
    ViewEnvironment *environment() const;

protected:
    explicit EnvironmentWidget(QWidget *parent = nullptr);
    virtual void environmentChanged() = 0;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void follow();

    QMetaObject::Connection m_connection;
    QPointer<ViewEnvironment> m_followed;
};

} // namespace tolvane
