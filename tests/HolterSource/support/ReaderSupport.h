// What the reader's tests share, whichever USB stack carries the simulated
// recorders: the reader's log lines, a matching device and the table row of
// a transfer fault with the lines it writes.
#ifndef TESTS_HOLTERSOURCE_SUPPORT_READERSUPPORT_H
#define TESTS_HOLTERSOURCE_SUPPORT_READERSUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "holtersim/SimUsbBridge.h"
#include "pexolin/LogCapture.h"

namespace readertest {

// The reader's error line from CReadDevice::func.
inline std::string ReaderEntry(const std::string& func, const std::string& message) {
    return pexolintest::LogCapture::Entry("Error", "ReadDevice.cpp", "CReadDevice::" + func, message);
}

// A device with the recorder's vendor and the given product id.
inline holtersim::SimDevice Device(holtersim::HolterRecorder* r, uint16_t pid = 0x8618) {
    holtersim::SimDevice d;
    d.recorder = r;
    d.productId = pid;
    return d;
}

// A fault at one transfer and the log lines the failed read writes.
struct TransferFaultCase {
    const char* name;
    int transfer;
    holtersim::TransferFault kind;
    int value;
    std::vector<std::string> lines;
};

}  // namespace readertest

#endif
