#pragma once

#include <QStringList>

namespace tolvane::bench {

// What the program's requests cost against Qt's own HTTP stack (QNetworkAccessManager) on the same
// local servers, in interleaved rounds, both trusting the system's certificates and the local one:
// the Traffic Map's tiles with an empty tile cache, each decoded and drawn as it arrives, over
// https through a relay 40 ms away and straight; ten refreshes back to back through the relay; the
// CPU of a refresh on a new TLS connection; the main thread's longest gap while one and six endless
// answers arrive as fast as a local server sends them, over plain HTTP and over TLS on a session's
// first connection and on a later one; 1,000 small https requests in a row; the peak memory of a
// 2 MiB answer while the main thread is held busy. The servers and the relay run in a process of
// their own.
void netFigures();

// A child process of the memory figure: fetches one answer and prints its peak memory growth in kB.
int childNetPeak(const QStringList &arguments);

// A child process holding the local servers and the relay for `netFigures`: prints where they
// listen, answers the benchmark's questions, and ends when its input closes.
int childNetServers();

} // namespace tolvane::bench
