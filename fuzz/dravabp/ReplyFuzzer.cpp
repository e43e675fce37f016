// The recorder's replies over a serial link: every export that reads a
// reply, the read-out included, with the reply bytes from the fuzz input.
#include "FuzzRecorder.h"

#include "DravABPDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool installed = (InstallFuzzedPorts(), true);
    (void)installed;
    FuzzInput input(data, size);
    static const int kTypes[] = {TransportSerial, TransportVirtualCom, TransportInfrared, TransportBluetooth};
    RunRecorderExports(input, kTypes[input.Byte() % 4]);
    return 0;
}
