#pragma once

#include <QString>
#include <QStringList>

namespace tolvane {

// What a diagnostic line, a breadcrumb, an analytics property or a feedback message may not carry
// off the machine, replaced by fixed markers. Every operation may be called from any thread.
namespace LogScrubber {

// Replaces coordinates (decimal pairs, latitude/longitude assignments, degrees and minutes),
// Mapbox-style tokens of any scope, access_token query values, the user's stored addresses, street
// addresses (with their flat or suite, a house number's letter or half), post-office boxes and
// postal codes by fixed markers; inside a URL "+", "-" and "%20" count as blanks for the addresses.
// Every access key made known here is replaced first, by its value, whatever its form (a
// secret-scope token matches no pattern). A text without matches comes back unchanged.
QString scrub(const QString &text);

// Makes `key`, an access key in effect, known to the scrub for the rest of the run. Keys shorter
// than eight characters are ignored: replacing them would garble ordinary text.
void scrubAccessKey(const QString &key);
// The addresses the user stored, as they are now (replacing those given before): each, and each of
// its comma-separated lines holding a number, becomes "[address]" in any case, also with its words
// in another order, its street word abbreviated or written out ("St", "Street") or with other
// punctuation between them, as long as nothing else stands among them. Addresses shorter than five
// characters are ignored: replacing them would garble ordinary text.
void setStoredAddresses(const QStringList &addresses);

} // namespace LogScrubber
} // namespace tolvane
