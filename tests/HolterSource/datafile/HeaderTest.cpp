// The data-file header of both formats and the MD5 stamp, read back with
// Python's struct and md5sum.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "HolterSource/DataFile.h"
#include "support/ScratchFolder.h"
#include "support/ToolRun.h"

using namespace pexolin;

namespace {

// Prints the named header fields of the file, one "name=value" per line.
const char kReadRawHeader[] = R"(import struct,sys
d=open(sys.argv[1],'rb').read()
ch,rate,size,code=struct.unpack_from('<4H',d,0)
samples,a,b,flags,bt,lt,nt,c=struct.unpack_from('<3I4BI',d,1860)
print(ch,rate,size,hex(code),samples,a,b,hex(flags),bt,lt,nt,c,list(d[1880:1884]),d[8:1860].count(0))
print(d[1884:1900].hex())
)";

// One 32-bit count per channel starts at 664, so the fields behind it move with the channel
// number: for 3 channels they start at 676, and the last four bytes run from 696 to 700.
const char kReadCodedHeader[] = R"(import struct,sys
d=open(sys.argv[1],'rb').read()
ch,rate,size,code=struct.unpack_from('<4H',d,0)
counts=struct.unpack_from('<%dI'%ch,d,664)
o=664+4*ch
samples,a,b,flags,bt,lt,nt,c=struct.unpack_from('<3I4BI',d,o)
print(ch,rate,size,hex(code),list(counts),samples,a,b,hex(flags),bt,lt,nt,c,list(d[o+20:o+24]),len(d))
)";

std::string Body() {
    std::string body;
    // The cast keeps the low byte. As 13 is odd, 256 neighbouring bytes all differ, so a digest
    // begun at the wrong offset comes out different.
    for (int i = 0; i < 3000; ++i) body += static_cast<char>(i * 13 + 5);
    return body;
}

// A new file with a zeroed header of the given size followed by the body.
FILE* NewFile(const std::string& path, int headerSize, const std::string& body) {
    // "w+b" empties the file left by the case before and also allows reading, which the stamp
    // needs: WriteHeader gets only this handle and must digest the body through it.
    FILE* file = std::fopen(path.c_str(), "w+b");
    if (file == nullptr) return nullptr;
    // The skipped bytes read as zero once a body follows them. With an empty body nothing is
    // written, and the file stays at length zero until WriteHeader fills it.
    std::fseek(file, headerSize, SEEK_SET);
    std::fwrite(body.data(), 1, body.size(), file);
    return file;
}

ProcessState StateFor(int channels, int rate, int32_t code) {
    ProcessState state;
    state.channelCount = channels;
    state.sampleRate = rate;
    state.formatCode = code;
    for (FilterSlot& slot : state.filters) slot = FilterSlot{1, 3, 0};
    return state;
}

}  // namespace

TEST(DataFileHeader, RawHeaderFieldsAndStamp) {
    struct Case {
        const char* name;
        int channels;
        int rate;
        uint8_t pace;
        bool convert;
        bool limb;
        // The printed line without the digest. The flags byte has 0x10 in each case, pace in its
        // low bits, 4 for limb and 8 for convert: pace 2 with limb gives 0x16. The closing 1852
        // means that bytes 8 to 1859 are all zero.
        const char* expected;
    } cases[] = {
        {"8 channels, pace off", 8, 500, 0, false, false, "8 500 1900 0x567f 43200000 0 0 0x10 1 3 0 0 [1, 7, 10, 0] 1852"},
        {"3 channels, pace high, limb leads", 3, 250, 2, false, true, "3 250 1900 0x567f 43200000 0 0 0x16 1 3 0 0 [0, 1, 2, 0] 1852"},
        {"conversion asked for on 8", 8, 500, 1, true, false, "8 500 1900 0x567f 43200000 0 0 0x19 1 3 0 0 [1, 7, 10, 0] 1852"},
    };
    ScratchFolder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = scratch.File("raw.kmx");
        FILE* file = NewFile(path, datafile::RawHeaderSize, Body());
        ASSERT_NE(file, nullptr);
        ProcessState state = StateFor(c.channels, c.rate, DataFormatRaw);
        EXPECT_TRUE(WriteHeader(state, file, 0, 0, 0, 43200000, datafile::RawHeaderSize, c.pace, c.convert, c.limb));
        // Closing flushes the buffer; Python and tail open the file by its name and would
        // otherwise miss the last writes.
        std::fclose(file);
        ToolResult fields = RunPython(scratch.File("h.py"), kReadRawHeader, {path});
        ASSERT_EQ(fields.status, 0) << fields.output;
        // tail counts from 1, so +1901 starts at offset 1900, right behind the raw header. cut
        // keeps the 32 digits and the newline, just as Python prints the stamp.
        ToolResult body = RunTool("tail -c +1901 " + ShellQuote(path) + " | md5sum | cut -c1-32");
        EXPECT_EQ(fields.output, std::string(c.expected) + "\n" + body.output);
    }
}

TEST(DataFileHeader, CodedHeaderOfThreeChannelsIs700Bytes) {
    ScratchFolder scratch;
    std::string path = scratch.File("coded.kmx");
    FILE* file = NewFile(path, datafile::CodedHeaderSize(3), "");
    ASSERT_NE(file, nullptr);
    ProcessState state = StateFor(3, 250, DataFormatCoded);
    state.codedBytes[0] = 111;
    state.codedBytes[1] = 222;
    state.codedBytes[2] = 333;
    // The numbers 4, 5, 6 and 1000 all differ, so two swapped fields would show in the printed
    // line.
    EXPECT_TRUE(WriteHeader(state, file, 4, 5, 6, 1000, datafile::CodedHeaderSize(3), 1, true, true));
    std::fclose(file);
    ToolResult fields = RunPython(scratch.File("h.py"), kReadCodedHeader, {path});
    EXPECT_EQ(fields.output, "3 250 700 0x6790 [111, 222, 333] 1000 4 5 0x1d 1 3 0 6 [0, 1, 2, 0] 700\n");
}

TEST(DataFileHeader, StampIsRefusedWithoutFile) {
    EXPECT_FALSE(WriteMd5Stamp(nullptr, datafile::RawHeaderSize));
    EXPECT_FALSE(WriteHeader(ProcessState(), nullptr, 0, 0, 0, 0, datafile::RawHeaderSize, 0, false, false));
}
