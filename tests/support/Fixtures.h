#pragma once

#include "support/LocalHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace tolvane::test {

// The project's own payloads (tests/fixtures): answers of the services in their documented
// formats, feeds and desktop entries. They are part of the project, so a missing one stops the
// test program instead of skipping anything.
QString fixturePath(const QString &relative);
QByteArray fixture(const QString &relative);

// One recorded answer of a service: its status, headers and body as sent.
struct Exchange {
    QString name;
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    LocalHttpServer::Response response() const;
};

// The answers of an exchanges file (a JSON object whose "exchanges" list holds objects with
// "name", "status", "headers" and "body"), in file order.
QList<Exchange> exchanges(const QString &relative);
// The one named `name`; stops the test program when the file has none.
Exchange exchange(const QString &relative, const QString &name);

// The third-party corpus of real payloads, kept beside the project (never inside it); CI has it.
// Tests that read it run as a conformance layer over the project's own fixtures, and skip with
// kCorpusMissing in their message when it is absent: scripts/test counts those skips.
inline constexpr const char *kCorpusMissing = "third-party corpus not found, conformance case left out";
bool corpusPresent();
QString corpusPath(const QString &relative);
// A corpus file; stops the test program when the corpus is present but the file is not.
QByteArray corpusFile(const QString &relative);

} // namespace tolvane::test

// Skips the current test function, with the marker scripts/test counts, when the corpus is absent.
#define TOLVANE_SKIP_WITHOUT_CORPUS()                                                                        \
    do {                                                                                                     \
        if (!tolvane::test::corpusPresent())                                                                 \
            QSKIP(tolvane::test::kCorpusMissing);                                                            \
    } while (false)
