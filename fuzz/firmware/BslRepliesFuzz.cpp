// The bootloader library's commands on arbitrary input reports: each report
// is one length byte (how many bytes of the input it takes) and its bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "DravBsl.h"
#include "dravabp/platform/HidPort.h"

namespace {

class FuzzPort : public drav::platform::HidPort {
public:
    FuzzPort(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    int ReadReport(uint8_t* buffer, int size, int) override {
        if (m_pos >= m_size) return 0;
        // A length of 0 gives an empty report, the same result as when the input has run out.
        const size_t want = m_data[m_pos++];
        if (want == 0xFF) return -1;  // the device fails
        // The smallest of the three bounds wins: a length of 200 with 10 bytes left and a 64-byte
        // buffer copies 10. m_pos therefore never passes m_size, and the subtraction cannot wrap.
        const size_t n = std::min({want, m_size - m_pos, static_cast<size_t>(size)});
        std::memcpy(buffer, m_data + m_pos, n);
        m_pos += n;
        return static_cast<int>(n);
    }
    int WriteReport(const uint8_t*, int size, int) override { return size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each port the finder hands out starts again at the first byte of the input.
    drav::platform::SetHidDeviceFinder([data, size](uint16_t, uint16_t, uint16_t* in, uint16_t* out) {
        if (in) *in = 64;
        if (out) *out = 64;
        return std::unique_ptr<drav::platform::HidPort>(new FuzzPort(data, size));
    });
    std::string device = "PID=0x200,VID=0x2047,DEVICEINDEX=0";
    // The commands share one port, so the reports one of them consumes decide what the next one
    // reads. Their results are ignored.
    if (BSL_initialize_BSL(reinterpret_cast<unsigned char*>(&device[0])) == 0) {
        BSL_RX_Password(BSL_getDefaultPass());
        BSL_TX_BSL_Version_String();
        BSL_CRC_Check(0x4400, 256);
        BSL_get_RX_Buffer();
        BSL_TX_BufferSize();
        BSL_eraseCheck(0x4400, 512);
        BSL_eraseSegment(0xFFFF);
        BSL_get_RX_Buffer();
    }
    BSL_close_BSL();
    // The finder holds a pointer to this run's input, which is not valid after the return, so it
    // is removed here.
    drav::platform::SetHidDeviceFinder(nullptr);
    return 0;
}
