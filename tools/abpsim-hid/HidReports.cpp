// Cutting reply bytes into input reports and reading output reports.
#include "abpsim-hid/HidReports.h"

#include <algorithm>

namespace abpsim {

namespace {

// Turns timed reply bytes into 64-byte input reports and takes the payload back out of output
// reports. CutIntoReports groups consecutive chunks of equal time into bursts, then hands the
// joined burst, or the pieces SplitFrames finds in its chunks, to AppendReports, which slices them
// into reports stamped with that time. Nothing is kept between calls. perReport must be 1 to 62: 0
// would loop forever, and more would overrun the array behind the two header bytes.
void AppendReports(std::vector<TimedReport>& out, int64_t atMs, const Bytes& bytes, int perReport) {
    for (size_t at = 0; at < bytes.size(); at += static_cast<size_t>(perReport)) {
        size_t n = std::min(bytes.size() - at, static_cast<size_t>(perReport));
        TimedReport r;
        r.atMs = atMs;
        r.bytes[0] = 0x3F;
        r.bytes[1] = static_cast<uint8_t>(n);
        std::copy(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n),
                  r.bytes.begin() + 2);
        out.push_back(r);
    }
}

// Splits reply bytes at frame boundaries (a frame start and its length);
// bytes that form no frame go with the piece before the next frame start.
std::vector<Bytes> SplitFrames(const Bytes& bytes) {
    std::vector<Bytes> pieces;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end;
        if (pos + 4 <= bytes.size() && bytes[pos] == 0x04 && bytes[pos + 1] == 0xFF) {
            // The length is stored low byte first and leaves out the 4 header bytes: 04 FF 0A 00
            // gives 10 + 4 = 14. A frame that runs past the end of the bytes is clamped to what is
            // there.
            size_t length = static_cast<size_t>(bytes[pos + 2] | bytes[pos + 3] << 8) + 4;
            end = std::min(bytes.size(), pos + length);
        } else {
            // Starting one past pos guarantees progress, even at a frame start whose length bytes
            // are missing.
            end = pos + 1;
            while (end + 1 < bytes.size() && !(bytes[end] == 0x04 && bytes[end + 1] == 0xFF)) ++end;
            if (end + 1 >= bytes.size()) end = bytes.size();
        }
        pieces.emplace_back(bytes.begin() + static_cast<long>(pos), bytes.begin() + static_cast<long>(end));
        pos = end;
    }
    return pieces;
}

}  // namespace

std::vector<TimedReport> CutIntoReports(const std::vector<ReplyChunk>& chunks,
                                        const HidFramingOptions& options) {
    const int perReport = std::max(1, std::min(62, options.payloadPerReport));
    std::vector<TimedReport> out;
    size_t i = 0;
    while (i < chunks.size()) {
        // One burst: the chunks due at the same moment.
        size_t end = i + 1;
        while (end < chunks.size() && chunks[end].atMs == chunks[i].atMs) ++end;
        if (options.emptyReportFirst) {
            TimedReport empty;
            empty.atMs = chunks[i].atMs;
            empty.bytes[0] = 0x3F;
            out.push_back(empty);
        }
        if (options.framing == HidFraming::Packed) {
            // Joining the burst lets a report span frames: at 62 bytes per report, two 40-byte
            // frames become payloads of 62 and 18, where the other branch gives 40 and 40.
            Bytes burst;
            for (size_t k = i; k < end; ++k) burst.insert(burst.end(), chunks[k].bytes.begin(), chunks[k].bytes.end());
            AppendReports(out, chunks[i].atMs, burst, perReport);
        } else {
            for (size_t k = i; k < end; ++k)
                for (const Bytes& frame : SplitFrames(chunks[k].bytes))
                    AppendReports(out, chunks[k].atMs, frame, perReport);
        }
        i = end;
    }
    return out;
}

Bytes OutputReportPayload(const uint8_t* report, size_t size) {
    if (!report || size < 2 || report[0] != 0x3F) return Bytes();
    // The length byte is capped by what really arrived: a length of 10 in a 6-byte report yields 4
    // bytes.
    size_t n = std::min<size_t>(report[1], std::min<size_t>(62, size - 2));
    return Bytes(report + 2, report + 2 + n);
}

}  // namespace abpsim
