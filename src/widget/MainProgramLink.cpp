#include "widget/MainProgramLink.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace tolvane {

namespace {
constexpr auto kMainProgramName = "tolvane";
} // namespace

QString mainProgramPath()
{
    const QFileInfo beside(
        QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kMainProgramName)));
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(QLatin1String(kMainProgramName));
}

void openInMainProgram(const QUrl &url)
{
    const QString program = mainProgramPath();
    if (!program.isEmpty() && QProcess::startDetached(program, {url.toString(QUrl::FullyEncoded)}))
        return;
    QDesktopServices::openUrl(url);
}

} // namespace tolvane
