// Entry point of the Windows form: the application object starts on the
// loading thread once the static objects exist (the helper window belongs
// to that thread), and a start that fails fails the load. Unloading stops
// it before the static objects are destroyed.
#include <windows.h>

#include "pexolin/platform/LibraryLoad.h"

namespace pexolin {
namespace platform {

bool StartNeedsDeviceWatch() { return true; }

}  // namespace platform
}  // namespace pexolin

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        if (pexolin::platform::StartLibrary()) return TRUE;
        pexolin::platform::StopLibrary();
        return FALSE;
    case DLL_PROCESS_DETACH: pexolin::platform::StopLibrary(); break;
    default: break;
    }
    return TRUE;
}
