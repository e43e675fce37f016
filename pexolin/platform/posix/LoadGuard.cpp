// Start and stop of the posix form: a static object starts the application
// object when the library is loaded and stops it (joining the watch's
// thread) when it is unloaded.
#include "pexolin/platform/LibraryLoad.h"

namespace pexolin {
namespace platform {

namespace {

struct LoadGuard {
    LoadGuard() { StartLibrary(); }
    ~LoadGuard() { StopLibrary(); }
} g_loadGuard;

}  // namespace

bool StartNeedsDeviceWatch() { return false; }

}  // namespace platform
}  // namespace pexolin
