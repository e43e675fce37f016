// The library's application object: the host's registration for
// notifications and the watch of the recorder's plug and unplug notices,
// which it forwards to the host window as codes 0 and 1. It is started when
// the library is loaded and stopped when it is unloaded.
#ifndef PEXOLIN_PEXOLINAPP_H
#define PEXOLIN_PEXOLINAPP_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "pexolin/platform/DeviceWatch.h"

namespace pexolin {

// wParam of the host notification; lParam is always 0.
enum HostNotifyCode : uintptr_t {
    HostNotifyArrived = 0,
    HostNotifyRemoved = 1,
    HostNotifyReadCompleted = 2,  // also: opening the recorder failed after more than 3000 ms
};

class CPexolinApp {
public:
    CPexolinApp() = default;
    ~CPexolinApp();
    CPexolinApp(const CPexolinApp&) = delete;
    CPexolinApp& operator=(const CPexolinApp&) = delete;

    // Starts the device watch; false when it is required and cannot be had
    // (Windows: the helper window), which fails the load.
    bool InitInstance();
    // Stops the watch. Safe to call more than once.
    void ExitInstance();

    // Stores the host's window and message; false (nothing changed) for a
    // null window.
    bool RegisterHost(void* hostWindow, uint32_t hostMessage);
    // Posts the code to the registered host window; nothing without one.
    void NotifyHost(uintptr_t code);

    std::atomic<uint32_t> m_nHostMsg{0};
    std::atomic<void*> m_hHostWnd{nullptr};

private:
    std::unique_ptr<platform::DeviceWatch> m_watch;
};

// The one application object.
CPexolinApp& TheApp();

}  // namespace pexolin

#endif
