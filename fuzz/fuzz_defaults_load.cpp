#include "StorageFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tolvane::fuzz::defaultsLoad(data, size);
    return 0;
}
