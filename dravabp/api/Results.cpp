// Exports that read one measurement's result and its pressure pages.
#include <cstring>
#include <vector>

#include "DravABPDevice.h"
#include "dravabp/common/ExportGuard.h"
#include "dravabp/device/CDravABPDevice.h"
#include "dravabp/device/PageDecoder.h"
#include "dravabp/device/ResultDiagnostics.h"

using namespace drav;

namespace drav {
namespace {

const int kStreamFrameSize = FrameHeaderSize + kPageSize;  // 266
const int kStreamRounds = 3;
const int kPageTries = 4;

// True when results can be read: open, system information read, record in
// the recorder's list.
bool CanReadRecord(CDravABPDevice& device, int record) {
    if (!device.IsOpened() || !SystemInfoRead) return false;
    const int count = device.GetSystemInfoBlock().U16(SystemInfoBlock::RecordCount);
    return record >= 1 && record <= count;
}

// The pages of one measurement being transferred.
struct PageBuffer {
    explicit PageBuffer(int pages) : count(pages), bytes(pages * kPageSize, 0), received(pages, false) {}
    uint8_t* Page(int i) { return bytes.data() + i * kPageSize; }

    int count;
    std::vector<uint8_t> bytes;
    std::vector<bool> received;
};

// Fetches page index i with command 5, trying up to four times. Only a
// whole reply to command 5 is taken.
bool FetchPage(CDravABPDevice& device, int record, int i, PageBuffer& pages) {
    for (int attempt = 0; attempt < kPageTries; ++attempt) {
        if (!device.SendCommand(CmdGetPageData, static_cast<uint8_t>(i), static_cast<uint16_t>(record), nullptr, 0, 0))
            continue;
        const ReplyOutcome& reply = device.LastReply();
        if (!reply.complete || !reply.answersCommand) continue;
        std::memcpy(pages.Page(i), device.GetIoBuffer() + FrameHeaderSize, kPageSize);
        return true;
    }
    return false;
}

// One round of the page stream: requests every page with command 22 and
// takes 266-byte frames until a read brings anything else. Returns the
// number of frames taken.
int StreamRound(CDravABPDevice& device, int record, PageBuffer& pages) {
    device.SendCommand(CmdGetRecordData, 0, static_cast<uint16_t>(record), nullptr, 0, 1);
    uint8_t frame[kStreamFrameSize];
    int taken = 0;
    while (device.Read(frame, kStreamFrameSize) == kStreamFrameSize) {
        const int p = frame[5];
        if (frame[4] != CmdGetRecordData || frame[8] != StatusOk || p < 1 || p > pages.count) continue;
        std::memcpy(pages.Page(p - 1), frame + FrameHeaderSize, kPageSize);
        pages.received[p - 1] = true;
        ++taken;
    }
    return taken;
}

// Every link but the plain serial port: the stream, the check words, then
// single pages for what is missing or failed its check.
void TransferByStream(CDravABPDevice& device, int record, uint16_t build, PageBuffer& pages) {
    int round = 0;
    int taken = -1;
    while (taken != pages.count) {
        if (++round > kStreamRounds) {
            PrintRecordDataError(record);
            break;
        }
        taken = StreamRound(device, record, pages);
    }
    if (build > kCheckWordBuild) {
        for (int i = 0; i + 1 < pages.count; ++i)
            if (!PageCheckWordMatches(pages.Page(i))) pages.received[i] = false;
    }
    for (int i = 0; i < pages.count; ++i)
        if (!pages.received[i]) FetchPage(device, record, i, pages);
}

// The plain serial port: page by page; the first page that cannot be read
// ends the transfer.
void TransferPageByPage(CDravABPDevice& device, int record, PageBuffer& pages) {
    for (int i = 0; i < pages.count; ++i) {
        if (!FetchPage(device, record, i, pages)) {
            PrintPageReadError(record, i);
            return;
        }
    }
}

int ReadResultData(int16_t* values, int length, int record) {
    CDravABPDevice& device = TheDevice();
    if (!values || length < 1 || !CanReadRecord(device, record)) return 0;

    // The page information must come from this call's reply.
    if (!device.SendCommand(CmdGetPageInfo, 0, static_cast<uint16_t>(record), nullptr, 0, 0) ||
        !device.LastReply().stored)
        return 0;
    const SystemInfoBlock& block = device.GetSystemInfoBlock();
    PageInfo& info = device.GetPageInfo();
    std::memcpy(info.bytes + PageInfo::Slope, block.bytes + SystemInfoBlock::Slope, 4);
    std::memcpy(info.bytes + PageInfo::Offset, block.bytes + SystemInfoBlock::Offset, 4);

    // Pages of another record than the one asked for are never decoded.
    const int infoRecord = info.U16(PageInfo::RecordNumber);
    if (infoRecord != record) {
        PrintRecordIdError(infoRecord);
        return 0;
    }
    const int pageCount = info.bytes[PageInfo::PageCount];
    if (pageCount == 0) return 0;

    const uint16_t build = block.U16(SystemInfoBlock::FirmwareBuild);
    PageBuffer pages(pageCount);
    if (device.GetTransportType() == TransportSerial) TransferPageByPage(device, record, pages);
    else TransferByStream(device, record, build, pages);

    PageLayout layout;
    layout.build = build;
    layout.sampleCount = info.U16(PageInfo::SampleCount);
    layout.skipCount = info.U16(PageInfo::SkipCount);
    layout.slope = GetF32(info.bytes + PageInfo::Slope);
    layout.offset = GetF32(info.bytes + PageInfo::Offset);
    return DecodePages(pages.bytes.data(), pageCount, layout, values, length);
}

}  // namespace
}  // namespace drav

extern "C" {

DRAVABP_API int DRAVABP_CALL DravABP_GetResultInfo(ResultRecord* result, int record) {
    return GuardExport(0, [result, record] {
        CDravABPDevice& device = TheDevice();
        if (!result || !CanReadRecord(device, record)) return 0;
        if (!device.SendCommand(CmdGetStoredResult, 0, static_cast<uint16_t>(record), nullptr, 0, 0) ||
            !device.LastReply().stored)
            return 0;
        std::memcpy(result, device.GetResultRecord().bytes, sizeof(ResultRecord));
        return 1;
    });
}

DRAVABP_API int DRAVABP_CALL DravABP_GetResultData(int16_t* values, int length, int record) {
    return GuardExport(0, [values, length, record] { return ReadResultData(values, length, record); });
}

}  // extern "C"
