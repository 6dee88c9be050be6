#include "settings/LoginItem.h"

#include "platform/storage/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace tolvane {

namespace {

const QString kEntryFileName = QStringLiteral("app.tolvane.Tolvane.desktop");
const QString kProgramName = QStringLiteral("Tolvane");

// An autostart entry is a few lines; anything longer is not one of ours.
constexpr qint64 kMaxEntryBytes = 64 * 1024;

enum ErrorCode { cannotCreateFolder = 1, cannotWriteEntry = 2, cannotRemoveEntry = 3 };

QString defaultAutostartFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

// One argument of an Exec line: quoted when it holds a reserved character, with the characters that
// keep their meaning inside quotes escaped; "%" doubled so it is never read as a field code.
QString execArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = argument.isEmpty();
    for (QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString text;
    for (QChar c : argument) {
        if (needsQuotes && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            text += u'\\';
        text += c;
        if (c == u'%')
            text += u'%';
    }
    return needsQuotes ? u'"' + text + u'"' : text;
}

// The general escapes of a desktop-entry string value.
QString escapedValue(const QString &value)
{
    QString text;
    for (QChar c : value) {
        if (c == u'\\')
            text += QStringLiteral("\\\\");
        else if (c == u'\n')
            text += QStringLiteral("\\n");
        else if (c == u'\t')
            text += QStringLiteral("\\t");
        else if (c == u'\r')
            text += QStringLiteral("\\r");
        else
            text += c;
    }
    return text;
}

} // namespace

LoginItem &LoginItem::service()
{
    static LoginItem item;
    return item;
}

LoginItem::LoginItem(QString autostartFolder, QString program)
    : m_folder(autostartFolder.isEmpty() ? defaultAutostartFolder() : std::move(autostartFolder)),
      m_filePath(m_folder + u'/' + kEntryFileName),
      m_program(program.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(program))
{}

QByteArray LoginItem::desktopEntry(const QString &program)
{
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=") + kProgramName + u'\n';
    text += QStringLiteral("Exec=") + escapedValue(execArgument(program)) + u'\n';
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

std::expected<void, Error> LoginItem::registerItem()
{
    QDir folder(m_folder);
    if (!folder.exists()) {
        if (!ensurePrivateDirectory(m_folder))
            return std::unexpected(Error(kErrorDomain, cannotCreateFolder,
                                         QStringLiteral("cannot create the autostart folder")));
    }
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(desktopEntry(m_program)) < 0 ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !file.commit())
        return std::unexpected(
            Error(kErrorDomain, cannotWriteEntry, QStringLiteral("cannot write the autostart entry")));
    return {};
}

std::expected<void, Error> LoginItem::unregisterItem()
{
    if (QFile::exists(m_filePath) && !QFile::remove(m_filePath))
        return std::unexpected(
            Error(kErrorDomain, cannotRemoveEntry, QStringLiteral("cannot remove the autostart entry")));
    return {};
}

LoginItem::Status LoginItem::status() const
{
    // Read when the preferences open: only a regular file of a sensible size, never a device or pipe
    // a link may point at.
    const std::optional<QByteArray> entry = readWholeFile(m_filePath, kMaxEntryBytes);
    if (!entry)
        return Status::notRegistered;
    bool inMainGroup = false;
    for (const QByteArray &raw : entry->split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const int equals = line.indexOf('=');
        if (equals > 0 && line.left(equals).trimmed() == "Hidden" && line.mid(equals + 1).trimmed() == "true")
            return Status::notRegistered;
    }
    return Status::enabled;
}

} // namespace tolvane
