#include <gtest/gtest.h>

#include <json/json.h>

#include <string>
#include <vector>

#include "JsonCheck.h"
#include "dravabp/api/JsonAnswer.h"

namespace {

std::string Styled(const Json::Value& value) {
    Json::StyledWriter writer;
    return writer.write(value);
}

Json::Value Parse(const std::string& text) {
    Json::Value value;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, value)) << text;
    return value;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

// On trees of ASCII texts the writer's layout is the styled writer's, byte
// for byte, including the rules for short and long arrays.
TEST(JsonAnswer, MatchesStyledWriterOnAsciiTrees) {
    std::vector<std::string> trees = {
        "null", "0", "-7", "2147483648", "18446744073709551615", "-9223372036854775808",
        "1.5", "0.1", "1e300", "-2.5e-7", "3.0", "true", "false", "\"\"", "\"plain\"",
        "{}", "[]", "[[]]", "[{}]", "[1]", "[1,2,3]",
        "{\"RetCode\":-2,\"RetMsg\":\"Device is not opened\"}",
        "{\"b\":1,\"a\":{\"z\":[1,2],\"y\":{},\"x\":[]},\"c\":\"t\"}",
        "{\"RetCode\":0,\"RetMsg\":\"ReadData Ok\",\"RetParam\":{\"FileName\":\"YWJJZA24ABCDE.zpk\","
        "\"Missing\":[2,5,9]}}",
        "[1,[2,3],4]", "[{\"a\":1},{\"b\":[true,null]}]", "[[1,2],[3,[4,[5]]]]",
        "{\"k\":[{\"a\":1}],\"l\":[[],{}]}",
        "[" + Repeat("1,", 24) + "1]",          // 25 elements: many enough for lines
        "[" + Repeat("1,", 23) + "1]",          // 24 elements on one line
        "[\"" + std::string(60, 'x') + "\",\"yyyyyy\"]",  // line reaches the margin
        "[\"" + std::string(50, 'x') + "\",\"y\"]",
        "{\"a\":[\"" + std::string(70, 'q') + "\",1],\"b\":[\"" + std::string(70, 'r') + "\"]}",
        "[\"tab\\tquote\\\"back\\\\slash\\n\\r\\b\\f\",\"\\u0001\\u001f\\u007f\",\"a/b\"]",
        "{\"we\\\"ird\\nkey\":1,\"\\u0002\":2,\"Z\":3,\"a\":4,\"_\":5}",
        "[\"nul\\u0000inside\"]",
    };
    for (const std::string& text : trees) {
        Json::Value tree = Parse(text);
        EXPECT_EQ(drav::json::WriteAnswer(tree), Styled(tree)) << text;
    }
}

// Texts in GBK or UTF-8 reach the answer unchanged, where the styled writer
// would escape them as \u sequences.
TEST(JsonAnswer, KeepsCodePageBytes) {
    struct Case { const char* label; std::string name; const char* encoding; };
    const Case cases[] = {
        {"GBK", "\xD5\xC5\xC8\xFD", "gbk"},                    // two Chinese characters
        {"UTF-8", "\xE5\xBC\xA0\xE4\xB8\x89", "utf-8"},        // the same in UTF-8
        {"UTF-8 beyond the BMP", "\xF0\x9F\x98\x80-x", "utf-8"},
    };
    for (const Case& c : cases) {
        const std::string placeholder = "@@NAME@@";
        Json::Value tree(Json::objectValue);
        tree["RetCode"] = 0;
        tree["RetParam"]["PatientName"] = placeholder;
        tree["RetParam"]["List"].append(placeholder);
        std::string expected = Styled(tree);
        for (size_t at; (at = expected.find(placeholder)) != std::string::npos;)
            expected.replace(at, placeholder.size(), c.name);

        tree["RetParam"]["PatientName"] = c.name;
        tree["RetParam"]["List"][0] = c.name;
        std::string answer = drav::json::WriteAnswer(tree);
        EXPECT_EQ(answer, expected) << c.label;
        EXPECT_EQ(answer.find("\\u"), std::string::npos) << c.label;

        // jsoncpp, reading the bytes decoded from their own code page, gets
        // the name back exactly.
        const Json::Value a = jsoncheck::Parse(answer, c.encoding);
        const std::string name = a["RetParam"]["PatientName"].asString();
        EXPECT_EQ(jsoncheck::Hex(drav::platform::ConvertText(name, "UTF-8", c.encoding)), jsoncheck::Hex(c.name))
            << c.label;
        EXPECT_EQ(a["RetParam"]["List"][0], a["RetParam"]["PatientName"]) << c.label;
    }
}

// The copy takes the beginning of the text, adds no NUL and touches nothing
// beyond it.
TEST(JsonAnswer, CopiesIntoBuffersOfAnyLength) {
    const std::string text = drav::json::WriteAnswer(drav::json::RetAnswer(0, "Init Ok"));
    ASSERT_EQ(text, "{\n   \"RetCode\" : 0,\n   \"RetMsg\" : \"Init Ok\"\n}\n");
    const unsigned lengths[] = {0u, 3u, static_cast<unsigned>(text.size()),
                                static_cast<unsigned>(text.size()) + 10u};
    for (unsigned length : lengths) {
        std::string buffer(text.size() + 16, '#');
        int copied = drav::json::CopyAnswer(text, &buffer[0], length);
        size_t expect = length < text.size() ? length : text.size();
        EXPECT_EQ(copied, static_cast<int>(expect)) << length;
        EXPECT_EQ(buffer.substr(0, expect), text.substr(0, expect)) << length;
        EXPECT_EQ(buffer.substr(expect), std::string(buffer.size() - expect, '#')) << length;
    }
    EXPECT_EQ(drav::json::CopyAnswer(text, nullptr, 100), 0);
}
