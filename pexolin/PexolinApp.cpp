// The application object and its start and stop with the library.
#include "pexolin/PexolinApp.h"

#include "pexolin/platform/HostWindow.h"

namespace pexolin {

CPexolinApp::~CPexolinApp() { ExitInstance(); }

bool CPexolinApp::InitInstance() {
    ExitInstance();
    m_watch = platform::StartDeviceWatch(
        [this](bool arrived) { NotifyHost(arrived ? HostNotifyArrived : HostNotifyRemoved); });
#if defined(_WIN32)
    return m_watch != nullptr;
#else
    // Without hotplug support the library runs without notices.
    return true;
#endif
}

void CPexolinApp::ExitInstance() { m_watch.reset(); }

bool CPexolinApp::RegisterHost(void* hostWindow, uint32_t hostMessage) {
    if (hostWindow == nullptr) return false;
    m_nHostMsg = hostMessage;
    m_hHostWnd = hostWindow;
    return true;
}

void CPexolinApp::NotifyHost(uintptr_t code) {
    void* window = m_hHostWnd.load();
    if (window != nullptr) platform::PostToHostWindow(window, m_nHostMsg.load(), code, 0);
}

CPexolinApp& TheApp() {
    static CPexolinApp* app = new CPexolinApp;  // stopped by the unload guard below, never destroyed twice
    return *app;
}

#if !defined(_WIN32)
namespace {

// Starts the application object when the library is loaded and stops it
// (joining the watch's thread) when it is unloaded. The Windows form does
// this from its entry point, where a failed start fails the load.
struct LoadGuard {
    LoadGuard() { TheApp().InitInstance(); }
    ~LoadGuard() { TheApp().ExitInstance(); }
} g_loadGuard;

}  // namespace
#endif

}  // namespace pexolin
