// Exports that open and close the connection to the recorder.
#include "DravABPDevice.h"
#include "dravabp/device/CDravABPDevice.h"

extern "C" {

DRAVABP_API int DRAVABP_CALL DravABP_OpenDevice(int port, int type) {
    try {
        SystemInfoRead = 0;
        return TheDevice().Open(port, type);
    } catch (...) {
        return 0;
    }
}

DRAVABP_API void DRAVABP_CALL DravABP_CloseDevice(void) {
    try {
        SystemInfoRead = 0;
        TheDevice().Close();
    } catch (...) {
    }
}

DRAVABP_API int DRAVABP_CALL DravABP_IsDeviceOpened(void) {
    try {
        return TheDevice().IsOpened();
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
