// A recorder whose stream is the fuzzer's bytes: the opening is answered
// with the simulated recorder's valid information packets, then the start
// command gets the input cut into 2048-byte packets (the first three are
// the stream head, a short tail is zero-filled) and the decoding reader
// takes packets until they run out (the next transfer then fails).
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "HolterSource/ReadDevice.h"
#include "holtersim/HolterRecorder.h"
#include "pexolin/platform/UsbBridge.h"

using namespace pexolin;

namespace {

class FuzzBridge : public platform::UsbBridge {
public:
    FuzzBridge(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int DeviceCount() override { return 1; }
    bool Open(int) override { return true; }
    void Close() override {}
    uint16_t VendorId() override { return kHolterVendorId; }
    uint16_t ProductId() override { return kHolterProductId; }
    bool HasEndpoint(uint8_t) override { return true; }
    int BulkTransfer(uint8_t endpoint, uint8_t* data, int length, int) override {
        if ((endpoint & 0x80) == 0) {
            command_ = length >= 2 ? data[1] : 0;
            info_ = 0;
            return length;
        }
        if (command_ == 0xCC) {
            // A valid information read, so that the reader opens.
            if (info_ >= 3) return -1;
            holtersim::Packet packet = info_ == 0 ? recorder_.InfoPacket0()
                                       : info_ == 1 ? recorder_.InfoPacket1()
                                                    : recorder_.InfoPacket2();
            ++info_;
            std::memcpy(data, packet.data(), std::min<size_t>(length, packet.size()));
            return length;
        }
        if (command_ != 0xAA || at_ >= size_) return -1;
        size_t take = std::min<size_t>(size_ - at_, static_cast<size_t>(length));
        std::memset(data, 0, length);
        std::memcpy(data, data_ + at_, take);
        at_ += take;
        return length;
    }

private:
    holtersim::HolterRecorder recorder_;
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    uint8_t command_ = 0;
    int info_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CReadDevice reader(std::make_unique<FuzzBridge>(data, size));
    if (!reader.Open()) __builtin_trap();
    StreamTransfer transfer;
    if (!reader.WriteReadDataCommand(transfer)) return 0;
    int rate = 0, channels = 0, capacity = 0, hours = 0;
    uint8_t pace = 0;
    if (!reader.ReadSRChannels(rate, channels, transfer, capacity, pace, hours)) return 0;
    if (capacity <= 0 || hours <= 0 || pace > 2 || !IsValidSampleRate(rate) || (channels != 3 && channels != 8))
        __builtin_trap();
    // One value buffer for every run: zero-filling a recording's worth of
    // values costs more than the rest of a run. It keeps the reader's
    // capacity, so a write past the end still lands outside it.
    static std::vector<int16_t> values;
    if (values.size() != static_cast<size_t>(capacity)) {
        values.clear();
        values.shrink_to_fit();
        values.resize(static_cast<size_t>(capacity));
    }
    for (;;) {
        int count = 0;
        if (reader.ReadECGData(count, transfer, values.data()) != 0) break;
        if (count > capacity) __builtin_trap();
    }
    return 0;
}
