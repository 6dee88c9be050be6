#include "diagnostics/DiagnosticsExporter.h"

#include "logging/DiagnosticsService.h"
#include "platform/storage/PrivateFiles.h"
#include "platform/system/ApplicationIdentifier.h"
#include "platform/system/BundleInfo.h"
#include "platform/system/Clock.h"
#include "platform/system/LogStore.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsTypes.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace tolvane::DiagnosticsExporter {

namespace {

const QString kTruncationMarker = QStringLiteral("\n\u2026 [truncated]");
const QString kRedacted = QStringLiteral("[redacted]");

QString bundleText(const BundleInfo &bundle, const QString &key)
{
    return bundle.string(key).value_or(QStringLiteral("?"));
}

// The first `count` user-perceived characters of `text`.
QString leadingCharacters(const QString &text, qint64 count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qint64 taken = 0; taken < count; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

// Whole seconds toward zero; null for a value JSON cannot hold as an integer.
QJsonValue wholeSeconds(double seconds)
{
    if (!std::isfinite(seconds) || std::abs(seconds) > 9.0e15)
        return QJsonValue(QJsonValue::Null);
    return QJsonValue(qint64(std::trunc(seconds)));
}

QJsonObject scheduleObject(qint64 startHour, qint64 startMinute, qint64 endHour, qint64 endMinute)
{
    return QJsonObject{{QStringLiteral("start_hour"), startHour},
                       {QStringLiteral("start_min"), startMinute},
                       {QStringLiteral("end_hour"), endHour},
                       {QStringLiteral("end_min"), endMinute}};
}

Error exportError(int code, const QString &description)
{
    return Error(QString::fromLatin1(kErrorDomain), code, description);
}

const QStringList &bundleFileNames()
{
    static const QStringList names{kLogFileName, kEnvironmentFileName, kSettingsFileName, kReadmeFileName};
    return names;
}

// An earlier bundle holds nothing but (some of) the bundle's own files, all of them plain files.
bool isEarlierBundle(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        return false;
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return std::all_of(entries.cbegin(), entries.cend(), [](const QFileInfo &entry) {
        return !entry.isSymLink() && entry.isFile() && bundleFileNames().contains(entry.fileName());
    });
}

} // namespace

QString environmentHeader(const BundleInfo &bundle)
{
    const double uptime = DiagnosticsService::shared().sessionUptime();
    const QStringList lines{
        QStringLiteral("Tolvane diagnostics"),
        QStringLiteral("version: ") + bundleText(bundle, BundleInfo::kShortVersionKey) +
            QStringLiteral(" (build ") + bundleText(bundle, BundleInfo::kVersionKey) + u')',
        QStringLiteral("bundle: ") + bundleText(bundle, BundleInfo::kIdentifierKey),
        QStringLiteral("Linux: ") + QSysInfo::prettyProductName() + QStringLiteral(", kernel ") +
            QSysInfo::kernelVersion(),
        QStringLiteral("arch: ") + QSysInfo::buildCpuArchitecture(),
        QStringLiteral("locale: ") + QLocale::system().name(),
        QStringLiteral("timezone: ") + QString::fromUtf8(QTimeZone::systemTimeZoneId()),
        QStringLiteral("session uptime (seconds): ") +
            QString::number(std::isfinite(uptime) ? qint64(std::trunc(uptime)) : 0),
    };
    return lines.join(u'\n');
}

QString environmentHeader()
{
    return environmentHeader(BundleInfo::main());
}

QStringList fetchEntries(double duration, int maxLines, const LogStore &store, Clock &clock)
{
    const QDateTime since = clock.now().addMSecs(qint64(-duration * 1000.0));
    const QString subsystem = QString::fromLatin1(kApplicationIdentifier);
    QStringList lines;
    for (const LogStore::Entry &entry : store.entries(since)) {
        if (lines.size() >= maxLines)
            break;
        if (entry.subsystem != subsystem)
            continue;
        lines.append(u'[' + entry.date.toUTC().toString(Qt::ISODateWithMs) + QStringLiteral("] [") +
                     entry.category + QStringLiteral("] [") + systemLogLevelName(entry.level) +
                     QStringLiteral("] ") +
                     DiagnosticsService::scrubSensitiveData(entry.message).value_or(QString()));
    }
    return lines;
}

QString fetchRecentLog(double duration, int maxLines, qint64 maxBytes, const LogStore &store, Clock &clock)
{
    const QString text = environmentHeader() + QStringLiteral("\n\n") +
                         fetchEntries(duration, maxLines, store, clock).join(u'\n');
    if (text.toUtf8().size() <= maxBytes)
        return text;
    return leadingCharacters(text, maxBytes) + kTruncationMarker;
}

QString fetchRecentLog(double duration, int maxLines, qint64 maxBytes)
{
    return fetchRecentLog(duration, maxLines, maxBytes, LogStore::shared(), Clock::system());
}

QString redactedSettingsJSON(const SettingsStore &settings)
{
    QList<int> days = settings.commuteDays().values();
    std::sort(days.begin(), days.end());
    QJsonArray dayArray;
    for (int day : days)
        dayArray.append(day);

    const auto baseline = [](const std::optional<double> &value) {
        return value ? wholeSeconds(*value) : QJsonValue(QJsonValue::Null);
    };
    const QJsonObject object{
        {QStringLiteral("mapbox_key_source"), settings.mapboxKeySource()},
        {QStringLiteral("has_mapbox_key"), settings.effectiveMapboxKey().has_value()},
        {QStringLiteral("has_home_coord"), settings.homeCoordinate().has_value()},
        {QStringLiteral("has_work_coord"), settings.workCoordinate().has_value()},
        {QStringLiteral("home_address"), kRedacted},
        {QStringLiteral("work_address"), kRedacted},
        {QStringLiteral("schedule_morning"),
         scheduleObject(settings.morningStartHour(), settings.morningStartMinute(), settings.morningEndHour(),
                        settings.morningEndMinute())},
        {QStringLiteral("schedule_evening"),
         scheduleObject(settings.eveningStartHour(), settings.eveningStartMinute(), settings.eveningEndHour(),
                        settings.eveningEndMinute())},
        {QStringLiteral("schedule_days"), dayArray},
        {QStringLiteral("commute_polling_seconds"), wholeSeconds(settings.commutePollingInterval())},
        {QStringLiteral("off_peak_polling_seconds"), wholeSeconds(settings.offPeakPollingInterval())},
        {QStringLiteral("theme"), rawValue(settings.theme())},
        {QStringLiteral("launch_at_login"), settings.launchAtLogin()},
        {QStringLiteral("developer_mode"), settings.developerModeEnabled()},
        {QStringLiteral("preferred_maps_app"), rawValue(settings.preferredMapsApp())},
        {QStringLiteral("baseline_source"), rawValue(settings.baselineSource())},
        {QStringLiteral("use_mapbox_baseline"), settings.useMapboxBaseline()},
        {QStringLiteral("baseline_to_work_seconds"), baseline(settings.baselineToWorkTime())},
        {QStringLiteral("baseline_to_home_seconds"), baseline(settings.baselineToHomeTime())},
        {QStringLiteral("mood_thresholds"),
         QJsonObject{{QStringLiteral("yellow_ratio"), settings.moodYellowRatio()},
                     {QStringLiteral("red_ratio"), settings.moodRedRatio()},
                     {QStringLiteral("minimum_delay_minutes"), settings.moodMinimumDelayMinutes()}}},
        {QStringLiteral("diagnostics_enabled"), settings.diagnosticsEnabled()},
    };
    // QJsonObject keeps its keys sorted, so the indented form is the sorted, pretty-printed one.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)).trimmed();
}

QString readmeText()
{
    const QStringList lines{
        QStringLiteral("This diagnostics bundle was exported from Tolvane to help reproduce a bug."),
        QString(),
        QStringLiteral("Contents:"),
        QStringLiteral("  diagnostics.log   \u2014 last 24 hours of app logs (scrubbed)."),
        QStringLiteral("  environment.txt   \u2014 app version, Linux, locale, timezone."),
        QStringLiteral("  settings.json     \u2014 your configuration with all addresses and custom"),
        QStringLiteral("                      strings replaced by \"[redacted]\". Coordinates,"),
        QStringLiteral("                      Mapbox keys, and free-form text are never included."),
        QString(),
        QStringLiteral("If you spot anything in here you'd rather not share, feel free to delete"),
        QStringLiteral("lines before attaching. Nothing in this bundle is sent automatically \u2014"),
        QStringLiteral("you chose to export it."),
    };
    return lines.join(u'\n');
}

std::expected<void, Error> writeBundle(const QString &folder, const SettingsStore &settings,
                                       const LogStore &store, Clock &clock)
{
    const QFileInfo target(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    const bool targetExists = target.exists() || target.isSymLink();
    if (targetExists && !isEarlierBundle(target.filePath()))
        return std::unexpected(exportError(
            targetInUse,
            QStringLiteral("Something other than an earlier diagnostics bundle is already at \"%1\". "
                           "Choose a new folder name.")
                .arg(target.fileName())));
    const QString parent = target.path();
    if (!QFileInfo(parent).isDir() && !ensurePrivateDirectory(parent))
        return std::unexpected(exportError(
            writeFailed, QStringLiteral("The folder for the diagnostics bundle could not be created.")));

    // Assembled beside the target (same file system, so the final move is a rename).
    QTemporaryDir staging(
        QDir(parent).filePath(u'.' + target.fileName() + QStringLiteral(".partial-XXXXXX")));
    if (!staging.isValid())
        return std::unexpected(
            exportError(writeFailed, QStringLiteral("The diagnostics bundle could not be created.")));
    const QList<std::pair<QString, QString>> files{
        {kLogFileName, fetchEntries(kBundleLogSeconds, kBundleLogMaxLines, store, clock).join(u'\n')},
        {kEnvironmentFileName, environmentHeader()},
        {kSettingsFileName, redactedSettingsJSON(settings)},
        {kReadmeFileName, readmeText()},
    };
    for (const auto &[name, text] : files) {
        if (!writePrivateFileAtomically(staging.filePath(name), text.toUtf8()))
            return std::unexpected(
                exportError(writeFailed, QStringLiteral("\"%1\" could not be written.").arg(name)));
    }

    QDir directory(parent);
    QString displaced;
    if (targetExists) {
        // Moved aside first, so a failed move of the new bundle can put it back.
        QTemporaryDir aside(QDir(parent).filePath(u'.' + target.fileName() + QStringLiteral(".old-XXXXXX")));
        if (!aside.isValid())
            return std::unexpected(
                exportError(writeFailed, QStringLiteral("The earlier bundle could not be replaced.")));
        aside.setAutoRemove(false);
        directory.rmdir(aside.path());
        displaced = aside.path();
        if (!directory.rename(target.filePath(), displaced))
            return std::unexpected(
                exportError(writeFailed, QStringLiteral("The earlier bundle could not be replaced.")));
    }
    if (!directory.rename(staging.path(), target.filePath())) {
        if (!displaced.isEmpty())
            directory.rename(displaced, target.filePath());
        return std::unexpected(exportError(
            writeFailed, QStringLiteral("The diagnostics bundle could not be moved into place.")));
    }
    staging.setAutoRemove(false);
    if (!displaced.isEmpty())
        QDir(displaced).removeRecursively();
    return {};
}

std::expected<void, Error> writeBundle(const QString &folder, const SettingsStore &settings)
{
    return writeBundle(folder, settings, LogStore::shared(), Clock::system());
}

} // namespace tolvane::DiagnosticsExporter
