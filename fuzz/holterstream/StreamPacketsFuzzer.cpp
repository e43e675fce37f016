// Stream packets of any content through the decoding form: the first byte
// chooses 8 or 3 recorded channels, the lead configuration and the
// conversion; the rest is one or more 2048-byte packets (a short tail is
// zero-filled, as a cleared packet buffer is). Every value decoded is then
// converted sample by sample, as the filter chain does.
#include <cstring>
#include <memory>
#include <vector>

#include "HolterSource/ReadDevice.h"
#include "HolterSource/support/ReaderTestHooks.h"
#include "pexolin/platform/UsbBridge.h"

using namespace pexolin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static CReadDevice* reader = new CReadDevice(std::unique_ptr<platform::UsbBridge>());
    const uint8_t mode = data[0];
    const bool eight = (mode & 1) != 0;
    const int perSample = eight ? 8 : 3;
    CReadDevice::TestHooks::SetStreamGeometry(*reader, perSample);
    CReadDevice::TestHooks::SetLeadConfig(*reader, (mode >> 1) & 3);
    reader->SetConvert12To3((mode & 8) != 0);
    reader->SetPaceMarks((mode & 16) != 0);
    ++data;
    --size;
    std::vector<int16_t> values(1400);
    for (size_t at = 0; at < size; at += kDevicePacketBytes) {
        DevicePacket packet{};
        std::memcpy(packet.data(), data + at, size - at < packet.size() ? size - at : packet.size());
        int count = 0;
        reader->DecodePacket(packet.data(), values.data(), count);
        if (count > static_cast<int>(values.size())) __builtin_trap();
        for (int v = 0; v + perSample <= count; v += perSample) {
            bool event = false, pace = false;
            reader->ConvertRecord(values.data() + v, perSample, event, pace);
        }
    }
    return 0;
}
