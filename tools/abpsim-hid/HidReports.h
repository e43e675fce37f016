// The simulated recorder's reply bytes as HID input reports: id 0x3F, a
// payload length byte and up to 62 payload bytes, each report timed.
#ifndef ABPSIM_HID_HIDREPORTS_H
#define ABPSIM_HID_HIDREPORTS_H

#include <array>
#include <cstdint>
#include <vector>

#include "abpsim/Recorder.h"

namespace abpsim {

// How reply frames are cut into reports.
enum class HidFraming {
    Aligned,  // every reply frame starts a new report
    Packed,   // bytes sent at the same moment fill reports regardless of frames
};

struct HidFramingOptions {
    HidFraming framing = HidFraming::Aligned;
    int payloadPerReport = 62;     // 1 to 62
    bool emptyReportFirst = false; // a report of payload length 0 ahead of each burst
};

struct TimedReport {
    int64_t atMs = 0;
    std::array<uint8_t, 64> bytes{};
    int PayloadLength() const { return bytes[1]; }
};

// Cuts reply chunks (timed from the request) into timed input reports.
std::vector<TimedReport> CutIntoReports(const std::vector<ReplyChunk>& chunks,
                                        const HidFramingOptions& options);

// The payload of an output report (id 0x3F, length byte, payload); empty
// when the report is not one of the recorder's.
Bytes OutputReportPayload(const uint8_t* report, size_t size);

}  // namespace abpsim

#endif
