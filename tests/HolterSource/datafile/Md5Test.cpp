// The digest of the data-file stamp: RFC 1321's test suite, every split of
// the input, a file fed from its current position, and the notices of use
// out of order.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "HolterSource/MD5.h"
#include "support/ScratchFolder.h"
#include "support/ToolRun.h"

using pexolin::MD5;

namespace {

// Reads exactly DigestSize bytes and writes the high half of each first, so 0xd4 becomes "d4", the
// order in which md5sum and hashlib print.
std::string Hex(const uint8_t* bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < MD5::DigestSize; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// Digests the message in a single update, as the reference for the file test below. The pointer
// returned by raw_digest() lives until the end of the full expression, so Hex() reads the bytes
// before they are released.
std::string DigestOf(const std::string& message) {
    MD5 md5;
    md5.update(reinterpret_cast<const uint8_t*>(message.data()), message.size());
    md5.finalize();
    return Hex(md5.raw_digest().get());
}

}  // namespace

TEST(Md5, Rfc1321TestSuite) {
    // The last two messages are 62 and 80 bytes long: the first fits one block but its padding
    // needs a second, the other fills a block and leaves 16 bytes over.
    struct Case {
        std::string message;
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(DigestOf(c.message), c.digest);
    }
}

// Lengths around the 56- and 64-byte padding edges, fed in every split,
// against Python's hashlib.
TEST(Md5, SplitsAndPaddingEdgesAgreeWithHashlib) {
#ifdef _WIN32
    GTEST_SKIP() << "the Python reference runs in the Linux build; the Windows test prefix has no python3";
#endif
    ScratchFolder scratch;
    // Padding adds one marker byte and eight length bytes. With 55 bytes that makes exactly one
    // block of 64, with 56 it spills into a second; 119 and 120 repeat the edge one block later.
    for (size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
        std::string message;
        for (size_t i = 0; i < length; ++i) message += static_cast<char>((i * 37 + 11) & 0xFF);
        std::string path = scratch.Write("m.bin", message);
        ToolResult expected = RunPython(scratch.File("h.py"),
                                        "import hashlib,sys\nprint(hashlib.md5(open(sys.argv[1],'rb').read()).hexdigest())\n",
                                        {path});
        ASSERT_EQ(expected.status, 0) << expected.output;
        // The splits 0 and length make one of the two updates empty. For length 65, split 1 leaves
        // one byte waiting, and 63 bytes of the next update must complete that block.
        for (size_t split : {size_t(0), size_t(1), length / 2, length - 1, length}) {
            SCOPED_TRACE(std::to_string(length) + " split " + std::to_string(split));
            MD5 md5;
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(message.data());
            md5.update(bytes, split);
            md5.update(bytes + split, length - split);
            md5.finalize();
            EXPECT_EQ(Hex(md5.raw_digest().get()) + "\n", expected.output);
        }
    }
}

TEST(Md5, FileIsDigestedFromItsCurrentPositionAndStaysOpen) {
    ScratchFolder scratch;
    std::string content(5000, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
    std::string path = scratch.Write("f.bin", content);
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // Leaves 3100 of the 5000 bytes to digest. An update that rewound the file first would take in
    // all 5000 and give another digest.
    ASSERT_EQ(std::fseek(file, 1900, SEEK_SET), 0);
    MD5 md5;
    EXPECT_TRUE(md5.update(file));
    md5.finalize();
    EXPECT_EQ(Hex(md5.raw_digest().get()), DigestOf(content.substr(1900)));
    EXPECT_EQ(std::fseek(file, 0, SEEK_SET), 0);  // still open
    std::fclose(file);
    // The cast selects the overload that takes a file; a null file is answered with false.
    EXPECT_FALSE(MD5().update(static_cast<FILE*>(nullptr)));
}

TEST(Md5, UseOutOfOrderIsReportedAndChangesNothing) {
    MD5 md5;
    // Capturing starts before the first wrong call, and the whole text is compared below, so the
    // valid update and finalize in between must print nothing.
    testing::internal::CaptureStderr();
    EXPECT_EQ(md5.raw_digest(), nullptr);
    md5.update(reinterpret_cast<const uint8_t*>("abc"), 3);
    md5.finalize();
    md5.finalize();
    md5.update(reinterpret_cast<const uint8_t*>("x"), 1);
    std::string notices = testing::internal::GetCapturedStderr();
    EXPECT_EQ(notices,
              "MD5::raw_digest:  Can't get digest if you haven't finalized the digest!\n"
              "MD5::finalize:  Already finalized this digest!\n"
              "MD5::update:  Can't update a finalized digest!\n");
    // Still the digest of "abc": the early raw_digest() did not close the digest, and neither the
    // second finalize() nor the late "x" altered it.
    EXPECT_EQ(Hex(md5.raw_digest().get()), "900150983cd24fb0d6963f7d28e17f72");
}
