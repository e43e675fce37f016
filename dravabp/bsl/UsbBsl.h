// The MSP430 USB bootloader's command protocol over HID reports: id 0x3F,
// a length byte, then the command (its code, a 3-byte address, data) or
// the reply (0x3B and a status byte, or 0x3A and data).
#ifndef DRAVABP_BSL_USBBSL_H
#define DRAVABP_BSL_USBBSL_H

#include <cstdint>
#include <memory>
#include <vector>

#include "DravBsl.h"

namespace drav {
namespace platform {
class HidPort;
}

namespace bsl {

enum BslCommand : uint8_t {
    CmdRxDataBlock = 0x10,
    CmdRxPassword = 0x11,
    CmdEraseSegment = 0x12,
    CmdToggleInfo = 0x13,
    CmdMassErase = 0x15,
    CmdCrcCheck = 0x16,
    CmdLoadPc = 0x17,
    CmdTxDataBlock = 0x18,
    CmdTxBslVersion = 0x19,
    CmdTxBufferSize = 0x1A,
    CmdRxDataBlockFast = 0x1B,
};

const uint8_t kReportId = 0x3F;
const int kReportSize = 64;
const int kMaxCore = 62;          // command or reply bytes in one report
const uint8_t kReplyMessage = 0x3B;
const uint8_t kReplyData = 0x3A;
const int kPasswordBytes = 32;
const int kReplyWaitMs = 1000;

// One open bootloader and its last reply.
class UsbBsl {
public:
    UsbBsl();
    ~UsbBsl();

    // Opens the index-th device with the ids; false when there is none.
    bool Open(uint16_t vendorId, uint16_t productId, int index);
    void Close();
    bool IsOpen() const { return m_port != nullptr; }
    void SetVerbose(bool verbose) { m_verbose = verbose; }

    // Sends one command without waiting: 0, BSL_NOT_OPEN or
    // BSL_TRANSPORT_FAILED.
    unsigned char Send(const std::vector<uint8_t>& core);
    // Sends a command and takes its status reply (0x3B): the status, or a
    // BSL_ code when none came or the reply was of another kind.
    unsigned char Exchange(const std::vector<uint8_t>& core);
    // Sends a command and collects dataBytes of 0x3A replies (they may span
    // several reports) into data. 0, the status of a 0x3B reply (BSL_BAD_REPLY
    // when it says 0) or a BSL_ code.
    unsigned char ExchangeData(const std::vector<uint8_t>& core, size_t dataBytes, std::vector<uint8_t>* data);

    // The last reply: response byte first.
    const std::vector<uint8_t>& LastReply() const { return m_reply; }

private:
    // One reply report's core bytes; 0, BSL_NO_REPLY or BSL_TRANSPORT_FAILED.
    unsigned char ReceiveReport(std::vector<uint8_t>* core);
    void DiscardInput();
    void Trace(const char* direction, const uint8_t* bytes, size_t size) const;

    std::unique_ptr<platform::HidPort> m_port;
    uint16_t m_inputLength = kReportSize;
    uint16_t m_outputLength = kReportSize;
    bool m_verbose = false;
    std::vector<uint8_t> m_reply;
};

// The command bytes: code and the three address bytes, low byte first.
std::vector<uint8_t> AddressedCommand(uint8_t command, uint32_t address);

// The reply's status from 0x3B core bytes, or BSL_BAD_REPLY.
unsigned char StatusOfReply(const std::vector<uint8_t>& core);

}  // namespace bsl
}  // namespace drav

#endif
