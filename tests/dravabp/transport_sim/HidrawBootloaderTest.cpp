// The library's bootloader functions through the unmodified hidapi code on
// the simulated bootloader behind umockdev's hidraw emulation: presence,
// both bootloaders, a block written and checked by its CRC.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>

#include "DravABPDevice.h"
#include "DravBsl.h"
#include "abpsim-hid/HidrawServer.h"
#include "bslsim/Bootloader.h"
#include "dravabp/common/Crc16.h"
#include "dravabp/firmware/FirmwareDownload.h"

namespace {

// Runs one firmware session from start to end in a single test. A first connection unlocks the
// device, loads a RAM image and jumps to it. After the simulated device has been opened again, a
// second connection erases a segment, writes a block, compares its CRC and sends the reset text.
// Both connections act on the same bootloader object, so each step relies on the one before it.
unsigned char* Text(std::string& s) { return reinterpret_cast<unsigned char*>(&s[0]); }

TEST(HidrawBootloaderTest, SessionThroughHidapi) {
    bslsim::Bootloader bootloader;
    abpsim::HidrawServer server;
    // The callback holds a reference to bootloader, which is therefore declared before the server
    // and outlives it.
    server.AddDevice([&bootloader](const abpsim::Bytes& payload) {
        return bootloader.Feed(payload.data(), payload.size());
    }, 0x2047, 0x0200);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;

    EXPECT_EQ(1, DravABP_IsDeviceReady());
    EXPECT_EQ(1, BSL_NumOfUSBDevices(0x2047, 0x0200));
    std::string device = drav::kBslDeviceString;
    BSL_setFamily(3);
    BSL_setCom(2);
    ASSERT_EQ(0, BSL_initialize_BSL(Text(device)));
    EXPECT_STREQ("ERROR", reinterpret_cast<char*>(BSL_TX_BSL_Version_String()));  // not the ROM's
    ASSERT_EQ(0, BSL_RX_Password(BSL_getDefaultPass()));
    std::string image = bslsim::SyntheticRamBslImage();
    ASSERT_EQ(0u, BSL_RX_TXT(&image[0], 1));
    ASSERT_EQ(0, BSL_LoadPC(0x2504));
    BSL_close_BSL();
    {
        // The device comes back as the RAM bootloader.
        std::lock_guard<std::mutex> lock(server.Lock());
        // The server's callback feeds the same object, so direct access to it happens under the
        // server's lock.
        ASSERT_TRUE(bootloader.Open());
    }
    ASSERT_EQ(0, BSL_initialize_BSL(Text(device)));
    ASSERT_EQ(0, BSL_RX_Password(BSL_getDefaultPass()));
    EXPECT_STREQ("Vendor:[00],CI:[07],API:[07],PI:[37]", reinterpret_cast<char*>(BSL_TX_BSL_Version_String()));
    EXPECT_EQ(0, BSL_eraseSegment(0x9000));
    DataBlock block;
    std::memset(&block, 0, sizeof block);
    block.startAddr = 0x9000;
    block.numberOfBytes = 256;
    // Counting down from 255 to 0 gives each byte of the block a different value.
    for (int i = 0; i < 256; ++i) block.data[i] = static_cast<uint8_t>(255 - i);
    EXPECT_EQ(0, BSL_RX_DataBlock_Fast(block));
    ASSERT_EQ(0, BSL_CRC_Check(0x9000, 256));
    dataBuffer reply = BSL_get_RX_Buffer();
    // The CRC follows the first reply byte, low byte first: 0x34, 0x12 reads as 0x1234.
    EXPECT_EQ(drav::Crc16::Of(block.data, 256), reply.data[1] | reply.data[2] << 8);
    std::string reset = drav::kResetText;
    EXPECT_EQ(0u, BSL_RX_TXT(&reset[0], 1));
    BSL_close_BSL();
    server.Stop();
    std::lock_guard<std::mutex> lock(server.Lock());
    EXPECT_EQ(bslsim::BslMode::Application, bootloader.Mode());
}

}  // namespace
