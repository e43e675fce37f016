// The application object and its start and stop with the library.
#include "pexolin/PexolinApp.h"

#include "pexolin/platform/HostWindow.h"
#include "pexolin/platform/LibraryLoad.h"

namespace pexolin {

CPexolinApp::~CPexolinApp() { ExitInstance(); }

bool CPexolinApp::InitInstance() {
    ExitInstance();
    m_watch = platform::StartDeviceWatch(
        [this](bool arrived) { NotifyHost(arrived ? HostNotifyArrived : HostNotifyRemoved); });
    return m_watch != nullptr || !platform::StartNeedsDeviceWatch();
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
    static CPexolinApp* app = new CPexolinApp;  // stopped when the library is unloaded, never destroyed twice
    return *app;
}

namespace platform {

bool StartLibrary() { return TheApp().InitInstance(); }
void StopLibrary() { TheApp().ExitInstance(); }

}  // namespace platform

}  // namespace pexolin
