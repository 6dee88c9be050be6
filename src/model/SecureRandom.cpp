#include "model/SecureRandom.h"

#include <QRandomGenerator>

namespace tolvane {

quint32 secureRandomBelow(quint32 upperBound)
{
    if (upperBound == 0)
        return 0;
    // Reject the lowest 2^32 mod upperBound draws so every residue is equally likely.
    const quint32 threshold = (0u - upperBound) % upperBound;
    QRandomGenerator *source = QRandomGenerator::system();
    for (;;) {
        const quint32 draw = source->generate();
        if (draw >= threshold)
            return draw % upperBound;
    }
}

} // namespace tolvane
