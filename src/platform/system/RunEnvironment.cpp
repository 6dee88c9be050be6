#include "platform/system/RunEnvironment.h"

#include <QtGlobal>

namespace tolvane::RunEnvironment {

bool isTestRun()
{
    static const bool testRun = qEnvironmentVariableIsSet(kTestRunVariable);
    return testRun;
}

bool isPreviewHost()
{
    // Read at every call: a test switches it on and off around one load.
    return qEnvironmentVariableIsSet(kPreviewHostVariable);
}

} // namespace tolvane::RunEnvironment
