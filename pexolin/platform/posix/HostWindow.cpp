// The host window on Linux: the host's record of a post function.
#include "pexolin/platform/HostWindow.h"

#include "Pexolin.h"

namespace pexolin {
namespace platform {

void PostToHostWindow(void* hostWindow, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    PexolinHostWindow* window = static_cast<PexolinHostWindow*>(hostWindow);
    if (window == nullptr || window->post == nullptr) return;
    window->post(window->context, message, wParam, lParam);
}

}  // namespace platform
}  // namespace pexolin
