// The frame engine of the recorder object: building and writing a request,
// collecting and checking its reply, storing the reply's block.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "dravabp/device/CDravABPDevice.h"
#include "dravabp/device/Diagnostic.h"
#include "dravabp/platform/Clock.h"
#include "dravabp/platform/LocalTime.h"

namespace drav {

namespace {

const int kPollPauseMs = 50;
const int kSystemInfoFrame = FrameHeaderSize + SystemInfoBlock::Size;  // 138
const int kPageFrame = FrameHeaderSize + PageInfo::Size;                // 266
const int kResultFrame = FrameHeaderSize + ResultBlock::Size;           // 30
const int kClockFrame = FrameHeaderSize + 6;                            // 16
const int kOemFrame = FrameHeaderSize + OemInfoBlock::Size;             // 42

// Commands whose reply carries a block: they succeed only when that block
// arrived whole for the command sent.
bool CarriesBlock(uint8_t command) {
    switch (command) {
    case CmdGetSystemInfo:
    case CmdGetPageInfo:
    case CmdGetResult:
    case CmdGetPageData:
    case CmdReadFlash:
    case CmdGetStoredResult:
    case CmdGetDeviceTime:
    case CmdGetOemInfo:
        return true;
    default:
        return false;
    }
}

// First position p < count - 1 holding the frame start 0x04 0xFF; -1 when none.
int FindFrameStart(const uint8_t* buffer, int count) {
    for (int p = 0; p + 1 < count; ++p)
        if (buffer[p] == FrameStart1 && buffer[p + 1] == FrameStart2) return p;
    return -1;
}

// The "unknown reply data" line with the bytes received.
void PrintUnknownReply(const uint8_t* buffer, int count) {
    std::string line = "\xE6\x9C\xAA\xE7\x9F\xA5\xE8\xBF\x94\xE5\x9B\x9E\xE6\x95\xB0\xE6\x8D\xAE: ";
    char hex[8];
    for (int i = 0; i < count; ++i) {
        std::snprintf(hex, sizeof hex, "%.2X ", buffer[i]);
        line += hex;
    }
    line += "\n";
    PrintDiagnostic(line);
}

// The host's local time as the recorder's six time bytes.
void LocalTimeBytes(uint8_t out[6]) {
    std::tm tm{};
    if (!platform::ToLocalTime(platform::CurrentClock().WallSeconds(), tm)) std::memset(&tm, 0, sizeof tm);
    out[0] = static_cast<uint8_t>((tm.tm_year + 1900) % 100);
    out[1] = static_cast<uint8_t>(tm.tm_mon + 1);
    out[2] = static_cast<uint8_t>(tm.tm_mday);
    out[3] = static_cast<uint8_t>(tm.tm_hour);
    out[4] = static_cast<uint8_t>(tm.tm_min);
    out[5] = static_cast<uint8_t>(tm.tm_sec);
}

}  // namespace

int CDravABPDevice::SendCommand(uint8_t command, uint8_t param1, uint16_t param2,
                                const uint8_t* payload, int payloadLength, int noWait) {
    return SendFrame(command, param1, param2, payload, payloadLength, noWait, true);
}

// Builds the request in the I/O buffer, drops stale input, writes the
// request and, unless told not to wait, receives the reply.
int CDravABPDevice::SendFrame(uint8_t command, uint8_t param1, uint16_t param2,
                              const uint8_t* payload, int payloadLength, int noWait,
                              bool linkRetry) {
    m_lastReply = ReplyOutcome();
    m_sendHeader.length = FrameLengthBase;
    m_sendHeader.command = command;
    m_sendHeader.param1 = param1;
    m_sendHeader.param2 = param2;
    m_sendHeader.status = 0;
    m_sendHeader.checksum = 0;

    const uint8_t* body = payload;
    int bodyLength = payload ? payloadLength : 0;
    bool write = true;
    if (command == CmdSetSystemInfo) {
        // Only a whole block is sent; the reply is awaited either way.
        write = payload != nullptr && payloadLength == SystemInfoBlock::Size;
        noWait = 0;
    } else if (command == CmdSyncTime) {
        // The time is built in the cached block's initialisation-time bytes.
        body = m_systemInfo.bytes + SystemInfoBlock::InitTime;
        bodyLength = 6;
        LocalTimeBytes(m_systemInfo.bytes + SystemInfoBlock::InitTime);
        noWait = 0;
    }
    if (bodyLength < 0) bodyLength = 0;
    if (write && bodyLength > IoBufferSize - FrameHeaderSize) return 0;  // cannot be framed

    DiscardInput();
    if (write) {
        m_sendHeader.length = static_cast<uint16_t>(FrameLengthBase + bodyLength);
        m_sendHeader.checksum = Sum8(body, bodyLength);
        m_sendHeader.Encode(m_ioBuffer);
        if (bodyLength > 0) std::memmove(m_ioBuffer + FrameHeaderSize, body, bodyLength);
        Write(m_ioBuffer, FrameHeaderSize + bodyLength);
    }
    if (noWait) return 1;
    return ReceiveReply(command, param1, param2, payload, payloadLength, linkRetry);
}

// Polls the transport until the whole reply frame is in the I/O buffer or
// the reply time-out has passed in pauses (one after each read that ended
// short of its count), then checks and stores it.
int CDravABPDevice::ReceiveReply(uint8_t command, uint8_t param1, uint16_t param2,
                                 const uint8_t* payload, int payloadLength, bool linkRetry) {
    int received = 0;
    int waited = 0;
    bool startFound = false;
    bool headerFound = false;
    int frameSize = 0;

    for (;;) {
        // Only what the frame still needs is asked for: a header's worth until
        // the header is in, then exactly the bytes still missing. A read that
        // brings all it asked for ends at once instead of at the interval
        // time-out, and no pause follows it.
        int want = headerFound ? frameSize - received : startFound ? FrameHeaderSize - received : FrameHeaderSize;
        int room = IoBufferSize - received;
        if (want > room) want = room;
        int n = want > 0 ? Read(m_ioBuffer + received, want) : 0;
        if (n < 0) n = 0;
        if (n > want) n = want;
        received += n;
        bool readWhole = n > 0 && n == want;

        if (!headerFound && received > 0) {
            if (!startFound) {
                int p = FindFrameStart(m_ioBuffer, received);
                if (p >= 0) {
                    startFound = true;
                    if (p > 0) std::memmove(m_ioBuffer, m_ioBuffer + p, received - p);
                    received -= p;
                } else if (received == IoBufferSize) {
                    // A buffer full of noise: keep only a possible first start byte.
                    bool keep = m_ioBuffer[received - 1] == FrameStart1;
                    m_ioBuffer[0] = FrameStart1;
                    received = keep ? 1 : 0;
                    readWhole = false;  // a buffer of noise costs a pause, as a wait does
                }
            }
            if (startFound && received >= FrameHeaderSize) {
                m_replyHeader = FrameHeader::Decode(m_ioBuffer);
                if (m_replyHeader.status >= StatusLimit || m_replyHeader.command >= CommandLimit) {
                    PrintUnknownReply(m_ioBuffer, received);
                    return 0;
                }
                headerFound = true;
                frameSize = m_replyHeader.FrameSize();
                if (m_replyHeader.length < FrameLengthBase || frameSize > IoBufferSize) {
                    // A frame that cannot hold its header or does not fit the buffer.
                    m_lastReply.headerFound = true;
                    m_lastReply.status = m_replyHeader.status;
                    m_lastReply.received = received;
                    return 0;
                }
            }
        }
        if (headerFound && received >= frameSize) break;
        if (readWhole) continue;

        platform::SleepMs(kPollPauseMs);
        waited += kPollPauseMs;
        if (waited > m_replyTimeoutMs) break;
    }

    if (!headerFound) {
        if (!startFound && received >= FrameHeaderSize) PrintUnknownReply(m_ioBuffer, received);
        return 0;
    }

    const bool complete = received >= frameSize;
    const int frameBytes = complete ? frameSize : received;
    uint8_t payloadSum = 0;
    if (m_replyHeader.length > FrameLengthBase)
        payloadSum = Sum8(m_ioBuffer + FrameHeaderSize, frameBytes - FrameHeaderSize);

    m_lastReply.headerFound = true;
    m_lastReply.complete = complete;
    m_lastReply.answersCommand = m_replyHeader.command == command;
    m_lastReply.received = frameBytes;
    if (m_lastReply.answersCommand && m_replyHeader.status == StatusOk)
        StoreReply(command, frameBytes, payloadSum);
    m_lastReply.status = m_replyHeader.status;

    if (m_replyHeader.status == StatusOk) {
        if (!complete) return 0;
        if (!CarriesBlock(command)) return 1;
        if (!m_lastReply.answersCommand) return 0;
        if (command == CmdGetPageData) return frameBytes >= kPageFrame ? 1 : 0;
        return m_lastReply.stored ? 1 : 0;
    }

    // The link is off: switch it on and repeat the command, once.
    uint8_t linkOn = CmdNone;
    if (m_transportType == TransportInfrared && m_replyHeader.status == StatusInfraredOff)
        linkOn = CmdInfraredOn;
    else if (m_transportType == TransportBluetooth && m_replyHeader.status == StatusBluetoothOff)
        linkOn = CmdBluetoothOn;
    if (!linkRetry || linkOn == CmdNone) return 0;
    if (!SendFrame(linkOn, 0, 0, nullptr, 0, 0, false)) return 0;
    return SendFrame(command, param1, param2, payload, payloadLength, 0, false);
}

// Puts the payload of a status-0 reply to the command sent into its cache.
void CDravABPDevice::StoreReply(uint8_t command, int frameBytes, uint8_t payloadSum) {
    const uint8_t* body = m_ioBuffer + FrameHeaderSize;
    switch (command) {
    case CmdGetSystemInfo:
        if (m_replyHeader.param2 == SystemInfoBlock::Size && frameBytes >= kSystemInfoFrame) {
            std::memcpy(m_systemInfo.bytes, body, SystemInfoBlock::Size);
            m_lastReply.stored = true;
        }
        break;
    case CmdGetPageInfo:
    case CmdReadFlash:
        if (m_replyHeader.param2 == PageInfo::Size && frameBytes >= kPageFrame) {
            std::memcpy(m_pageInfo.bytes, body, PageInfo::Size);
            m_lastReply.stored = true;
        }
        break;
    case CmdGetResult:
    case CmdGetStoredResult:
        if (m_replyHeader.param1 == ResultBlock::Size && frameBytes >= kResultFrame) {
            std::memcpy(m_result.bytes, body, ResultBlock::Size);
            FixResultDate(m_result);
            m_pageInfo.SetU16(PageInfo::RecordNumber, m_replyHeader.param2);
            std::memcpy(m_pageInfo.bytes + PageInfo::Time, m_result.bytes + ResultBlock::Time, 6);
            m_pageInfo.bytes[PageInfo::ResultCode] =
                static_cast<uint8_t>(m_result.bytes[ResultBlock::Code] & 0x7F);
            std::memcpy(m_pageInfo.bytes + PageInfo::SBP, m_result.bytes + ResultBlock::SBP, 8);
            m_lastReply.stored = true;
            if (payloadSum != m_replyHeader.checksum) m_replyHeader.status = StatusChecksumError;
        }
        break;
    case CmdGetDeviceTime:
        if (m_replyHeader.param2 == 6 && frameBytes == kClockFrame) {
            std::memcpy(m_deviceClock, body, 6);
            m_lastReply.stored = true;
        }
        break;
    case CmdGetOemInfo:
        if (m_replyHeader.param2 == OemInfoBlock::Size && frameBytes == kOemFrame) {
            std::memcpy(m_oemInfo.bytes, body, OemInfoBlock::Size);
            m_lastReply.stored = true;
        }
        break;
    default:
        break;
    }
}

void CDravABPDevice::FixResultDate(ResultBlock& result) {
    if (result.bytes[ResultBlock::Month] == 0 || result.bytes[ResultBlock::Day] == 0) {
        result.bytes[ResultBlock::Month] = 1;
        result.bytes[ResultBlock::Day] = 1;
    }
}

}  // namespace drav
