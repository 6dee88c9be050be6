#pragma once

namespace tolvane {

// How this process was started, read once from the environment. Every part that behaves differently
// under test or in a preview host asks here, so each switch is read in one place.
namespace RunEnvironment {

// "TOLVANE_TEST_RUN": set by the test runner. Secrets stay in memory, animations jump to their end.
inline constexpr const char *kTestRunVariable = "TOLVANE_TEST_RUN";
// "TOLVANE_PREVIEW_HOST": set when a view is drawn for a preview. Settings load without side effects.
inline constexpr const char *kPreviewHostVariable = "TOLVANE_PREVIEW_HOST";

bool isTestRun();
bool isPreviewHost();

} // namespace RunEnvironment

} // namespace tolvane
