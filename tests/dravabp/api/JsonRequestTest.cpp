/*
 * Pins down how JSON request texts become device settings and how device settings become JSON
 * answer members. Most cases run from tables: a text goes through ParseRequest, then a typed
 * reader or BuildInitRequest takes values from the parsed root, and the result is compared with a
 * fixed expectation. The last test runs the other way, from a SystemInfo and a raw block to JSON.
 * Outputs are often preset to odd values, so that a result left untouched can be told from one
 * that was written.
 */
#include <gtest/gtest.h>

#include <json/json.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "dravabp/api/JsonRequest.h"
#include "dravabp/api/JsonSystemInfo.h"

using drav::json::ParseRequest;

// The parser tolerates comments and surrounding blanks, but the root must be an object: valid JSON
// such as 42 or [] is refused just like broken text. Single-quoted names are refused too.
TEST(JsonRequest, OnlyObjectRootsAreRequests) {
    struct Case { const char* text; bool ok; };
    const Case cases[] = {
        {"{}", true},
        {"  {\"a\":1} ", true},
        {"// note\n{\"a\":1 /* inline */}", true},
        {"[]", false},
        {"[{\"a\":1}]", false},
        {"\"text\"", false},
        {"42", false},
        {"null", false},
        {"", false},
        {"{", false},
        {"{\"a\":}", false},
        {"{'a':1}", false},
    };
    for (const Case& c : cases) {
        Json::Value root;
        EXPECT_EQ(ParseRequest(c.text, root), c.ok) << c.text;
    }
    Json::Value root;
    EXPECT_FALSE(ParseRequest(nullptr, root));
    // Nesting beyond the reader's limit throws inside jsoncpp; it is refused.
    std::string deep = "{\"a\":" + std::string(5000, '[') + std::string(5000, ']') + "}";
    EXPECT_FALSE(ParseRequest(deep.c_str(), root));
}

// A reader returns true only when the member exists with the wanted type, and on false it leaves
// the output as it was, so a caller can preset a default. Null counts as absent for both readers,
// and neither converts between text and number.
TEST(JsonRequest, MembersOfTheWrongTypeCountAsAbsent) {
    Json::Value root;
    ASSERT_TRUE(ParseRequest("{\"t\":\"abc\",\"n\":5,\"z\":null,\"b\":true,\"a\":[1],\"o\":{},"
                             "\"nul\":\"ab\\u0000cd\",\"e\":\"\"}",
                             root));
    std::string text = "unchanged";
    int number = -99;
    EXPECT_TRUE(drav::json::RequestText(root, "t", text));
    EXPECT_EQ(text, "abc");
    EXPECT_TRUE(drav::json::RequestText(root, "nul", text));
    EXPECT_EQ(text, "ab");  // read as a C string
    // An empty text is still a text: the call succeeds and overwrites the earlier "ab".
    EXPECT_TRUE(drav::json::RequestText(root, "e", text));
    EXPECT_EQ(text, "");
    text = "unchanged";
    for (const char* key : {"n", "z", "b", "a", "o", "missing"})
        EXPECT_FALSE(drav::json::RequestText(root, key, text)) << key;
    EXPECT_EQ(text, "unchanged");
    EXPECT_TRUE(drav::json::RequestInt(root, "n", number));
    EXPECT_EQ(number, 5);
    number = -99;
    for (const char* key : {"t", "z", "b", "a", "o", "missing", "e"})
        EXPECT_FALSE(drav::json::RequestInt(root, key, number)) << key;
    EXPECT_EQ(number, -99);
}

TEST(JsonRequest, NumbersClampToThirtyTwoBits) {
    struct Case { const char* number; int expect; };
    const Case cases[] = {
        {"0", 0},
        {"-1", -1},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"9223372036854775807", INT_MAX},
        {"18446744073709551615", INT_MAX},
        {"-9223372036854775808", INT_MIN},
        {"15.9", 15},
        {"-15.9", -15},
        {"1e10", INT_MAX},
        {"-1e10", INT_MIN},
        {"3e9", INT_MAX},
    };
    for (const Case& c : cases) {
        Json::Value root;
        std::string text = std::string("{\"v\":") + c.number + "}";
        ASSERT_TRUE(ParseRequest(text.c_str(), root)) << text;
        // 12345 is none of the expected results, so a call that reports success without storing a
        // number fails the comparison.
        int number = 12345;
        EXPECT_TRUE(drav::json::RequestInt(root, "v", number)) << c.number;
        EXPECT_EQ(number, c.expect) << c.number;
    }
}

