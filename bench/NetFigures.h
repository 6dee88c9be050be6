#pragma once

#include <QStringList>

namespace tolvane::bench {

// What the program's requests cost against Qt's own HTTP stack (QNetworkAccessManager) on the same
// local servers, in interleaved rounds: the Traffic Map's tiles with an empty tile cache and ten
// refreshes back to back, over https through a relay 40 ms away; 1,000 small https requests in a
// row; the peak memory of a 2 MiB answer while the main thread is held busy.
void netFigures();

// A child process of the memory figure: fetches one answer and prints its peak memory growth in kB.
int childNetPeak(const QStringList &arguments);

} // namespace tolvane::bench
