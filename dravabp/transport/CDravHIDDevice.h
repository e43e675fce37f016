// USB HID transport of the blood-pressure recorder: the frame protocol's
// byte stream carried in 64-byte reports (id 0x3F, payload length, up to 62
// payload bytes), each transfer waiting at most 100 ms.
#ifndef DRAVABP_TRANSPORT_CDRAVHIDDEVICE_H
#define DRAVABP_TRANSPORT_CDRAVHIDDEVICE_H

#include <cstdint>
#include <memory>

namespace drav {
namespace platform {
class HidPort;
}

class CDravHIDDevice {
public:
    static constexpr uint16_t RecorderVendorId = 0x2047;
    static constexpr uint16_t RecorderProductId = 0x0301;
    static constexpr uint8_t ReportId = 0x3F;
    static constexpr int ReportSize = 64;
    static constexpr int MaxPayload = 62;
    static constexpr int TransferWaitMs = 100;

    CDravHIDDevice();
    virtual ~CDravHIDDevice();
    CDravHIDDevice(const CDravHIDDevice&) = delete;
    CDravHIDDevice& operator=(const CDravHIDDevice&) = delete;

    // Reads up to count bytes of the recorder's byte stream: report after
    // report until count bytes are collected or a report does not come
    // within 100 ms. Payload bytes beyond count are kept for the next Read.
    // The bytes read; 0 when not open.
    virtual int Read(uint8_t* buffer, int count);
    // Writes the bytes in reports of up to 62 payload bytes; count, or -1
    // when not open or a report was not taken (the rest is not sent).
    virtual int Write(const uint8_t* data, int count);

    // Opens the first HID recorder (vendor 0x2047, product 0x0301). False
    // when one is already open, none is present, or its reports are longer
    // than 64 bytes or too short to carry a payload byte.
    bool Open();
    // Closes the device when one is open.
    void Close();
    bool IsOpen() const;
    // Drops kept payload bytes and the reports the device has queued.
    void DiscardInput();

    uint16_t VendorId() const { return m_vendorId; }
    uint16_t ProductId() const { return m_productId; }
    // Report lengths in bytes (report id included) of the device last
    // opened; 0 before the first open.
    uint16_t InputReportLength() const { return m_inputReportLength; }
    uint16_t OutputReportLength() const { return m_outputReportLength; }

private:
    void PrepareBuffers();
    int TakeKept(uint8_t* buffer, int count);

    std::unique_ptr<drav::platform::HidPort> m_port;
    uint16_t m_vendorId;
    uint16_t m_productId;
    uint16_t m_inputReportLength;
    uint16_t m_outputReportLength;
    bool m_buffersReady;
    uint8_t m_inputReport[ReportSize];
    uint8_t m_outputReport[ReportSize];
    // Payload bytes of the last report that a Read did not take.
    uint8_t m_kept[MaxPayload];
    int m_keptStart;
    int m_keptEnd;
};

}  // namespace drav

#endif
