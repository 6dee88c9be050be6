/*
 * Leaves a small text file when the process dies of a fatal signal, and parses that file at a
 * later start. install() fills fixed global buffers with the path and release before it registers
 * the handler, so the handler finds them ready. The handler builds its text on the stack, writes
 * it with plain system calls and raises the signal again under the default action. Handler and
 * read() share the key texts, so a changed key changes both sides. The globals carry no lock:
 * install() and uninstall() must not run concurrently.
 */
#include "platform/storage/CrashMarker.h"

#include "platform/storage/PrivateFiles.h"
#include "platform/system/ApplicationIdentifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace tolvane::CrashMarker {

namespace {

constexpr std::array<int, 5> kFatalSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr char kSignalKey[] = "signal=";
constexpr char kTimeKey[] = "time=";
constexpr char kReleaseKey[] = "release=";

// Everything the handler touches is prepared before it can run: no allocation, no locks in there.
char g_path[4096];
char g_release[256];
struct sigaction g_previous[kFatalSignals.size()];
bool g_installed = false;
// The handler runs on its own stack, so a stack overflow still leaves a marker.
alignas(16) char g_alternateStack[64 * 1024];

// Text that does not fit is cut. No terminator is written; `used` alone tells the length.
void appendText(char *buffer, size_t &used, size_t capacity, const char *text)
{
    while (*text && used + 1 < capacity)
        buffer[used++] = *text++;
}

// Decimal digits without the C library's formatting (which is not async-signal-safe).
void appendNumber(char *buffer, size_t &used, size_t capacity, long long value)
{
    char digits[24];
    size_t count = 0;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest long long, whose positive value
    // does not fit the signed type.
    unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    // Digits come out last first: 305 is stored as 5, 0, 3 and copied backwards below. The do loop
    // makes zero yield one digit.
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0 && count < sizeof digits);
    if (negative && used + 1 < capacity)
        buffer[used++] = '-';
    while (count > 0 && used + 1 < capacity)
        buffer[used++] = digits[--count];
}

void onFatalSignal(int signal)
{
    // Large enough for the longest marker: 10 bytes for a two-digit signal line, at most 26 for
    // the time line and 264 for a release of 255 bytes.
    char text[512];
    size_t used = 0;
    appendText(text, used, sizeof text, kSignalKey);
    appendNumber(text, used, sizeof text, signal);
    appendText(text, used, sizeof text, "\n");
    struct timespec now {};
    if (clock_gettime(CLOCK_REALTIME, &now) == 0) {
        appendText(text, used, sizeof text, kTimeKey);
        appendNumber(text, used, sizeof text, static_cast<long long>(now.tv_sec));
        appendText(text, used, sizeof text, "\n");
    }
    appendText(text, used, sizeof text, kReleaseKey);
    appendText(text, used, sizeof text, g_release);
    appendText(text, used, sizeof text, "\n");

    // An older marker is overwritten. O_NOFOLLOW makes the open fail when the marker's name is a
    // symbolic link.
    const int fd = ::open(g_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        size_t written = 0;
        while (written < used) {
            const ssize_t n = ::write(fd, text + written, used - written);
            if (n <= 0)
                break;
            written += size_t(n);
        }
        ::close(fd);
    }

    // Let the signal do what it would have done without us (core dump, exit status), once.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    // The default action must be set before raise(). The signal is blocked while its own handler
    // runs, so the raised one stays pending and takes effect when this function returns.
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

// Refuses bytes that do not fit instead of cutting them, since a cut path would name another file.
// A 4095-byte path fits a 4096-byte buffer; one byte more does not.
bool copyInto(char *target, size_t capacity, const QByteArray &bytes)
{
    if (size_t(bytes.size()) >= capacity)
        return false;
    std::memcpy(target, bytes.constData(), size_t(bytes.size()));
    target[bytes.size()] = '\0';
    return true;
}

} // namespace

QString defaultPath()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache + u'/' + QString::fromLatin1(kApplicationIdentifier) + QStringLiteral("/crash-marker");
}

bool install(const QString &path, const QString &release)
{
    // Must come first: otherwise g_previous would save our own handler as the previous one, and
    // the buffers would change under an active handler.
    uninstall();
    const QFileInfo info(path);
    ensurePrivateDirectory(info.absolutePath());
    // The path is made absolute so that a later change of working directory does not move the
    // marker.
    if (!copyInto(g_path, sizeof g_path, QFile::encodeName(info.absoluteFilePath())))
        return false;
    // A release that is too long costs only its own text; the handler is still installed.
    if (!copyInto(g_release, sizeof g_release, release.toUtf8()))
        g_release[0] = '\0';

    stack_t stack{};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    // Registers the stack for the calling thread; SA_ONSTACK below makes the handler use it.
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (size_t i = 0; i < kFatalSignals.size(); ++i)
        sigaction(kFatalSignals[i], &action, &g_previous[i]);
    g_installed = true;
    return true;
}

void uninstall()
{
    // Without this guard a second call would overwrite handlers that others have set since.
    if (!g_installed)
        return;
    for (size_t i = 0; i < kFatalSignals.size(); ++i)
        sigaction(kFatalSignals[i], &g_previous[i], nullptr);
    g_installed = false;
}

bool isInstalled()
{
    return g_installed;
}

std::optional<Report> read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A marker is a few short lines; anything larger was not written by us.
    const QByteArray content = file.read(4096);
    Report report;
    bool hasSignal = false;
    for (const QByteArray &line : content.split('\n')) {
        if (line.startsWith(kSignalKey)) {
            // For "signal=11" the seven key characters are skipped and "11" gives 11. Text that is
            // not a number leaves hasSignal false, and the marker is then rejected.
            report.signal = line.mid(int(std::strlen(kSignalKey))).toInt(&hasSignal);
        } else if (line.startsWith(kTimeKey)) {
            bool ok = false;
            const qint64 seconds = line.mid(int(std::strlen(kTimeKey))).toLongLong(&ok);
            if (ok)
                report.crashedAt = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        } else if (line.startsWith(kReleaseKey)) {
            report.release = QString::fromUtf8(line.mid(int(std::strlen(kReleaseKey))));
        }
    }
    if (!hasSignal)
        return std::nullopt;
    return report;
}

bool remove(const QString &path)
{
    // QFile::remove() also fails for a missing file, so the second test turns "already gone" into
    // success.
    return QFile::remove(path) || !QFile::exists(path);
}

} // namespace tolvane::CrashMarker
