// The text SQL functions: character counting in UTF-8 (also over malformed
// input), the start and count arithmetic at the 32-bit limits, sound codes,
// and the length limit of the padding and repeating functions.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "SqlFunctionFixture.h"
#include "dravabp/sqlaccess/Utf8Text.h"

namespace {

// Tests the UTF-8 helpers directly on NUL-terminated bytes, then the SQL functions through Eval.
// The direct tests fix how a character is read, stepped over and searched for; the SQL tests check
// that the same rules show in positions, counts and results. Blob literals such as x'C3A9' bring
// arbitrary bytes into an expression and hex() makes the resulting bytes comparable. Two tests
// lower SQLite limits: the length limit ends with the test's connection, but the heap limit covers
// the whole process and has to be put back.
const unsigned char* Bytes(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

}  // namespace

TEST(Utf8Text, ReadUtf8CharDecodesAndReplacesMalformedSequences) {
    struct Case {
        const char* bytes;
        uint32_t value;
    };
    const Case cases[] = {
        {"", 0},
        {"a", 'a'},
        {"\x7F", 0x7F},
        {"\xC3\xA9", 0xE9},
        {"\xE2\x82\xAC", 0x20AC},
        {"\xF0\x9F\x98\x80", 0x1F600},
        {"\xF4\x90\x80\x80", 0x110000},   // beyond U+10FFFF passes
        {"\x80", 0xFFFD},                 // lone continuation byte
        {"\xBF", 0xFFFD},
        {"\xF8\x88\x80\x80\x80", 0xFFFD}, // no lead byte of five
        {"\xFF", 0xFFFD},
        {"\xC3", 0xFFFD},                 // cut by the terminator
        {"\xE2\x82", 0xFFFD},
        {"\xF0\x9F\x98", 0xFFFD},
        {"\xC0\x80", 0xFFFD},             // overlong forms
        {"\xC1\xBF", 0xFFFD},
        {"\xE0\x9F\xBF", 0xFFFD},
        {"\xF0\x8F\xBF\xBF", 0xFFFD},
        {"\xED\xA0\x80", 0xFFFD},         // surrogates
        {"\xED\xBF\xBF", 0xFFFD},
        {"\xEF\xBF\xBE", 0xFFFD},         // the two non-characters
        {"\xEF\xBF\xBF", 0xFFFD},
        {"\xEF\xBF\xBD", 0xFFFD},
        {"\xC3\x41", 0x81},               // trailing bytes are taken as they are
    };
    for (const Case& c : cases)
        EXPECT_EQ(drav::sqlaccess::ReadUtf8Char(Bytes(c.bytes)), c.value) << testing::PrintToString(c.bytes);
}

TEST(Utf8Text, NextUtf8CharTakesContinuationBytesWithThePrecedingByte) {
    struct Case {
        const char* bytes;
        int length;
    };
    const Case cases[] = {
        {"", 0}, {"ab", 1}, {"\xC3\xA9z", 2}, {"a\x80\x80z", 3}, {"\x80\x80z", 2}, {"\xE2\x82", 2}, {"\xF0z", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drav::sqlaccess::NextUtf8Char(Bytes(c.bytes)) - Bytes(c.bytes), c.length)
            << testing::PrintToString(c.bytes);
}

TEST(Utf8Text, SoundCodes) {
    const char* const cases[][2] = {
        {"Robert", "R616"}, {"Rubin", "R615"}, {"Tymczak", "T352"}, {"Pfister", "P112"}, {"Lee", "L400"},
        {"", "?000"},       {"123!", "?000"},  {"  42 ashcraft", "A226"}, {"\xE9mile", "M540"},
        {"A\xC2", "A100"},  {"zzzzzz", "Z222"},
    };
    for (const auto& c : cases) {
        char code[5];
        drav::sqlaccess::SoundCode(Bytes(c[0]), code);
        EXPECT_STREQ(code, c[1]) << testing::PrintToString(c[0]);
    }
}

TEST(Utf8Text, FindUtf8TextCountsCharacters) {
    EXPECT_EQ(drav::sqlaccess::FindUtf8Text(Bytes("h\xC3\xA9llo w\xC3\xB6rld"), Bytes("w\xC3\xB6"), 0), 6);
    EXPECT_EQ(drav::sqlaccess::FindUtf8Text(Bytes("abcb"), Bytes("b"), 2), 3);
    EXPECT_EQ(drav::sqlaccess::FindUtf8Text(Bytes("abc"), Bytes("c"), 9), -1);
    EXPECT_EQ(drav::sqlaccess::FindUtf8Text(Bytes("abc"), Bytes(""), 0), -1);
    EXPECT_EQ(drav::sqlaccess::FindUtf8Text(Bytes("ab"), Bytes("abc"), 0), -1);
    EXPECT_EQ(drav::sqlaccess::FindUtf8Text(Bytes("abc"), Bytes("bc"), 0), 1);
}

class TextFunctionTest : public SqlFunctionTest {};

// SQL positions count from 1 and 0 means not found. In padc('ab', 5) the odd third space goes to
// the right. The result of difference is the number of equal places in the two sound codes: R616
// and R615 share 3, and two texts without letters share all 4.
TEST_F(TextFunctionTest, DocumentedExamples) {
    // The literal is split before bc because a hexadecimal escape would otherwise take those
    // letters as further digits. The long replicate is checked by its length and by removing the x
    // characters, which must leave nothing.
    const ExprCase cases[] = {
        {"charindex('b', 'abc')", "integer:2"},
        {"charindex('', 'abc')", "integer:0"},
        {"charindex('b', 'abcb', 3)", "integer:4"},
        {"charindex('b', 'abc', 9)", "integer:0"},
        {"charindex('w' || char(246), 'h' || char(233) || 'llo w' || char(246) || 'rld')", "integer:7"},
        {"hex(leftstr('\xC3\xA4" "bc', 2))", "text:C3A462"},
        {"rightstr('abc', 5)", "text:abc"},
        {"rightstr('abc', -1)", "text:"},
        {"leftstr('abc', -1)", "text:"},
        {"hex(reverse('a\xC3\xA9'))", "text:C3A961"},
        {"padl('ab', 5)", "text:   ab"},
        {"padc('ab', 5)", "text: ab  "},
        {"padr('abcdef', 3)", "text:abcdef"},
        {"padl('ab', -1)", "error:domain error"},
        {"replicate('ab', 3)", "text:ababab"},
        {"replicate('ab', 0)", "text:"},
        {"replicate('ab', -1)", "error:domain error"},
        {"replicate(NULL, 3)", "null"},
        {"replicate('abc', 7)", "text:abcabcabcabcabcabcabc"},
        {"replicate('\xC3\xA9', 5)", "text:\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"length(replicate('x', 1000003))", "integer:1000003"},
        {"replace(replicate('x', 1000003), 'x', '')", "text:"},
        {"strfilter('a1b2c3', '123')", "text:123"},
        {"difference('Robert', 'Rubin')", "integer:3"},
        {"difference('123', '!')", "integer:4"},
        {"proper('hello   wORLD')", "text:Hello   World"},
        {"proper('ab-cd ef')", "text:Ab-cd Ef"},
    };
    EXPECT_EXPRESSIONS(cases);
}

TEST_F(TextFunctionTest, NullArgumentsAndConversions) {
    // A NULL text gives NULL, and it is looked at before the width, so padr(NULL, -1) is no error.
    // A NULL number differs by function: padding and replicate treat it like 0, charindex searches
    // from the beginning, and leftstr and rightstr give NULL. Numbers passed as text are converted
    // first, so charindex(2, 12345) is 2.
    const ExprCase cases[] = {
        {"charindex(NULL, 'abc')", "null"},
        {"charindex('a', NULL)", "null"},
        {"charindex('b', 'abc', NULL)", "integer:2"},
        {"charindex('b', 'abc', 0)", "integer:2"},
        {"charindex(2, 12345)", "integer:2"},
        {"leftstr(NULL, 1)", "null"},
        {"leftstr('abc', NULL)", "null"},
        {"rightstr(NULL, 1)", "null"},
        {"rightstr('abc', NULL)", "null"},
        {"reverse(NULL)", "null"},
        {"reverse('')", "text:"},
        {"reverse(123)", "text:321"},
        {"proper(NULL)", "null"},
        {"proper(char(9) || 'tab x')", "text:\tTab X"},
        {"padl(NULL, 3)", "null"},
        {"padl('ab', NULL)", "text:ab"},
        {"padr('ab', 4)", "text:ab  "},
        {"padc('ab', 6)", "text:  ab  "},
        {"padr(NULL, -1)", "null"},
        {"padc('ab', -5)", "error:domain error"},
        {"replicate('ab', NULL)", "text:"},
        {"replicate(7, 2)", "text:77"},
        {"strfilter(NULL, 'a')", "null"},
        {"strfilter('a', NULL)", "null"},
        {"strfilter('abc', '')", "text:"},
        {"difference(NULL, 'a')", "null"},
        {"difference('a', NULL)", "null"},
        {"typeof(difference('a', 'b'))", "text:integer"},
    };
    EXPECT_EXPRESSIONS(cases);
}

TEST_F(TextFunctionTest, CharactersAreCountedInUtf8) {
    // The first blob holds four characters of 3, 1, 4 and 1 bytes, so the left three take 8 bytes.
    // Reversal moves whole characters and keeps the byte order inside them. The filter result
    // keeps the order and repetitions of the first argument, not those of the filter.
    const ExprCase cases[] = {
        {"hex(leftstr(x'E282AC41F09F988042', 3))", "text:E282AC41F09F9880"},
        {"hex(rightstr(x'E282AC41F09F988042', 2))", "text:F09F988042"},
        {"hex(reverse(x'E282AC41F09F9880'))", "text:F09F988041E282AC"},
        {"hex(padl(x'C3A9', 3))", "text:2020C3A9"},
        {"hex(padc(x'E282AC', 4))", "text:20E282AC2020"},
        {"charindex(x'F09F9880', x'41E282ACF09F9880')", "integer:3"},
        {"hex(strfilter(x'41E282AC42C3A9', x'C3A9E282AC'))", "text:E282ACC3A9"},
        {"hex(strfilter(x'E282ACE282AC', x'E282AC'))", "text:E282ACE282AC"},
    };
    EXPECT_EXPRESSIONS(cases);
}

// A lone continuation byte, a cut sequence, an overlong form and a surrogate.
TEST_F(TextFunctionTest, MalformedUtf8) {
    // Stepping and padding count differently: 61 80 62 is two characters for leftstr, but padl
    // adds one space to reach 4, from a count of 3. A match compares decoded values, so the cut E2
    // 82 is found in another cut sequence but not in the complete E2 82 AC. In the strfilter case
    // ED A0 80 matches the filter's 80, and the bytes written are those of the filter.
    const ExprCase cases[] = {
        // A lone 0x80 belongs to the character before it, or stands alone.
        {"hex(reverse(x'618062'))", "text:626180"},
        {"hex(reverse(x'8062'))", "text:6280"},
        {"hex(leftstr(x'618062', 1))", "text:6180"},
        {"hex(padl(x'618062', 4))", "text:20618062"},  // the engine's count: 3
        // Malformed characters read as U+FFFD and match one another.
        {"charindex(x'80', x'61FF62')", "integer:2"},
        {"charindex(x'EFBFBD', x'61C0AF62')", "integer:2"},
        {"hex(strfilter(x'61EDA08062', x'80'))", "text:80"},
        // A sequence cut by the end of the text.
        {"hex(leftstr(x'61E282', 2))", "text:61E282"},
        {"hex(reverse(x'61E282'))", "text:E28261"},
        {"charindex(x'E282', x'61E282AC')", "integer:0"},
        {"charindex(x'E282', x'61E282')", "integer:2"},
        {"hex(rightstr(x'61C3', 1))", "text:C3"},
        // Overlong forms are not the characters they spell.
        {"charindex('/', x'C0AF2F')", "integer:2"},
        {"hex(strfilter(x'C0AF2F', '/'))", "text:2F"},
        // Surrogates.
        {"charindex(x'EDA080', x'41EDBFBF')", "integer:2"},
        {"hex(reverse(x'EDA08041'))", "text:41EDA080"},
    };
    EXPECT_EXPRESSIONS(cases);
}

TEST_F(TextFunctionTest, StartsAndCountsAtTheIntegerLimits) {
    // The lowest 32-bit start must not wrap when it is turned into a zero-based position; it
    // searches from the beginning. The low 32 bits of -9223372036854775808 are 0, so a width cut
    // to 32 bits would pass as 0 instead of raising the error. An empty text repeated any number
    // of times needs no bytes and stays within the limit.
    const ExprCase cases[] = {
        {"charindex('b', 'abc', -2147483648)", "integer:2"},
        {"charindex('b', 'abc', 2147483647)", "integer:0"},
        {"charindex('c', 'abc', 3)", "integer:3"},
        {"charindex('c', 'abc', 4)", "integer:0"},
        {"leftstr('abc', 2147483647)", "text:abc"},
        {"leftstr('abc', -2147483648)", "text:"},
        {"rightstr('abc', 2147483647)", "text:abc"},
        {"rightstr('abc', -2147483648)", "text:"},
        {"rightstr('abc', 2)", "text:bc"},
        {"padl('ab', -9223372036854775808)", "error:domain error"},
        {"replicate('ab', -9223372036854775808)", "error:domain error"},
        {"replicate('', 9223372036854775807)", "text:"},
    };
    EXPECT_EXPRESSIONS(cases);
}

TEST_F(TextFunctionTest, CaseMappingAndSoundCodesUseAsciiOnly) {
    // Bytes above 7F are not mapped, yet they take the first place of a word, so the letter after
    // E9 stays lower case; a digit does the same in '1st'. For difference, 41 C2 has the code of
    // AB, A100, which agrees with A000 of a plain A in three places.
    const ExprCase cases[] = {
        {"hex(proper(x'E9636F6C45'))", "text:E9636F6C65"},
        {"hex(proper(x'20C3A96C45'))", "text:20C3A96C65"},
        {"hex(proper(x'FF61'))", "text:FF61"},
        {"proper('1st PLACE')", "text:1st Place"},
        {"difference(x'41C2', 'AB')", "integer:4"},
        {"difference(x'41C2', 'A')", "integer:3"},
        {"difference(x'E96D696C65', 'Mile')", "integer:4"},
    };
    EXPECT_EXPRESSIONS(cases);
}

// Copies stop at the value's first NUL: the bytes before it, once.
TEST_F(TextFunctionTest, ReplicateOfABlobWithAnEmbeddedNul) {
    const ExprCase cases[] = {
        {"hex(replicate(x'610062', 3))", "text:61"},
        {"hex(replicate(x'006162', 3))", "text:"},
        {"hex(replicate(x'6162', 3))", "text:616261626162"},
        {"replicate(x'610062', 0)", "text:"},
    };
    EXPECT_EXPRESSIONS(cases);
}

TEST_F(TextFunctionTest, ResultsOverTheLengthLimitAreTooBig) {
    const std::string tooBig = "error:string or blob too big";
    // These sizes would overflow 64-bit arithmetic: 2 * 4611686018427387904 is 2^63, and 3 *
    // 6148914691236517206 is 2^64 + 2, which would wrap to a harmless-looking 2. The IS NULL case
    // shows that the outcome is an error and not a NULL result.
    const ExprCase defaults[] = {
        {"padl('a', 9223372036854775807)", tooBig},
        {"padr('a', 9223372036854775807)", tooBig},
        {"padc('a', 9223372036854775807)", tooBig},
        {"replicate('ab', 4611686018427387904)", tooBig},
        {"replicate('abc', 6148914691236517206)", tooBig},
        {"replicate(x'610062', 9223372036854775807)", tooBig},
        {"padl('a', 9223372036854775807) IS NULL", tooBig},
    };
    EXPECT_EXPRESSIONS(defaults);

    // Applies to this connection, which TearDown closes, so it is not restored.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 100);
    // The limit counts bytes and includes 100 itself. A two-byte character padded to 100
    // characters needs 2 + 99 = 101 bytes and fails. The blob with a NUL is measured at its full 3
    // bytes, 3 * 40 = 120, although copying would stop after the first.
    const ExprCase limited[] = {
        {"length(padl('ab', 100))", "integer:100"},
        {"padl('ab', 101)", tooBig},
        {"length(padr(x'C3A9', 99))", "integer:99"},  // 2 + 98 bytes
        {"padr(x'C3A9', 100)", tooBig},
        {"length(padc('ab', 100))", "integer:100"},
        {"padc('ab', 101)", tooBig},
        {"length(replicate('abcd', 25))", "integer:100"},
        {"replicate('abcd', 26)", tooBig},
        {"replicate(x'610062', 40)", tooBig},
    };
    EXPECT_EXPRESSIONS(limited);
}

TEST_F(TextFunctionTest, WorksOnTableRows) {
    Exec("CREATE TABLE names(n TEXT); INSERT INTO names VALUES ('anna'), (NULL), ('Robert smith');");
    // The coalesce calls keep the NULL row visible, as group_concat leaves out NULLs. Codes A550
    // and R616 agree nowhere, giving 0; Robert smith and Rupert share R616, giving 4.
    EXPECT_EQ(Eval("(SELECT group_concat(coalesce(proper(n), '-') || ':' || coalesce(difference(n, 'Rupert'), '-'), ',') "
                   "FROM names)"),
              "text:Anna:0,-:-,Robert Smith:4");
}

// Result buffers the engine's allocator cannot provide give its out-of-memory
// error.
TEST_F(TextFunctionTest, ResultsBeyondTheHeapAreOutOfMemory) {
    // Leaves 4 MiB above the present use. The failing results need 40000000 and 20000000 bytes,
    // below SQLite's usual length limit, so memory is what runs out; the last case shows that the
    // connection still works afterwards.
    sqlite3_int64 previous = sqlite3_hard_heap_limit64(sqlite3_memory_used() + (4 << 20));
    const ExprCase cases[] = {
        {"replicate('ab', 20000000)", "error:out of memory"},
        {"padl('ab', 20000000)", "error:out of memory"},
        {"padc('ab', 20000000)", "error:out of memory"},
        {"length(replicate('ab', 1000))", "integer:2000"},
    };
    EXPECT_EXPRESSIONS(cases);
    // The limit is shared by the process and would otherwise affect later tests. The expectations
    // above are not fatal, so a mismatch still reaches this line.
    sqlite3_hard_heap_limit64(previous);
}
