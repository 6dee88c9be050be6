// The reference of the popover figures: a bare Qt tray program as anyone would write it, linked to
// Qt's widgets alone. Its icon carries a drive-time label drawn as text ("23m"), its context menu is
// a plain QMenu; nothing is prepared ahead of the first click.
//
//   --first-menu-delay MS   waits MS milliseconds before its first menu shows: the benchmark's
//                           self-check runs this in place of the program, and its first-click aim
//                           must then be missed.

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QThread>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    int firstMenuDelayMs = 0;
    const QStringList arguments = QApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--first-menu-delay"));
        at >= 0 && at + 1 < arguments.size())
        firstMenuDelayMs = arguments.at(at + 1).toInt();

    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font = QApplication::font();
        font.setPixelSize(10);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("23m"));
    }
    QMenu menu;
    for (const char *text : {"Refresh Now", "Traffic Map", "Settings\u2026", "Quit"})
        menu.addAction(QString::fromUtf8(text));
    if (firstMenuDelayMs > 0) {
        QObject::connect(
            &menu, &QMenu::aboutToShow, &menu, [firstMenuDelayMs] { QThread::msleep(firstMenuDelayMs); },
            Qt::SingleShotConnection);
    }
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.setToolTip(QStringLiteral("23m"));
    tray.setContextMenu(&menu);
    tray.show();
    return QApplication::exec();
}
