#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

namespace tolvane {

// The heading of a settings section: the title in upper case, small, bold and letter-spaced, in
// the desktop's font (it heads forms, not drawn surfaces) and the secondary label colour. No
// padding of its own.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit SectionHeader(const QString &title = QString(), QWidget *parent = nullptr);

    QString title() const { return m_title; }

    // What is drawn: the title in upper case.
    QString displayedText() const { return m_title.toUpper(); }
    // The header's font made from `base`, the font the widget inherits from the desktop.
    static QFont headerFont(const QFont &base = QFont());

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void followEnvironment();

    QString m_title;
    QMetaObject::Connection m_environmentConnection;
};

} // namespace tolvane
