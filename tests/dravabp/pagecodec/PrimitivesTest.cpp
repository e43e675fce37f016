// The codec's primitives against published answers (FIPS-197, SP 800-38A,
// FIPS 180-2, RFC 1321), and the key material built from them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dravabp/pagecodec/PageCodec.h"
#include "dravabp/platform/Crypto.h"

namespace {

// Decodes through ParseHexKey, so the vectors of the tests below rest on it; HexKeyTest checks
// that function on its own. The buffer holds half the number of digits, rounded down, and the
// returned count must equal it. An odd text therefore fails: "abc" gets one byte of room and an
// answer of -1. The check is an EXPECT, because a function returning a value cannot use ASSERT, so
// the calling test runs on after a failure.
std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> bytes(text.size() / 2);
    EXPECT_EQ(drav::pagecodec::ParseHexKey(text.c_str(), bytes.data(), bytes.size()), static_cast<int>(bytes.size()));
    return bytes;
}

// High nibble first and in lower case, 0x7A giving "7a". Expected digests in this file must be
// lower case too, since they are compared as text.
std::string ToHex(const uint8_t* data, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

class PrimitivesTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests use crypto without
    // checking it again.
    void SetUp() override { ASSERT_NE(crypto, nullptr); }
    std::unique_ptr<drav::platform::Crypto> crypto = drav::platform::OpenCrypto();
};

const char kAes256Key[] = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const char kCbcIv[] = "000102030405060708090a0b0c0d0e0f";
const char kCbcPlain[] =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const char kCbcCipher[] =
    "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
    "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b";

TEST_F(PrimitivesTest, Aes256BlockMatchesFips197AppendixC3) {
    std::vector<uint8_t> key = Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    std::vector<uint8_t> block = Hex("00112233445566778899aabbccddeeff");
    // Input and output are the same buffer, so this also holds the call to working in place.
    ASSERT_TRUE(crypto->Aes256EcbEncrypt(key.data(), block.data(), block.data(), block.size()));
    EXPECT_EQ(ToHex(block.data(), block.size()), "8ea2b7ca516745bfeafc49904b496089");
}

TEST_F(PrimitivesTest, CbcAes256MatchesSp80038aF25AndF26) {
    std::vector<uint8_t> key = Hex(kAes256Key), iv = Hex(kCbcIv);
    std::vector<uint8_t> data = Hex(kCbcPlain);
    ASSERT_TRUE(crypto->Aes256Cbc(true, key.data(), iv.data(), data.data(), data.data(), data.size()));
    EXPECT_EQ(ToHex(data.data(), data.size()), kCbcCipher);
    // Takes the ciphertext the first call left in data and turns it back with the same iv buffer.
    // Had encrypting changed iv, the first 16 bytes would come back wrong.
    ASSERT_TRUE(crypto->Aes256Cbc(false, key.data(), iv.data(), data.data(), data.data(), data.size()));
    EXPECT_EQ(ToHex(data.data(), data.size()), kCbcPlain);
}

TEST_F(PrimitivesTest, CbcRefusesPartialBlocks) {
    std::vector<uint8_t> key = Hex(kAes256Key), iv = Hex(kCbcIv);
    // One whole block of 16 bytes and 4 bytes over.
    uint8_t data[20] = {};
    EXPECT_FALSE(crypto->Aes256Cbc(true, key.data(), iv.data(), data, data, sizeof data));
}

