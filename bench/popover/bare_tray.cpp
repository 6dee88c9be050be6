// The reference of the popover figures: a bare Qt tray program, an icon with a context menu and
// nothing else, linked to Qt's widgets alone.

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::darkGreen);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(3, 3, 16, 16));
    }
    QMenu menu;
    for (const char *text : {"Refresh Now", "Traffic Map", "Settings\u2026", "Quit"})
        menu.addAction(QString::fromUtf8(text));
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.setToolTip(QStringLiteral("Bare"));
    tray.setContextMenu(&menu);
    tray.show();
    return QApplication::exec();
}
