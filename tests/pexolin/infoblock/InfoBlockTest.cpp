// XXTEA against published vectors and an independent Python reference, and
// the information block's layout after a decrypt.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pexolin/InfoBlock.h"

namespace {

// Checks the XXTEA cipher and the information block's layout. Test data travels as hex text:
// FromHex and Words turn it into the 32-bit words the cipher works on in place, and Bytes and
// ToHex turn the result back for comparison. Encrypt chains these steps, while PythonReference
// gets the same answer from a separate script. The last test builds an encrypted block from known
// fields, decrypts it and checks the bytes by offset.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    // The bound i + 1 drops an odd last digit instead of reading half a byte: "abc" gives the one
    // byte 0xab.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string ToHex(const std::vector<uint8_t>& bytes) {
    std::string out;
    // Two hex digits and the terminator.
    char buffer[3];
    for (uint8_t b : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02x", b);
        out += buffer;
    }
    return out;
}

// Reads words lowest byte first: 01 02 03 04 becomes 0x04030201. The top byte is cast to unsigned
// before its shift, as a value of 0x80 or more would not fit a signed int. Up to three bytes past
// the last whole word are dropped.
std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> words(bytes.size() / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = bytes[4 * i] | (bytes[4 * i + 1] << 8) | (bytes[4 * i + 2] << 16) |
                   (static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
    return words;
}

// The inverse of Words for whole words: the lowest byte goes out first, whatever the machine's own
// byte order.
std::vector<uint8_t> Bytes(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return out;
}

// The cipher overwrites v, so the words that held the plain text are returned as cipher text. The
// key must be 32 hex digits, which give the four words XXTEA uses.
std::string Encrypt(const std::string& keyHex, const std::string& plainHex) {
    std::vector<uint32_t> key = Words(FromHex(keyHex));
    std::vector<uint32_t> v = Words(FromHex(plainHex));
    pexolin::XxteaEncrypt(v.data(), v.size(), key.data());
    return ToHex(Bytes(v));
}

// The script is found under DRAV_SOURCE_DIR, or under the working directory when that is not set.
// The hex arguments need no shell quoting.
std::string PythonReference(const std::string& keyHex, const std::string& dataHex, bool decrypt) {
    const char* source = std::getenv("DRAV_SOURCE_DIR");
    std::string command = "python3 " + std::string(source ? source : ".") +
                          "/tests/pexolin/infoblock/xxtea_reference.py " + keyHex + " " + dataHex +
                          (decrypt ? " decrypt" : "");
    FILE* pipe = popen(command.c_str(), "r");
    // An empty result makes the caller's comparison fail, since the expected hex is not empty.
    if (pipe == nullptr) return std::string();
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

TEST(Xxtea, PublishedVectors) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"00000000000000000000000000000000", "0000000000000000", "ab043705808c5d57"},
        {"0102040810204080fffefcf8f0e0c080", "0000000000000000", "d1e78be2c746728a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Encrypt(c.key, c.plain), c.cipher);
        // The cipher text is decrypted from the table, not from the result above, so each
        // direction is checked by itself.
        std::vector<uint32_t> key = Words(FromHex(c.key));
        std::vector<uint32_t> v = Words(FromHex(c.cipher));
        pexolin::XxteaDecrypt(v.data(), v.size(), key.data());
        EXPECT_EQ(ToHex(Bytes(v)), c.plain);
    }
}

TEST(Xxtea, BlockOf164WordsMatchesTheReferenceBothWays) {
#ifdef _WIN32
    GTEST_SKIP() << "the Python reference runs in the Linux build; PublishedVectors holds here";
#endif
    // With a fixed seed the generator yields the same key and block in each run, so a failure can
    // be repeated.
    std::mt19937 random(20240501);
    std::vector<uint8_t> keyBytes(16), plain(pexolin::kInfoBlockBytes);
    for (uint8_t& b : keyBytes) b = static_cast<uint8_t>(random());
    for (uint8_t& b : plain) b = static_cast<uint8_t>(random());
    std::string keyHex = ToHex(keyBytes);
    std::string cipherHex = Encrypt(keyHex, ToHex(plain));
    // Encryption is compared with the script, the script then decrypts this cipher text, and last
    // the library does. An error made alike in both library directions would pass a plain round
    // trip but not the first two checks.
    EXPECT_EQ(cipherHex, PythonReference(keyHex, ToHex(plain), false));
    EXPECT_EQ(PythonReference(keyHex, cipherHex, true), ToHex(plain));
    std::vector<uint32_t> key = Words(keyBytes);
    std::vector<uint32_t> v = Words(FromHex(cipherHex));
    pexolin::XxteaDecrypt(v.data(), v.size(), key.data());
    EXPECT_EQ(Bytes(v), plain);
}

TEST(Xxtea, FewerThanTwoWordsAndNullAreLeftAlone) {
    uint32_t key[4] = {1, 2, 3, 4};
    uint32_t one = 0x12345678;
    pexolin::XxteaEncrypt(&one, 1, key);
    EXPECT_EQ(one, 0x12345678u);
    // There is no result to compare: the calls pass if they return without touching the null
    // pointer.
    pexolin::EncryptInfoBlock(nullptr);
    pexolin::DecryptInfoBlock(nullptr);
}

TEST(InfoBlock, DecryptsToTheTabledFields) {
    pexolin::InfoBlockFields fields;
    fields.sampleRate = 500;
    fields.channels = 12;
    fields.deviceType = 0x15;
    const uint8_t start[6] = {24, 5, 1, 8, 30, 0};
    const uint8_t second[6] = {24, 5, 2, 9, 31, 1};
    std::memcpy(fields.startStamp, start, 6);
    std::memcpy(fields.secondStamp, second, 6);
    // Every patient byte becomes 0x41 and then one field is set to 1, so the checks below can see
    // where the patient part starts and how far it reaches.
    std::memset(&fields.patient, 0x41, sizeof fields.patient);
    fields.patient.detectPace = 1;
    uint8_t encrypted[pexolin::kInfoBlockBytes];
    pexolin::BuildEncryptedInfoBlock(fields, encrypted);
    uint8_t plain[pexolin::kInfoBlockBytes];
    pexolin::DecryptInfoBlockBytes(encrypted, plain);
    // Shows that the decrypted bytes differ from the encrypted ones, so a decrypt that merely
    // copied its input would fail.
    EXPECT_NE(std::memcmp(encrypted, plain, sizeof plain), 0);
    // Three little-endian 32-bit values: 500 is 0x01F4 and so starts F4 01, then 12 channels, then
    // device type 0x15.
    const uint8_t head[12] = {0xF4, 0x01, 0, 0, 12, 0, 0, 0, 0x15, 0, 0, 0};
    EXPECT_EQ(std::memcmp(plain, head, 12), 0);
    for (int i = 12; i < 16; ++i) EXPECT_EQ(plain[i], 0) << i;
    EXPECT_EQ(std::memcmp(plain + 16, start, 6), 0);
    EXPECT_EQ(std::memcmp(plain + 22, second, 6), 0);
    for (int i = 28; i < 164; ++i) EXPECT_EQ(plain[i], 0) << i;
    // The patient part starts at offset 164 with detectPace and fills the remaining 492 bytes up
    // to 656.
    EXPECT_EQ(plain[164], 1);
    for (int i = 165; i < 656; ++i) EXPECT_EQ(plain[i], 0x41) << i;
}

}  // namespace
