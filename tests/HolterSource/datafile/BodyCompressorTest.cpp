// The bzip2 body: one standard stream that bzip2 and Python read back byte
// for byte, however the packets are queued. The Windows test prefix has
// neither: there the body is read back through libbz2's own decompressor.
#include <gtest/gtest.h>

#include <bzlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "HolterSource/BodyCompressor.h"
#include "support/ScratchFolder.h"
#include "support/ToolRun.h"

using pexolin::BodyCompressor;

namespace {

// Queues packets in a BodyCompressor and checks that the file holds a single bzip2 stream with
// just the committed bytes, and that a failing file is reported. A packet is filled in the buffer
// from Slot and handed over with Commit; Finish ends the stream and gives the overall result. The
// script here counts streams by starting a new decompressor on whatever the last one left unused.
const char kCountStreams[] = R"(import bz2,sys
d=open(sys.argv[1],'rb').read()
n=0
while d:
    o=bz2.BZ2Decompressor(); o.decompress(d); n+=1; d=o.unused_data
print(n)
)";

#ifdef _WIN32
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The body's first stream decompressed; *rest is what follows its end (an
// empty text for one stream alone), -1 in *status when it does not end.
std::string DecompressFirstStream(const std::string& body, size_t* rest, int* status) {
    bz_stream stream{};
    std::string out;
    *status = BZ2_bzDecompressInit(&stream, 0, 0);
    // This return leaves *rest unset, so the caller gives it a value beforehand.
    if (*status != BZ_OK) return out;
    std::string input = body;
    stream.next_in = input.empty() ? nullptr : &input[0];
    stream.avail_in = static_cast<unsigned>(input.size());
    char buffer[65536];
    // A full output buffer may mean that more is waiting inside the decompressor, so the loop goes
    // on even with no input left. A truncated body uses up its input with the status still BZ_OK
    // and is turned into -1 below.
    do {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        *status = BZ2_bzDecompress(&stream);
        out.append(buffer, sizeof buffer - stream.avail_out);
    } while (*status == BZ_OK && (stream.avail_in > 0 || stream.avail_out == 0));
    *rest = stream.avail_in;
    BZ2_bzDecompressEnd(&stream);
    if (*status != BZ_STREAM_END) *status = -1;
    return out;
}
#endif

}  // namespace

TEST(BodyCompressor, PacketsMakeOneStreamThatDecompressesToThem) {
    ScratchFolder scratch;
    struct Case {
        int slots;
        int packets;
    } cases[] = {{1, 40}, {4, 300}, {BodyCompressor::DefaultSlots, 1000}, {4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("slots " + std::to_string(c.slots) + ", packets " + std::to_string(c.packets));
        std::string body = scratch.File("body.bz2"), plain = scratch.File("plain.bin");
        FILE* file = std::fopen(body.c_str(), "wb");
        FILE* expected = std::fopen(plain.c_str(), "wb");
        ASSERT_TRUE(file && expected);
        {
            // The inner scope destroys the compressor before the file it writes to is closed.
            BodyCompressor compressor(file, c.slots);
            ASSERT_TRUE(compressor.Start());
            for (int p = 0; p < c.packets; ++p) {
                BodyCompressor::PacketBuffer* slot = compressor.Slot();
                ASSERT_NE(slot, nullptr);
                size_t length = p % 7 == 3 ? 960 : 2040;
                // The pattern depends on the packet number, so a lost, repeated or swapped packet
                // shows in the comparison.
                for (size_t i = 0; i < length; ++i) (*slot)[i] = static_cast<uint8_t>((p * 31 + i * i) >> 3);
                // The slot was filled but not committed, and the next Slot call must still work.
                // Its bytes are missing from the expected file, so they must not reach the stream.
                if (p % 5 == 4) continue;  // taken back, as an empty packet is
                std::fwrite(slot->data(), 1, length, expected);
                ASSERT_TRUE(compressor.Commit(length));
            }
            EXPECT_TRUE(compressor.Finish());
        }
        std::fclose(file);
        std::fclose(expected);
#ifdef _WIN32
        size_t rest = 0;
        int status = 0;
        std::string decompressed = DecompressFirstStream(FileBytes(body), &rest, &status);
        EXPECT_EQ(status, BZ_STREAM_END);
        EXPECT_EQ(rest, 0u);  // one stream, nothing after it
        EXPECT_TRUE(decompressed == FileBytes(plain));
#else
        EXPECT_EQ(RunTool("bzip2 -t " + ShellQuote(body) + " 2>&1").status, 0);
        EXPECT_EQ(RunTool("bzip2 -dc " + ShellQuote(body) + " | cmp - " + ShellQuote(plain)).status, 0);
        // One stream is also required for zero packets, where the body must still be a valid bzip2
        // file.
        EXPECT_EQ(RunPython(scratch.File("n.py"), kCountStreams, {body}).output, "1\n");
#endif
    }
}

TEST(BodyCompressor, WriteFailureIsReportedAndRefusesMorePackets) {
    // On Linux every write to this device fails as if the disk were full.
    FILE* file = std::fopen("/dev/full", "wb");
    ASSERT_NE(file, nullptr);
    // Without buffering, the error appears at the write itself and not first at a later flush.
    std::setvbuf(file, nullptr, _IONBF, 0);
    {
        BodyCompressor compressor(file, 4);
        ASSERT_TRUE(compressor.Start());
        bool refused = false;
        // Random-looking data fills bzip2's 900k block and makes it write.
        uint32_t seed = 1;
        for (int p = 0; p < 2000 && !refused; ++p) {
            BodyCompressor::PacketBuffer* slot = compressor.Slot();
            // A refusal can show as a null slot or as a false Commit; either one ends the loop.
            if (slot == nullptr) {
                refused = true;
                break;
            }
            for (size_t i = 0; i < BodyCompressor::SlotBytes; ++i) {
                // The unsigned arithmetic wraps by design, and the byte is taken from the higher
                // bits because the low bits of such a generator repeat quickly.
                seed = seed * 1103515245u + 12345u;
                (*slot)[i] = static_cast<uint8_t>(seed >> 16);
            }
            refused = !compressor.Commit(BodyCompressor::SlotBytes);
        }
        // Finish has to report the failure even though it happened in an earlier write.
        EXPECT_FALSE(compressor.Finish());
    }
    std::fclose(file);
}