TEST_F(PrimitivesTest, Sha256OfAbc) {
    uint8_t digest[32];
    ASSERT_TRUE(crypto->Sha256(reinterpret_cast<const uint8_t*>("abc"), 3, digest));
    EXPECT_EQ(ToHex(digest, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(PrimitivesTest, Md5MatchesRfc1321Suite) {
    const struct {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t digest[16];
        // The length goes in separately, so the empty text is hashed as 0 bytes. The texts of 62
        // and 80 bytes each need a second 64-byte block once MD5 has added its own padding.
        ASSERT_TRUE(crypto->Md5(reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text), digest));
        EXPECT_EQ(ToHex(digest, 16), c.digest);
    }
}

const char kPadding[] = "28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a";

TEST(PadPasswordTest, FillsWithThePaddingStringAndCutsAt32Bytes) {
    const std::string password33 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456";  // 33 bytes
    // Each expected text is 64 digits for 32 bytes. Length 1 keeps 'A' (41) and takes the first 62
    // digits, 31 bytes, of the padding; length 31 leaves room for its first byte only, 28. A
    // negative length counts as an empty password.
    const struct {
        const char* name;
        int length;
        std::string expected;
    } cases[] = {
        {"length -1", -1, kPadding},
        {"length 0", 0, kPadding},
        {"length 1", 1, "41" + std::string(kPadding).substr(0, 62)},
        {"length 31", 31, ToHex(reinterpret_cast<const uint8_t*>(password33.data()), 31) + "28"},
        {"length 32", 32, ToHex(reinterpret_cast<const uint8_t*>(password33.data()), 32)},
        {"length 33", 33, ToHex(reinterpret_cast<const uint8_t*>(password33.data()), 32)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t out[32];
        drav::pagecodec::PadPassword(reinterpret_cast<const uint8_t*>(password33.data()), c.length, out);
        EXPECT_EQ(ToHex(out, 32), c.expected);
    }
}

TEST(PadPasswordTest, KeepsNulBytes) {
    // The array has no terminator and ends in a zero byte, so only the length of 4 can say where
    // the password stops. Its 8 digits and 56 of padding make up the 64.
    const uint8_t password[] = {'a', 0, 'b', 0};
    uint8_t out[32];
    drav::pagecodec::PadPassword(password, 4, out);
    EXPECT_EQ(ToHex(out, 32), "61006200" + std::string(kPadding).substr(0, 56));
}

TEST_F(PrimitivesTest, PasswordsAgreeingInTheirFirst32BytesGiveOneKey) {
    const std::string a = std::string(32, 'k') + "tail one";
    const std::string b = std::string(32, 'k') + "another tail";
    uint8_t keyA[32], keyB[32], keyShort[32];
    ASSERT_TRUE(drav::pagecodec::DerivePageCodecKey(*crypto, reinterpret_cast<const uint8_t*>(a.data()),
                                              static_cast<int>(a.size()), keyA));
    ASSERT_TRUE(drav::pagecodec::DerivePageCodecKey(*crypto, reinterpret_cast<const uint8_t*>(b.data()),
                                              static_cast<int>(b.size()), keyB));
    // With 31 bytes the last place is filled by the padding's 28 instead of 'k' (6b), so the
    // padded passwords differ in one byte and the keys must differ.
    ASSERT_TRUE(drav::pagecodec::DerivePageCodecKey(*crypto, reinterpret_cast<const uint8_t*>(a.data()), 31, keyShort));
    EXPECT_EQ(ToHex(keyA, 32), ToHex(keyB, 32));
    EXPECT_NE(ToHex(keyA, 32), ToHex(keyShort, 32));
}

TEST_F(PrimitivesTest, EqualPagesEncryptDifferentlyAndComeBack) {
    uint8_t key[32];
    ASSERT_TRUE(drav::pagecodec::DerivePageCodecKey(*crypto, reinterpret_cast<const uint8_t*>("pw"), 2, key));
    std::vector<uint8_t> plain(4096, 0x5A), page2(4096), page3(4096);
    // The two calls differ only in page number and output, so the number alone must make the
    // results differ.
    ASSERT_TRUE(drav::pagecodec::CryptPage(*crypto, 2, true, key, plain.data(), plain.size(), page2.data()));
    ASSERT_TRUE(drav::pagecodec::CryptPage(*crypto, 3, true, key, plain.data(), plain.size(), page3.data()));
    EXPECT_NE(page2, page3);
    // Decrypts in place with the number the page was encrypted under. This overwrites page2, so
    // the comparison with page3 has to come first.
    ASSERT_TRUE(drav::pagecodec::CryptPage(*crypto, 2, false, key, page2.data(), page2.size(), page2.data()));
    EXPECT_EQ(page2, plain);
}

TEST_F(PrimitivesTest, LeadingBlocksOfAPageDecryptAlone) {
    uint8_t key[32];
    ASSERT_TRUE(drav::pagecodec::DerivePageCodecKey(*crypto, reinterpret_cast<const uint8_t*>("pw"), 2, key));
    std::vector<uint8_t> plain(1024), encrypted(1024);
    // The pattern repeats after 256 bytes, so 16 neighbouring blocks all differ and a block
    // decrypted from the wrong place shows up.
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(drav::pagecodec::CryptPage(*crypto, 1, true, key, plain.data(), plain.size(), encrypted.data()));
    for (size_t first : {size_t(0), size_t(1), size_t(6)}) {
        SCOPED_TRACE(first);
        uint8_t out[32];
        // Decrypting from the middle needs the encrypted block just before it. For first = 6 the
        // chain is bytes 80 to 95 and the data starts at 96; block 0 has no predecessor and passes
        // null.
        const uint8_t* chain = first ? &encrypted[(first - 1) * 16] : nullptr;
        ASSERT_TRUE(drav::pagecodec::DecryptPageBlocks(*crypto, 1, key, first, chain, &encrypted[first * 16], 32, out));
        EXPECT_EQ(0, std::memcmp(out, &plain[first * 16], 32));
    }
}

TEST(HexKeyTest, TakesTwoDigitsAByteAndRefusesAnythingElse) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"00ff7A", 3}, {"", -1}, {"a", -1}, {"abc", -1}, {"0g", -1}, {"zz", -1}, {"12 34", -1}, {"0x12", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Eight bytes are room enough for each text here, so a -1 comes from the text itself.
        // "0x12" has an even length and fails on the x.
        uint8_t out[8] = {};
        EXPECT_EQ(drav::pagecodec::ParseHexKey(c.text, out, sizeof out), c.expected);
    }
    uint8_t out[3];
    ASSERT_EQ(drav::pagecodec::ParseHexKey("00ff7A", out, sizeof out), 3);
    EXPECT_EQ(ToHex(out, 3), "00ff7a");
    EXPECT_EQ(drav::pagecodec::ParseHexKey("00ff7A11", out, sizeof out), -1);  // does not fit
}

TEST(ScratchCipherTest, AnyRangeComesBackAtItsOffset) {
    std::unique_ptr<drav::pagecodec::ScratchCipher> cipher = drav::pagecodec::ScratchCipher::Create();
    ASSERT_NE(cipher, nullptr);
    std::vector<uint8_t> plain(10000);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> whole = plain;
    // Apply takes no direction: the same call at the same offset encrypts and, further down,
    // decrypts.
    ASSERT_TRUE(cipher->Apply(0, whole.data(), whole.size()));
    EXPECT_NE(whole, plain);
    // A piece encrypted alone at an odd offset matches the same bytes of the whole.
    std::vector<uint8_t> piece(plain.begin() + 1017, plain.begin() + 6021);
    // Neither 1017 nor the end at 6021 is a multiple of 16, so the piece starts and stops inside a
    // 16-byte unit.
    ASSERT_TRUE(cipher->Apply(1017, piece.data(), piece.size()));
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), whole.begin() + 1017));
    // Restores the whole although another range was applied in between, so a result may depend on
    // the offset but not on earlier calls.
    ASSERT_TRUE(cipher->Apply(0, whole.data(), whole.size()));
    EXPECT_EQ(whole, plain);
}

}  // namespace
