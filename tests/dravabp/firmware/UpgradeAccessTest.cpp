// The switch into the bootloader: the access code's test (one frame sent
// only for the right code), and SHA-256 itself.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "DravABPDevice.h"
#include "FirmwareSamples.h"
#include "dravabp/common/Sha256.h"

namespace {

// Checks SHA-256 against known digests, then the access code gate that sends a recorder into its
// bootloader. The digest test compares lower-case hex text, which this helper makes from the high
// and then the low half of each byte. The gate tests open the simulated recorder on port 9, offer
// a code, and judge the outcome by the return value, the upgrade frames the recorder counted and
// whether the device is still open.
std::string Hex(const drav::Sha256Digest& d) {
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : d) {
        s += kHex[b >> 4];
        s += kHex[b & 15];
    }
    return s;
}

TEST(Sha256Test, PublishedVectors) {
    struct Case {
        std::string message;
        const char* digest;
    };
    // The lengths exercise the padding: 56 bytes plus the 9 that padding needs make 65, which
    // spills into a second 64-byte block, and 1000 bytes take 16 blocks.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.size());
        EXPECT_EQ(c.digest, Hex(drav::Sha256(reinterpret_cast<const uint8_t*>(c.message.data()), c.message.size())));
    }
}

using UpgradeAccessTest = SerialRecorderFixture<9>;

TEST_F(UpgradeAccessTest, OnlyTheBuildsCodeSendsTheRecorderIntoItsBootloader) {
    const std::string code = DRAV_TEST_ACCESS_CODE;
    ASSERT_EQ(36u, code.size());
    std::string upper = code;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string changed = code;
    // Picks a digit that is sure to differ from the one in place, whatever the build's code is.
    changed[5] = changed[5] == '0' ? '1' : '0';
    std::string nonAscii = code;
    nonAscii[0] = '\xC3';
    struct Case {
        const char* name;
        const char* text;
        int expected;
    };
    // Named strings, because the cases keep only the c_str() pointers and the text must live as
    // long as they do.
    const std::string shorter = code.substr(0, 35), longer = code + "0", spaced = code + " ";
    const Case cases[] = {
        {"exact", code.c_str(), 1},
        {"upper case", upper.c_str(), 1},
        {"one character changed", changed.c_str(), 0},
        {"35 characters", shorter.c_str(), 0},
        {"37 characters", longer.c_str(), 0},
        {"null", nullptr, 0},
        {"empty", "", 0},
        {"trailing space", spaced.c_str(), 0},
        {"non-ASCII byte", nonAscii.c_str(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened anew for each case, since an accepted code closes the device.
        ASSERT_EQ(1, DravABP_OpenDevice(9, TransportVirtualCom));
        SystemInfo info;
        ASSERT_EQ(1, DravABP_GetSystemInfo(&info));
        const int before = recorder.CountOf(drav::CmdFirmwareUpgrade);
        EXPECT_EQ(c.expected, DravABP_ReadyToUpgrade(c.text));
        // The expected result doubles as the number of frames: 1 more for an accepted code, none
        // for a refused one.
        EXPECT_EQ(before + c.expected, recorder.CountOf(drav::CmdFirmwareUpgrade));
        // Accepted: the recorder was closed; refused: it stays open.
        EXPECT_EQ(c.expected ? 0 : 1, DravABP_IsDeviceOpened());
        DravABP_CloseDevice();
    }
}

TEST_F(UpgradeAccessTest, NoRecorderOrNoReplyIsRefused) {
    EXPECT_EQ(0, DravABP_ReadyToUpgrade(DRAV_TEST_ACCESS_CODE));
    ASSERT_EQ(1, DravABP_OpenDevice(9, TransportVirtualCom));
    // The right code now reaches an open recorder that does not answer, which must fail without
    // closing the device.
    recorder.AddFault(drav::CmdFirmwareUpgrade, abpsim::FaultKind::Silence);
    EXPECT_EQ(0, DravABP_ReadyToUpgrade(DRAV_TEST_ACCESS_CODE));
    EXPECT_EQ(1, DravABP_IsDeviceOpened());
}

}  // namespace
