// The bzip2 body: byte for byte the stream bzip2 -9 makes of the same
// payload, however many workers compress its blocks and however the packets
// are cut: bodies of no block, one block and many, input that ends just
// before, on and after a block's edge, runs of one byte across an edge,
// runs that the first stage codes longer than they are, and incompressible
// data. The streams are compared with the library's own one-pass stream
// and, where the bzip2 program is at hand (not in the Windows test prefix),
// with its output by cmp; the digest taken while writing with the stream's.
#include <gtest/gtest.h>

#include <bzlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "HolterSource/BodyCompressor.h"
#include "HolterSource/MD5.h"
#include "support/ScratchFolder.h"
#include "support/ToolRun.h"

using pexolin::BodyCompressor;
using pexolin::bzip2::kBlockRunBytes;

namespace {

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The library's stream of the bytes in one pass, fed as the bzip2 program
// feeds it: all of the input running, then the end. (Handed the input and
// the end at once, the library would put a last byte that fills a block
// into that block.)
std::string OnePassStream(const std::string& bytes) {
    bz_stream stream{};
    std::string out(bytes.size() + bytes.size() / 100 + 600, '\0');
    std::string in = bytes;
    EXPECT_EQ(BZ2_bzCompressInit(&stream, 9, 0, 30), BZ_OK);
    stream.next_in = in.empty() ? nullptr : &in[0];
    stream.avail_in = static_cast<unsigned>(in.size());
    stream.next_out = &out[0];
    stream.avail_out = static_cast<unsigned>(out.size());
    int status = BZ_RUN_OK;
    while (status == BZ_RUN_OK && stream.avail_in > 0) status = BZ2_bzCompress(&stream, BZ_RUN);
    while (status == BZ_RUN_OK || status == BZ_FINISH_OK) status = BZ2_bzCompress(&stream, BZ_FINISH);
    EXPECT_EQ(status, BZ_STREAM_END);
    out.resize(out.size() - stream.avail_out);
    BZ2_bzCompressEnd(&stream);
    return out;
}

// Pseudo-random bytes, each unlike the one before it when `distinct`, so
// that every byte is one byte of the first stage's block.
std::string Noise(size_t count, uint32_t seed, bool distinct) {
    std::string bytes(count, '\0');
    int previous = -1;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        int b = static_cast<int>(seed >> 16) & 0xFF;
        if (distinct && b == previous) b ^= 1;
        bytes[i] = static_cast<char>(b);
        previous = b;
    }
    return bytes;
}

// Stream-like payload: 12-byte records of slowly changing 12-bit values
// with a little noise.
std::string Records(size_t count) {
    std::string bytes(count, '\0');
    uint32_t seed = 11;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const size_t record = i / 12;
        bytes[i] = static_cast<char>((record * (i % 12 + 1) / 7 + (seed >> 29) + (i % 3 == 2 ? 0x80 : 0)) & 0xFF);
    }
    return bytes;
}

// The MD5 of the bytes, as text of 32 hex digits.
std::string Md5Text(const uint8_t* digest) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; digest && i < pexolin::MD5::DigestSize; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

std::string Md5Text(const std::string& bytes) {
    pexolin::MD5 md5;
    md5.update(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    md5.finalize();
    return Md5Text(md5.raw_digest().get());
}

// Writes the payload through a compressor with the given workers, in
// packets of varying lengths, some buffers taken and not committed; false
// when the compressor refused any of it. digest receives the stream's MD5
// as the compressor took it.
bool Compress(const std::string& payload, const std::string& path, int workers, std::string& digest) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok;
    {
        BodyCompressor compressor(file, workers);
        ok = compressor.Start();
        static const size_t kLengths[] = {2040, 960, 1, 2048, 17, 2043};
        for (size_t at = 0, p = 0; ok && at < payload.size(); ++p) {
            BodyCompressor::PacketBuffer* slot = compressor.Slot();
            if (slot == nullptr) {
                ok = false;
                break;
            }
            if (p % 5 == 4) {
                // Taken back, as an empty packet is: the buffer comes again.
                std::memset(slot->data(), 0xFF, slot->size());
                continue;
            }
            const size_t length = std::min(kLengths[p % 6], payload.size() - at);
            std::memcpy(slot->data(), payload.data() + at, length);
            at += length;
            ok = compressor.Commit(length);
        }
        ok = compressor.Finish() && ok;
        digest = Md5Text(compressor.StreamDigest().get());
    }
    return std::fclose(file) == 0 && ok;
}

}  // namespace