// Leading blanks and one sign are accepted, then digits are read up to the first other character:
// "12 34" gives 12. In "- 5" the blank after the sign ends the number before any digit, which
// gives 0, the same result as for no number at all.
TEST(JsonRequest, WideDecimalFollowsTheRuntimeRuleClamped) {
    struct Case { const wchar_t* text; int expect; };
    const Case cases[] = {
        {L"15", 15}, {L"  30", 30}, {L"\t-7x", -7}, {L"+8", 8}, {L"abc", 0}, {L"", 0},
        {L"12 34", 12}, {L"- 5", 0}, {L"99999999999", INT_MAX}, {L"-99999999999", INT_MIN},
        {L"2147483648", INT_MAX}, {L"-2147483648", INT_MIN}, {L"300", 300},
    };
    for (const Case& c : cases) EXPECT_EQ(drav::json::WideDecimal(c.text), c.expect);
}

// Parts are trimmed before the test for emptiness, so a part of blanks alone is dropped as well,
// while blanks inside a part stay, as in "x y".
TEST(JsonRequest, SplitTextDropsEmptyParts) {
    struct Case { const wchar_t* text; std::vector<std::wstring> parts; };
    const std::vector<Case> cases = {
        {L"15, 30", {L"15", L"30"}},
        {L"", {}},
        {L"  ", {}},
        {L",,", {}},
        {L"a,,b", {L"a", L"b"}},
        {L" a , \t, b ,", {L"a", L"b"}},
        {L"single", {L"single"}},
        {L"x y,z", {L"x y", L"z"}},
    };
    for (const Case& c : cases) {
        // The old entry must vanish: the function replaces the list and does not append to it.
        std::vector<std::wstring> parts = {L"stale"};
        EXPECT_EQ(drav::json::SplitText(c.text, L',', parts), static_cast<int>(c.parts.size()));
        EXPECT_EQ(parts, c.parts);
    }
}

// The limit counts kept parts, not separators: the empty part between a and b uses up none of the
// two. A limit of 0 still clears the list left by the call before.
TEST(JsonRequest, SplitTextStopsAtTheLimit) {
    std::vector<std::wstring> parts;
    EXPECT_EQ(drav::json::SplitText(L" a ,, b ,c,d", L',', parts, 2), 2);
    EXPECT_EQ(parts, (std::vector<std::wstring>{L"a", L"b"}));
    EXPECT_EQ(drav::json::SplitText(L"a,b", L',', parts, 0), 0);
    EXPECT_TRUE(parts.empty());
}

namespace {

struct InitOut {
    SystemInfo info;
    unsigned flags;
};

// Both outputs are filled with junk first, so a field that BuildInitRequest fails to set shows up
// as 0xAA bytes or 0xDEAD. The parse is checked with EXPECT_TRUE because gtest's ASSERT macros
// cannot be used in a function that returns a value.
InitOut BuildInit(const std::string& text) {
    Json::Value root;
    EXPECT_TRUE(ParseRequest(text.c_str(), root)) << text;
    InitOut out;
    std::memset(&out.info, 0xAA, sizeof out.info);
    out.flags = 0xDEAD;
    drav::json::BuildInitRequest(root, out.info, out.flags);
    return out;
}

std::vector<int> Config(const SystemInfo& info) {
    return std::vector<int>(info.SampleConfig, info.SampleConfig + 10);
}

}  // namespace

// The comparison covers the whole struct, padding included, so it holds only if the builder clears
// every byte before filling members.
TEST(JsonInitRequest, EmptyRequestGivesZeroInfoAndFlags) {
    InitOut out = BuildInit("{}");
    SystemInfo zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&out.info, &zero, sizeof zero), 0);
    EXPECT_EQ(out.flags, 0u);
}

// Only the exact texts "F" and "U" select 1 and 2. Lower case, extra characters, blanks and
// non-text members all fall back to 0, the value for "M".
TEST(JsonInitRequest, SexTexts) {
    struct Case { const char* member; int sex; };
    const Case cases[] = {
        {"\"F\"", 1}, {"\"U\"", 2}, {"\"M\"", 0}, {"\"f\"", 0}, {"\"u\"", 0},
        {"\"FF\"", 0}, {"\" F\"", 0}, {"\"\"", 0}, {"1", 0}, {"null", 0},
    };
    for (const Case& c : cases) {
        InitOut out = BuildInit(std::string("{\"PatientSex\":") + c.member + "}");
        EXPECT_EQ(out.info.PatientSex, c.sex) << c.member;
    }
}

