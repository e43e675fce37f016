// The host window on Windows: a window handle the message is posted to.
#include "pexolin/platform/HostWindow.h"

#include <windows.h>

namespace pexolin {
namespace platform {

void PostToHostWindow(void* hostWindow, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (hostWindow == nullptr) return;
    PostMessageW(static_cast<HWND>(hostWindow), message, wParam, lParam);
}

}  // namespace platform
}  // namespace pexolin
