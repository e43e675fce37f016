// Identity text, time repair, base-36 digits and the record file's name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "RecordFixture.h"
#include "dravabp/common/DateTime.h"
#include "dravabp/recorddb/RecordFile.h"
#include "dravabp/recorddb/RecordName.h"
#include "support/TzGuard.h"

namespace {

using namespace drav;

// Checks the parts of a record file's name one by one, then the whole name as WriteRecordFile
// gives it. The identity bytes become six characters of a 64-value text code, two digits of the
// year follow, and the initialisation time ends the name as five base-36 digits. Encode takes the
// length EncodeIdText returns instead of looking for a terminator. The time part depends on the
// local zone, so the tests that build a name set TZ first.
std::string Encode(const std::string& bytes, bool lineBreaks = false) {
    // Four characters per three bytes, padding and line breaks all fit: 60 bytes need 82
    // characters and get 136.
    std::vector<char> out(bytes.size() * 2 + 16);
    int n = EncodeIdText(out.data(), reinterpret_cast<const uint8_t*>(bytes.data()), 0,
                         static_cast<int>(bytes.size()), lineBreaks);
    return std::string(out.data(), static_cast<size_t>(n));
}

TEST(RecordNameTest, EncodeIdTextUsesLettersAndDigitsOnly) {
    EXPECT_EQ("YWJJ", Encode("abc"));
    EXPECT_EQ("YQ22", Encode("a"));
    EXPECT_EQ("YWI2", Encode("ab"));
    // 62 and 63 become "0" and "1"; 26..51 repeat the letters.
    EXPECT_EQ("1110", Encode("\xFF\xFF\xFE"));
    EXPECT_EQ("AAAA", Encode(std::string(3, '\0')));
    const uint8_t bytes[] = {0, 'a', 'b', 'c'};
    char out[8];
    EXPECT_EQ(4, EncodeIdText(out, bytes, 1, 3, false));
    EXPECT_EQ("YWJJ", std::string(out, 4));
}

TEST(RecordNameTest, EncodeIdTextBreaksLinesOf76) {
    std::string input(60, 'x');  // 80 characters
    std::string text = Encode(input, true);
    ASSERT_EQ(82u, text.size());
    EXPECT_EQ("\r\n", text.substr(76, 2));
    EXPECT_EQ(Encode(input, false), text.substr(0, 76) + text.substr(78));
    // A remainder after a full line starts a new line too.
    std::string longer = Encode(std::string(58, 'x'), true);  // 76 + CRLF + 4
    EXPECT_EQ(82u, longer.size());
    EXPECT_EQ("\r\n", longer.substr(76, 2));
    EXPECT_EQ(76u, Encode(std::string(57, 'x'), true).size());
}

TEST(RecordNameTest, DeviceIdText) {
    const uint8_t identity[6] = {0x61, 0x62, 0x63, 0x64, 0x0A, 0x05};
    // Nine characters and the terminator fill the buffer exactly. The fourth byte, 0x64, gives the
    // six-bit values 25 and 0, hence "ZA"; the last two bytes show after the dash as A5.
    char text[10];
    EXPECT_STREQ("YWJJZA-A5", DeviceIdText(text, identity, 0, 6, true));
    // Six-bit values 0 and 26 give the same letter: 0x00 and 0x68 start alike.
    const uint8_t low[6] = {0x00, 0, 0, 0, 0, 0};
    const uint8_t high[6] = {0x68, 0, 0, 0, 0, 0};
    char a[10], b[10];
    DeviceIdText(a, low, 0, 6, true);
    DeviceIdText(b, high, 0, 6, true);
    EXPECT_EQ(a[0], b[0]);
}

TEST(RecordNameTest, FixDateTime) {
    struct Case {
        uint8_t in[6];
        uint8_t out[6];
    } cases[] = {
        {{23, 0, 0, 7, 8, 9}, {23, 1, 1, 7, 8, 9}},
        {{23, 13, 32, 7, 8, 9}, {23, 1, 1, 7, 8, 9}},
        {{23, 12, 31, 24, 60, 60}, {23, 12, 31, 24, 60, 60}},
        {{23, 5, 6, 25, 61, 61}, {23, 5, 6, 0, 0, 0}},
        {{255, 5, 6, 7, 8, 9}, {255, 5, 6, 7, 8, 9}},
    };
    // By reference, because FixDateTime repairs the six bytes in place and c.in is compared
    // afterwards.
    for (Case& c : cases) {
        FixDateTime(c.in);
        EXPECT_EQ(0, std::memcmp(c.in, c.out, 6)) << int(c.out[1]) << "/" << int(c.out[2]);
    }
}

TEST(RecordNameTest, ToBase36) {
    EXPECT_EQ("0000Z", ToBase36(35, 5));
    EXPECT_EQ("00010", ToBase36(36, 5));
    EXPECT_EQ("00000", ToBase36(60466176u, 5));  // 36^5: higher digits dropped
    EXPECT_EQ("ZZZZZ", ToBase36(60466175u, 5));
    EXPECT_EQ("1Z141Z3", ToBase36(0xFFFFFFFFu, 7));
    EXPECT_EQ("", ToBase36(5, 0));
}

// The name's last five characters come from the initialisation time taken
// as local time.
TEST(RecordNameTest, FileNameFollowsIdentityYearAndLocalTime) {
    // In UTC the block's time, 2023-05-06 07:08:09, is 1683356889 seconds. Modulo 36^5 that leaves
    // 50770137, which is U86HL. Eight hours east the same clock reading is 28800 seconds earlier,
    // 50741337, which is U7K9L.
    struct Case {
        const char* zone;
        uint8_t year;
        const char* name;
    } cases[] = {
        {"UTC0", 23, "YWJJZA23U86HL.zpk"},
        {"CST-8", 23, "YWJJZA23U7K9L.zpk"},
    };
    ScratchFolder scratch;
    for (const Case& c : cases) {
        TzGuard tz(c.zone);
        // A fresh block for each zone, since WriteRecordFile may rewrite the initialisation time
        // inside it.
        SystemInfoBlock block = recordtest::MakeBlock();
        block.bytes[SystemInfoBlock::InitTime] = c.year;
        std::string name;
        EXPECT_EQ(0, WriteRecordFile(block, recordtest::MakeRecords(1), name,
                                     NarrowToWide(scratch.Path()), L"", false));
        EXPECT_EQ(c.name, name) << c.zone;
    }
}

TEST(RecordNameTest, YearIsTwoDigitsAndNameIsSetEvenOnFailure) {
    TzGuard tz("UTC0");
    ScratchFolder scratch;
    SystemInfoBlock block = recordtest::MakeBlock();
    block.bytes[SystemInfoBlock::InitTime] = 5;
    std::string name;
    // The folder does not exist: the open fails, the name is still given.
    EXPECT_EQ(1, WriteRecordFile(block, recordtest::MakeRecords(1), name,
                                 NarrowToWide(scratch.File("missing")), L"", false));
    // Six identity characters, two of the year, five of the time and four for ".zpk".
    EXPECT_EQ(17u, name.size());
    EXPECT_EQ("YWJJZA05", name.substr(0, 8));
    // Only the last two digits of the year byte are used, so 123 gives the same "23" as 23 does.
    block.bytes[SystemInfoBlock::InitTime] = 123;
    WriteRecordFile(block, recordtest::MakeRecords(1), name, NarrowToWide(scratch.File("missing")), L"", false);
    EXPECT_EQ("YWJJZA23", name.substr(0, 8));
}

}  // namespace