TEST(JsonInitRequest, PatientTextsKeepFifteenBytes) {
    InitOut out = BuildInit("{\"PatientName\":\"ABCDEFGHIJKLMNOPQRST\",\"PatientID\":\"id-7\"}");
    // Building the string with an explicit length of 16 makes the closing zero and the zero
    // padding part of the comparison.
    EXPECT_EQ(std::string(out.info.PatientName, 16), std::string("ABCDEFGHIJKLMNO") + '\0');
    EXPECT_EQ(std::string(out.info.PatientID, 16), std::string("id-7") + std::string(12, '\0'));
    out = BuildInit("{\"PatientName\":\"\xD5\xC5\xC8\xFD\"}");  // GBK bytes pass unchanged
    EXPECT_EQ(std::string(out.info.PatientName), "\xD5\xC5\xC8\xFD");
}

// Each kept part is read as a decimal and stored as its low byte: 300 is 256 + 44 and gives 44,
// and -1 gives 255. A part without digits keeps its place as 0, whereas an empty part takes none,
// so in "-1,abc,,7x" the 7 lands at index 2.
TEST(JsonInitRequest, SampleConfigSplitting) {
    struct Case { const char* text; std::vector<int> config; };
    const std::vector<Case> cases = {
        {"15, 30", {15, 30, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"1,2,3,4,5,6,7,8,9,10,11,12", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"300", {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"-1,abc,,7x", {255, 0, 7, 0, 0, 0, 0, 0, 0, 0}},
        {"", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {" 5 ,, 6", {5, 6, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"99999999999", {255, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // clamped to INT_MAX
    };
    for (const Case& c : cases) {
        InitOut out = BuildInit(std::string("{\"SampleConfig\":\"") + c.text + "\"}");
        EXPECT_EQ(Config(out.info), c.config) << c.text;
    }
    // A number where a text is read counts as absent.
    EXPECT_EQ(Config(BuildInit("{\"SampleConfig\":15}").info), std::vector<int>(10, 0));
    // A request of hundreds of kilobytes: the ten parts are read, the rest is not split.
    std::string longConfig = ",,1,2,3,4,5,6,7,8,9,10";
    for (int i = 0; i < 80000; ++i) longConfig += ",77";
    EXPECT_EQ(Config(BuildInit("{\"SampleConfig\":\"" + longConfig + "\"}").info),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// Age and mode keep the low 8 bits, the day times the low 16: 70000 - 65536 leaves 4464.
TEST(JsonInitRequest, NumbersAndTheFlagMember) {
    InitOut out = BuildInit(
        "{\"PatientAge\":300,\"SampleMode\":-1,\"SampleInterval\":15.7,\"DayTimeStart\":70000,"
        "\"DayTimeEnd\":1320,\"InitFLag\":255}");
    EXPECT_EQ(out.info.PatientAge, 44);
    EXPECT_EQ(out.info.SampleMode, 255);
    EXPECT_EQ(out.info.SampleInterval, 15);
    EXPECT_EQ(out.info.DayStart, 70000 & 0xFFFF);
    EXPECT_EQ(out.info.DayEnd, 1320);
    EXPECT_EQ(out.flags, 255u);

    // The flags are read as a signed int and then turned into unsigned. So -1 sets all 32 bits,
    // while 1e12 is first clamped to INT_MAX and gives 0x7FFFFFFF.
    struct Case { const char* member; unsigned flags; };
    const Case cases[] = {
        {"\"InitFLag\":193", 193u},
        {"\"InitFlag\":193", 0u},  // only the spelling hosts send counts
        {"\"InitFLag\":\"193\"", 0u},
        {"\"InitFLag\":-1", 0xFFFFFFFFu},
        {"\"InitFLag\":1e12", 0x7FFFFFFFu},
        {"\"InitFLag\":true", 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildInit(std::string("{") + c.member + "}").flags, c.flags) << c.member;
    // The record count, time and patient values always stay 0.
    out = BuildInit("{\"RecordCount\":5,\"InitTime\":\"x\",\"PatientValue\":3}");
    EXPECT_EQ(out.info.RecordCount, 0);
    EXPECT_EQ(out.info.PatientValue, 0);
    EXPECT_EQ(out.info.InitTime[0], 0);
}

// Patient, sampling and time members come from the SystemInfo; serial number, version and model
// come from the block. Extreme values such as 255 and 65535 show that the fields are read as
// unsigned, and the year byte 24 counts from 2000.
TEST(JsonSystemInfoParam, MembersFromInfoAndBlock) {
    SystemInfo info;
    std::memset(&info, 0, sizeof info);
    std::memcpy(info.PatientName, "ABCDEFGHIJKLMNOP", 16);  // fills the field, no zero byte
    std::memcpy(info.PatientID, "\xD5\xC5", 2);
    info.PatientSex = 7;
    info.PatientAge = 200;
    info.SampleMode = 3;
    info.SampleInterval = 255;
    info.DayStart = 65535;
    info.DayEnd = 1320;
    const uint8_t config[10] = {15, 0, 30, 255, 1, 2, 3, 4, 5, 6};
    std::memcpy(info.SampleConfig, config, 10);
    info.RecordCount = 65000;
    const uint8_t time[6] = {24, 3, 1, 8, 30, 5};
    std::memcpy(info.InitTime, time, 6);

    drav::SystemInfoBlock block;
    block.Clear();
    std::memcpy(block.bytes, "SN0123456789", 12);  // fills its field
    // The version text starts right behind the 12 serial bytes, with no zero between them, so a
    // serial read without a length bound would come out as "SN0123456789V1.2".
    std::memcpy(block.bytes + 12, "V1.2", 4);
    block.SetU16(drav::SystemInfoBlock::FirmwareBuild, 65535);
    block.bytes[24] = 11;
    // The upper three bits hold the model index, here 5, and the lower five bits hold 2.
    block.bytes[25] = static_cast<uint8_t>((5 << 5) | 2);

    Json::Value p = drav::json::SystemInfoParam(info, block);
    EXPECT_EQ(p["PatientName"].asString(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(p["PatientID"].asString(), "\xD5\xC5");
    EXPECT_EQ(p["PatientSex"].asString(), "U");
    EXPECT_EQ(p["PatientAge"].asInt(), 200);
    EXPECT_EQ(p["SampleMode"].asInt(), 3);
    EXPECT_EQ(p["SampleInterval"].asInt(), 255);
    EXPECT_EQ(p["DayTimeStart"].asInt(), 65535);
    EXPECT_EQ(p["DayTimeEnd"].asInt(), 1320);
    EXPECT_EQ(p["SampleConfig"].asString(), "15,0,30,255,1,2,3,4,5,6");
    EXPECT_EQ(p["RecordNum"].asInt(), 65000);
    EXPECT_EQ(p["InitTime"].asString(), "2024-03-01 08:30:05");
    EXPECT_EQ(p["SerialNumber"].asString(), "SN0123456789");
    EXPECT_EQ(p["SoftwareVer"].asString(), "V1.2.b65535");
    EXPECT_EQ(p["DeviceModel"].asString(), "RLX-430.B2");
    // Reading a missing name through the non-const operator[] adds a null member, so this count
    // also catches a name looked up above that the answer lacks.
    EXPECT_EQ(p.size(), 14u);

    struct Case { int sex; const char* text; };
    for (Case c : {Case{0, "M"}, Case{1, "F"}, Case{2, "U"}}) {
        info.PatientSex = static_cast<uint8_t>(c.sex);
        EXPECT_EQ(drav::json::SystemInfoParam(info, block)["PatientSex"].asString(), c.text);
    }
    struct Model { int index; const char* name; };
    // Indexes 3 and 7, like 5 above, give the same RLX-430 name. Only the index bits change here,
    // so the ending stays B2.
    for (Model m : {Model{0, "RLX-540.B2"}, Model{1, "RLX-530.B2"}, Model{2, "RLX-440.B2"},
                    Model{3, "RLX-430.B2"}, Model{7, "RLX-430.B2"}}) {
        block.bytes[25] = static_cast<uint8_t>((m.index << 5) | 2);
        EXPECT_EQ(drav::json::SystemInfoParam(info, block)["DeviceModel"].asString(), m.name);
    }
}
