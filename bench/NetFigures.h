#pragma once

#include <QStringList>

namespace tolvane::bench {

// What the program's requests cost against Qt's own HTTP stack (QNetworkAccessManager) on the same
// local servers, in interleaved rounds, both trusting the system's certificates and the local one:
// the Traffic Map's tiles with an empty tile cache, each decoded and drawn as it arrives, and ten
// refreshes back to back, over https through a relay 40 ms away; the CPU of a refresh on a new TLS
// connection; the main thread's longest gap while one and six endless answers arrive as fast as
// a local server sends them; 1,000 small https requests in a row; the peak memory of a 2 MiB answer
// while the main thread is held busy.
void netFigures();

// A child process of the memory figure: fetches one answer and prints its peak memory growth in kB.
int childNetPeak(const QStringList &arguments);

} // namespace tolvane::bench
