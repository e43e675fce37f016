// The host's notification window: where the library posts its plug, unplug
// and read-completed codes. On Windows it is the host's window handle; on
// Linux it is a host-owned PexolinHostWindow record (include/Pexolin.h)
// whose post function only queues the message.
#ifndef PEXOLIN_PLATFORM_HOSTWINDOW_H
#define PEXOLIN_PLATFORM_HOSTWINDOW_H

#include <cstdint>

namespace pexolin {
namespace platform {

// Posts the message to the host window; a null window does nothing.
void PostToHostWindow(void* hostWindow, uint32_t message, uintptr_t wParam, intptr_t lParam);

}  // namespace platform
}  // namespace pexolin

#endif
