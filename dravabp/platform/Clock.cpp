// Selection of the clock in force.
#include "dravabp/platform/Clock.h"

namespace drav {
namespace platform {

namespace {
Clock* g_installed = nullptr;
}

Clock& CurrentClock() { return g_installed ? *g_installed : SystemClock(); }

void SetClock(Clock* clock) { g_installed = clock; }

}  // namespace platform
}  // namespace drav
