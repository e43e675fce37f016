// The hand-over's wait setting.
#include "pexolin/platform/HandOver.h"

#include <atomic>

namespace pexolin {
namespace platform {

namespace {
std::atomic<int> g_timeoutMs{120000};
}

void SetHandOverTimeoutMs(int ms) { g_timeoutMs = ms; }
int HandOverTimeoutMs() { return g_timeoutMs; }

}  // namespace platform
}  // namespace pexolin
