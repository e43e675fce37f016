// Exports that open and close the connection to the recorder.
#include "DravABPDevice.h"
#include "dravabp/common/ExportGuard.h"
#include "dravabp/device/CDravABPDevice.h"

using namespace drav;

extern "C" {

// Returns what the device's Open gives, or 0 through GuardExport.
DRAVABP_API int DRAVABP_CALL DravABP_OpenDevice(int port, int type) {
    return GuardExport(0, [port, type] {
        // Cleared before the open is tried, so even after a failed open DravABP_Init and the
        // result exports refuse until DravABP_GetSystemInfo succeeds.
        SystemInfoRead = 0;
        return TheDevice().Open(port, type);
    });
}

DRAVABP_API void DRAVABP_CALL DravABP_CloseDevice(void) {
    GuardExport(0, [] {
        SystemInfoRead = 0;
        TheDevice().Close();
        return 0;
    });
}

DRAVABP_API int DRAVABP_CALL DravABP_IsDeviceOpened(void) {
    return GuardExport(0, [] { return TheDevice().IsOpened(); });
}

}  // extern "C"
