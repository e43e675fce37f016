// The recorder's replies in HID input reports through the HID seam.
#include "FuzzRecorder.h"

#include "DravABPDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool installed = (InstallFuzzedPorts(), true);
    (void)installed;
    FuzzInput input(data, size);
    RunRecorderExports(input, TransportHid);
    return 0;
}
