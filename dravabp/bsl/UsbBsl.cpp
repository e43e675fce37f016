// Commands and replies of the USB bootloader through the HID seam.
#include "dravabp/bsl/UsbBsl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dravabp/platform/HidPort.h"

namespace drav {
namespace bsl {

namespace {
// Report id and length byte ahead of the core bytes.
const int kReportHeader = 2;
// Stale reports DiscardInput drops at most.
const int kMaxDiscarded = 64;
}  // namespace

// The constructor and destructor are defined here because the header only forward-declares
// HidPort, and unique_ptr needs the complete type to delete it.
UsbBsl::UsbBsl() = default;
UsbBsl::~UsbBsl() = default;

// The old port is closed first, so a failed open leaves the object closed. Lengths are stored only
// once checked, so later code can rely on both being 3 to 64.
bool UsbBsl::Open(uint16_t vendorId, uint16_t productId, int index) {
    Close();
    uint16_t in = 0, out = 0;
    std::unique_ptr<platform::HidPort> port = platform::FindHidDeviceAt(vendorId, productId, index, &in, &out);
    if (!port) return false;
    // The reports must fit the 64-byte buffers and carry a core byte.
    if (in > kReportSize || out > kReportSize || in <= kReportHeader || out <= kReportHeader) return false;
    m_inputLength = in;
    m_outputLength = out;
    m_port = std::move(port);
    m_reply.clear();
    return true;
}

void UsbBsl::Close() { m_port.reset(); }

void UsbBsl::Trace(const char* direction, const uint8_t* bytes, size_t size) const {
    if (!m_verbose) return;
    std::printf("%s", direction);
    for (size_t i = 0; i < size; ++i) std::printf(" %02X", bytes[i]);
    std::printf("\n");
    std::fflush(stdout);
}

unsigned char UsbBsl::Send(const std::vector<uint8_t>& core) {
    if (!m_port) return BSL_NOT_OPEN;
    // Core bytes that fit one report: 62 for a 64-byte output report, 30 for a 32-byte one.
    const size_t room = static_cast<size_t>(std::min(kMaxCore, m_outputLength - kReportHeader));
    if (core.empty() || core.size() > room) return BSL_BAD_ARGUMENT;
    uint8_t report[kReportSize] = {};
    report[0] = kReportId;
    report[1] = static_cast<uint8_t>(core.size());
    std::memcpy(report + kReportHeader, core.data(), core.size());
    Trace("->", core.data(), core.size());
    // The full report length is written however short the core is, with zeros behind it. A partial
    // write counts as a failure.
    const bool taken = m_port->WriteReport(report, m_outputLength, kReplyWaitMs) == m_outputLength;
    return static_cast<unsigned char>(taken ? 0 : static_cast<int>(BSL_TRANSPORT_FAILED));
}

// Reads with a zero wait until nothing is pending or a read fails. It uses m_port unchecked, so
// callers test it first.
void UsbBsl::DiscardInput() {
    uint8_t report[kReportSize];
    for (int i = 0; i < kMaxDiscarded; ++i)
        if (m_port->ReadReport(report, m_inputLength, 0) <= 0) break;
}

// Reports with another id or no core bytes are skipped, and the wait starts afresh for each read.
// On success core holds at least one byte, so callers may look at its first byte.
unsigned char UsbBsl::ReceiveReport(std::vector<uint8_t>* core) {
    uint8_t report[kReportSize] = {};
    for (;;) {
        int got = m_port->ReadReport(report, m_inputLength, kReplyWaitMs);
        if (got < 0) return BSL_TRANSPORT_FAILED;
        if (got == 0) return BSL_NO_REPLY;
        if (got <= kReportHeader || report[0] != kReportId) continue;
        // The length byte is capped by what really arrived: a length of 10 in an 8-byte read gives
        // 6 core bytes.
        const int n = std::min<int>(std::min<int>(report[1], kMaxCore), got - kReportHeader);
        if (n <= 0) continue;  // an empty report carries no reply
        core->assign(report + kReportHeader, report + kReportHeader + n);
        Trace("<-", core->data(), core->size());
        return 0;
    }
}

unsigned char UsbBsl::Exchange(const std::vector<uint8_t>& core) {
    if (!m_port) return BSL_NOT_OPEN;
    // Must come before Send, or a late reply to an earlier command would be taken for this one's.
    DiscardInput();
    unsigned char sent = Send(core);
    if (sent != 0) return sent;
    std::vector<uint8_t> reply;
    unsigned char got = ReceiveReport(&reply);
    if (got != 0) return got;
    // Kept even when the status reports an error; a failed send or receive leaves the previous
    // reply in place.
    m_reply = reply;
    return StatusOfReply(reply);
}

unsigned char UsbBsl::ExchangeData(const std::vector<uint8_t>& core, size_t dataBytes, std::vector<uint8_t>* data) {
    data->clear();
    if (!m_port) return BSL_NOT_OPEN;
    DiscardInput();
    unsigned char sent = Send(core);
    if (sent != 0) return sent;
    std::vector<uint8_t> reply;
    // With dataBytes 0 the loop is skipped and no reply is awaited.
    while (data->size() < dataBytes) {
        unsigned char got = ReceiveReport(&reply);
        if (got != 0) return got;
        // A status reply ends the collection early; data keeps the bytes gathered so far.
        if (reply[0] == kReplyMessage) {
            m_reply = reply;
            unsigned char status = StatusOfReply(reply);
            return status == 0 ? static_cast<unsigned char>(BSL_BAD_REPLY) : status;
        }
        // A data reply without data bytes is refused, so each pass adds at least one byte and the
        // loop ends.
        if (reply[0] != kReplyData || reply.size() < 2) return BSL_BAD_REPLY;
        // Surplus bytes are dropped: for 100 bytes, two full reports give 61 and then 39.
        const size_t take = std::min(reply.size() - 1, dataBytes - data->size());
        data->insert(data->end(), reply.begin() + 1, reply.begin() + 1 + static_cast<long>(take));
    }
    // LastReply shows one joined reply, the response byte and then all data, however many reports
    // it took.
    m_reply.assign(1, kReplyData);
    m_reply.insert(m_reply.end(), data->begin(), data->end());
    return 0;
}

// Address 0x12345 gives 45 23 01 after the code; bits above the 24th are dropped.
std::vector<uint8_t> AddressedCommand(uint8_t command, uint32_t address) {
    return {command, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
            static_cast<uint8_t>(address >> 16)};
}

unsigned char StatusOfReply(const std::vector<uint8_t>& core) {
    if (core.size() < 2 || core[0] != kReplyMessage) return BSL_BAD_REPLY;
    return core[1];
}

}  // namespace bsl
}  // namespace drav
