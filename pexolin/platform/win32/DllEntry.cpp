// Entry point of the Windows form: the application object starts on the
// loading thread once the static objects exist (the helper window belongs
// to that thread), and a start that fails fails the load. Unloading stops
// it before the static objects are destroyed.
#include <windows.h>

#include "pexolin/PexolinApp.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        if (pexolin::TheApp().InitInstance()) return TRUE;
        pexolin::TheApp().ExitInstance();
        return FALSE;
    case DLL_PROCESS_DETACH: pexolin::TheApp().ExitInstance(); break;
    default: break;
    }
    return TRUE;
}