TEST(BodyCompressor, StreamIsTheOneBzip2MakesOfThePayload) {
    ScratchFolder scratch;
    struct Body {
        const char* name;
        std::string payload;
    };
    std::string runAcross = Noise(880000, 7, true) + std::string(2000000, '\0') + Noise(100000, 8, false);
    std::string fours;
    for (int i = 0; fours.size() < 1300000; ++i) fours += std::string(4, static_cast<char>(i % 200)) + "xy";
    const Body bodies[] = {
        {"no payload: no block", std::string()},
        {"one byte", std::string("a")},
        {"one block of records", Records(300000)},
        {"many blocks of records", Records(2500000)},
        {"one byte short of a block's edge", Noise(kBlockRunBytes - 1, 1, true)},
        {"full on the last byte, closed by the end", Noise(kBlockRunBytes, 2, true)},
        {"full on the last byte, which starts a block of its own", Noise(kBlockRunBytes + 1, 3, true)},
        {"two blocks and a byte", Noise(2 * kBlockRunBytes + 1, 4, true)},
        {"a run of one byte across a block's edge", runAcross},
        {"runs of four, coded longer than they are", fours},
        {"incompressible", Noise(2500000, 5, false)},
    };
    for (const Body& body : bodies) {
        const std::string expected = OnePassStream(body.payload);
#ifndef _WIN32
        const std::string plain = scratch.Write("plain.bin", body.payload);
        const std::string oracle = scratch.File("oracle.bz2");
        ASSERT_EQ(RunTool("bzip2 -9 -c " + ShellQuote(plain) + " > " + ShellQuote(oracle)).status, 0);
#endif
        for (int workers : {1, 3, BodyCompressor::DefaultWorkers()}) {
            SCOPED_TRACE(std::string(body.name) + ", " + std::to_string(workers) + " workers");
            const std::string path = scratch.File("body.bz2");
            std::string digest;
            ASSERT_TRUE(Compress(body.payload, path, workers, digest));
            EXPECT_TRUE(FileBytes(path) == expected);
            // The digest taken while writing is the stamp of the stream.
            EXPECT_EQ(digest, Md5Text(expected));
#ifndef _WIN32
            EXPECT_EQ(RunTool("cmp " + ShellQuote(oracle) + " " + ShellQuote(path) + " 2>&1").status, 0);
#endif
        }
    }
}

TEST(BodyCompressor, WriteFailureIsReportedAndRefusesMorePackets) {
    // Unbuffered, the file fails the first block; with a buffer it takes
    // its first megabyte and fails some blocks into the stream.
    struct Case {
        int workers;
        size_t buffer;  // 0: unbuffered
    } cases[] = {{1, 0}, {4, 0}, {1, 1 << 20}, {4, 1 << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.workers) + " workers, buffer " + std::to_string(c.buffer));
        const int workers = c.workers;
        FILE* file = std::fopen("/dev/full", "wb");
        ASSERT_NE(file, nullptr);
        if (c.buffer == 0)
            std::setvbuf(file, nullptr, _IONBF, 0);
        else
            std::setvbuf(file, nullptr, _IOFBF, c.buffer);
        // More blocks than may be in flight: the packets are refused.
        const std::string payload = Noise(6144 * BodyCompressor::SlotBytes, 9, false);
        {
            BodyCompressor compressor(file, workers);
            ASSERT_TRUE(compressor.Start());
            bool refused = false;
            for (size_t at = 0; at < payload.size() && !refused; at += BodyCompressor::SlotBytes) {
                BodyCompressor::PacketBuffer* slot = compressor.Slot();
                if (slot == nullptr) {
                    refused = true;
                    break;
                }
                std::memcpy(slot->data(), payload.data() + at, BodyCompressor::SlotBytes);
                refused = !compressor.Commit(BodyCompressor::SlotBytes);
            }
            EXPECT_TRUE(refused);
            EXPECT_FALSE(compressor.Finish());
            EXPECT_EQ(compressor.Slot(), nullptr);
            EXPECT_EQ(compressor.StreamDigest(), nullptr);
        }
        std::fclose(file);
    }
}
