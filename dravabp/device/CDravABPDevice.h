// The one recorder object: connection, raw I/O, the frame engine and the
// blocks last read from the recorder.
#ifndef DRAVABP_DEVICE_CDRAVABPDEVICE_H
#define DRAVABP_DEVICE_CDRAVABPDEVICE_H

#include <cstdint>

#include "dravabp/device/FrameProtocol.h"
#include "dravabp/device/RecorderBlocks.h"
#include "dravabp/transport/CComConnectDriver.h"
#include "dravabp/transport/CDravHIDDevice.h"

namespace drav {

// What the last exchange of SendCommand brought back.
struct ReplyOutcome {
    bool headerFound = false;   // a frame start and a valid header arrived
    bool complete = false;      // the whole frame arrived and fits the I/O buffer
    bool answersCommand = false;  // the reply's command is the one sent
    bool stored = false;        // its block went into the cache in this exchange
    uint8_t status = 0;         // reply status (20 after a result checksum mismatch)
    int received = 0;           // bytes of the frame received
};

class CDravABPDevice {
public:
    static constexpr int IoBufferSize = 512;
    static constexpr int DefaultReplyTimeoutMs = 1500;

    CDravABPDevice();
    virtual ~CDravABPDevice();
    CDravABPDevice(const CDravABPDevice&) = delete;
    CDravABPDevice& operator=(const CDravABPDevice&) = delete;

    // Closes what is open, then opens port/type; 1 opened, 0 failed.
    int Open(int port, int type);
    // Sends the link-off command where needed, closes the transport and
    // zeroes the cached system information.
    void Close();
    // Raw transport calls on the current transport.
    int Read(uint8_t* buffer, int count);
    void Write(const uint8_t* data, int count);

    int IsOpened() const { return m_opened; }
    int GetTransportType() const { return m_transportType; }

    drav::SystemInfoBlock& GetSystemInfoBlock() { return m_systemInfo; }
    drav::PageInfo& GetPageInfo() { return m_pageInfo; }
    drav::ResultBlock& GetResultRecord() { return m_result; }
    drav::OemInfoBlock& GetOemInfo() { return m_oemInfo; }
    // The 6 clock bytes of the last reply to command 26.
    const uint8_t* GetDeviceClock() const { return m_deviceClock; }
    // The I/O buffer; after a reply it holds that reply frame from byte 0.
    uint8_t* GetIoBuffer() { return m_ioBuffer; }
    const drav::FrameHeader& GetReplyHeader() const { return m_replyHeader; }

    // Sends one command and, unless noWait is set (commands other than 2 and
    // 10), waits for and checks its reply. 1 success, 0 failure. For the
    // commands whose reply carries a block (1, 3, 4, 5, 12, 18, 26, 29) a 1
    // means the whole reply answered this command and its block was stored
    // (for 5: the whole page is in the I/O buffer).
    int SendCommand(uint8_t command, uint8_t param1, uint16_t param2, const uint8_t* payload,
                    int payloadLength, int noWait);
    // Details of the last exchange, reset by every SendCommand.
    const ReplyOutcome& LastReply() const { return m_lastReply; }

    // Month or day 0 in a result's time: both become 1.
    static void FixResultDate(drav::ResultBlock& result);

private:
    int SendFrame(uint8_t command, uint8_t param1, uint16_t param2, const uint8_t* payload,
                  int payloadLength, int noWait, bool linkRetry);
    int ReceiveReply(uint8_t command, uint8_t param1, uint16_t param2, const uint8_t* payload,
                     int payloadLength, bool linkRetry);
    void StoreReply(uint8_t command, int frameBytes, uint8_t payloadSum);
    void DiscardInput();

    uint8_t m_ioBuffer[IoBufferSize];
    drav::FrameHeader m_sendHeader;
    drav::FrameHeader m_replyHeader;
    drav::SystemInfoBlock m_systemInfo;
    drav::PageInfo m_pageInfo;
    drav::ResultBlock m_result;
    uint8_t m_deviceClock[6];
    drav::OemInfoBlock m_oemInfo;
    CDravHIDDevice m_hid;
    CComConnectDriver m_serial;
    int m_transportType;
    int m_opened;
    int m_replyTimeoutMs;
    ReplyOutcome m_lastReply;
};

// The library's one recorder object.
CDravABPDevice& TheDevice();

// Set by a successful read of the system information; cleared by opening and
// closing. Results and initialisation need it.
extern int SystemInfoRead;

}  // namespace drav

#endif
