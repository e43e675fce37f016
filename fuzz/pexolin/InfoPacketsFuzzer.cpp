// The three information packets of any bytes (the input cut into 2048-byte
// packets, a short tail zero-filled) read by the reader's information read
// over the in-process bridge; the record's texts are read back bounded.
#include <algorithm>
#include <cstring>
#include <vector>

#include "HolterSource/ReadDevice.h"
#include "holtersim/SimUsbBridge.h"
#include "pexolin/base/Log.h"
#include "pexolin/platform/LogFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        pexolin::platform::SetLogFolderFinder([] { return std::string("/nonexistent/"); });
        pexolin::InitLog();
        return true;
    }();
    (void)quiet;
    holtersim::HolterRecorder recorder;
    for (size_t at = 0; at < size && recorder.infoOverride.size() < 3; at += holtersim::kPacketBytes) {
        holtersim::Packet packet{};
        std::memcpy(packet.data(), data + at, std::min<size_t>(size - at, packet.size()));
        recorder.infoOverride.push_back(packet);
    }
    std::vector<holtersim::SimDevice> devices(1);
    devices[0].recorder = &recorder;
    pexolin::CReadDevice reader(holtersim::MakeSimUsbBridge(devices));
    reader.SetSleep([](int) {});
    if (reader.Open()) {
        pexolin::DeviceInfoRecord record;
        reader.ReadInfo(record, true);
        if (record.ModelText().size() > 32 || record.CompanyText().size() > 32 ||
            record.FirmwareText().size() > 64) {
            __builtin_trap();
        }
    }
    return 0;
}
