#include "ui/preferences/PreferencesDesktop.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

namespace tolvane {

namespace {

void chooseSaveLocation(const SavePanelRequest &request, std::function<void(std::optional<QString>)> done)
{
    // A short title; the dialog opens where people keep documents, not in the program's own folder.
    auto *dialog = new QFileDialog(nullptr, request.title.isEmpty() ? request.message : request.title);
    dialog->setAccessibleDescription(request.message);
    if (!request.startFolder.isEmpty())
        dialog->setDirectory(request.startFolder);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::ReadOnly, !request.canCreateDirectories);
    dialog->setLabelText(QFileDialog::Accept, request.prompt);
    dialog->selectFile(request.suggestedName);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            done(chosen.first());
        else
            done(std::nullopt);
    });
    dialog->show();
}

void revealInFileManager(const QString &path, std::function<void()> notShown)
{
    const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{uri} << QString();
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, path, notShown = std::move(notShown)] {
                         // Without a file manager on the bus, open the folder that holds the bundle;
                         // when nothing can, the caller says where it is.
                         if (watcher->isError() &&
                             !QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath())) &&
                             notShown)
                             notShown();
                         watcher->deleteLater();
                     });
}

void copyToClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace

PreferencesDesktop desktopServices()
{
    return {chooseSaveLocation, revealInFileManager, copyToClipboard, [] { QApplication::beep(); }};
}

} // namespace tolvane
