/*
 * Loads test data from two roots, the fixtures folder and a corpus folder, and turns recorded HTTP
 * answers in JSON into Exchange values that a local server can replay. Missing or malformed data
 * ends the process through qFatal, so callers get usable data or do not return. The corpus is
 * optional: ask corpusPresent() before reading from it.
 */
#include "support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tolvane::test {

namespace {

QByteArray readOrStop(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the fixture %s", qPrintable(path));
    return file.readAll();
}

// The corpus may be elsewhere on a machine that keeps it apart; the build's default is the
// folder beside the project.
QString corpusDir()
{
    // A variable set to an empty string counts as unset.
    const QString given = qEnvironmentVariable("TOLVANE_CORPUS_DIR");
    return given.isEmpty() ? QStringLiteral(TOLVANE_CORPUS_DIR) : given;
}

} // namespace

QString fixturePath(const QString &relative)
{
    return QStringLiteral(TOLVANE_FIXTURES_DIR) + u'/' + relative;
}

QByteArray fixture(const QString &relative)
{
    return readOrStop(fixturePath(relative));
}

LocalHttpServer::Response Exchange::response() const
{
    LocalHttpServer::Response response;
    response.status = status;
    response.body = body;
    response.headers = headers;
    return response;
}

QList<Exchange> exchanges(const QString &relative)
{
    // Expects an object whose "exchanges" array holds entries with name, status, headers and body.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(fixture(relative), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("the fixture %s is not JSON: %s", qPrintable(relative), qPrintable(error.errorString()));
    QList<Exchange> list;
    for (const QJsonValue &value : document.object().value(QLatin1String("exchanges")).toArray()) {
        const QJsonObject object = value.toObject();
        Exchange exchange;
        exchange.name = object.value(QLatin1String("name")).toString();
        exchange.status = object.value(QLatin1String("status")).toInt();
        const QJsonObject headers = object.value(QLatin1String("headers")).toObject();
        // A JSON object iterates in key order, so headers come out sorted by name, not as written
        // in the file.
        for (auto it = headers.begin(); it != headers.end(); ++it)
            exchange.headers.append({it.key().toUtf8(), it.value().toString().toUtf8()});
        // The body has to be a JSON string; a nested object would turn into an empty body.
        exchange.body = object.value(QLatin1String("body")).toString().toUtf8();
        // A missing or non-numeric status reads as 0, so this check catches it along with a
        // missing name.
        if (exchange.name.isEmpty() || exchange.status < 100)
            qFatal("the fixture %s has an answer without name or status", qPrintable(relative));
        list.append(exchange);
    }
    if (list.isEmpty())
        qFatal("the fixture %s holds no answers", qPrintable(relative));
    return list;
}

Exchange exchange(const QString &relative, const QString &name)
{
    // The file is read and parsed anew for each call, and the first of several equal names wins.
    for (const Exchange &candidate : exchanges(relative)) {
        if (candidate.name == name)
            return candidate;
    }
    qFatal("the fixture %s has no answer named \"%s\"", qPrintable(relative), qPrintable(name));
}

// Looks for the folder only; a single file absent from it still stops the process in corpusFile().
bool corpusPresent()
{
    return QDir(corpusDir()).exists();
}

QString corpusPath(const QString &relative)
{
    return corpusDir() + u'/' + relative;
}

QByteArray corpusFile(const QString &relative)
{
    return readOrStop(corpusPath(relative));
}

} // namespace tolvane::test
