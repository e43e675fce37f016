// The Windows form's resource file carries the same dialogs and strings as
// the control tables and the string table every other backend uses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pexolin/DialogTables.h"
#include "pexolin/base/StringTable.h"
#include "tests/pexolin/dialogs/RcText.h"

namespace {

// Reads the resource file as trimmed lines and compares them with text built from the tables in
// the program. FindDialog cuts one dialog out of the lines, and the tests rebuild its header, its
// controls and the string table in the same notation. The comparison is by exact text and order,
// so a table and the resource file have to be changed together. The last test looks at the string
// lookups alone.
std::vector<std::string> RcLines() {
    const char* source = std::getenv("DRAV_SOURCE_DIR");
    std::string path = std::string(source ? source : ".") + "/pexolin/res/Pexolin.rc";
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        size_t end = line.find_last_not_of(" \t\r");
        lines.push_back(start == std::string::npos ? std::string() : line.substr(start, end - start + 1));
    }
    return lines;
}

// The statements of one dialog: its header lines, then the control lines.
struct RcDialog {
    std::vector<std::string> header;
    std::vector<std::string> controls;
};

// The id has to stand at the start of the line, so looking for 101 does not stop at 1101. For an
// id that is not found, both lists stay empty.
RcDialog FindDialog(const std::vector<std::string>& lines, int id) {
    RcDialog dialog;
    std::string start = std::to_string(id) + " DIALOGEX";
    size_t i = 0;
    while (i < lines.size() && lines[i].rfind(start, 0) != 0) ++i;
    for (; i < lines.size() && lines[i] != "BEGIN"; ++i) dialog.header.push_back(lines[i]);
    // The first increment steps over BEGIN.
    for (++i; i < lines.size() && lines[i] != "END"; ++i) dialog.controls.push_back(lines[i]);
    return dialog;
}

TEST(ResourceFile, IsUtf8) {
    std::vector<std::string> lines = RcLines();
    bool found = false;
    // Code page 65001 is UTF-8; without this line the resource compiler could read the non-ASCII
    // texts in another encoding.
    for (const std::string& line : lines) found = found || line == "#pragma code_page(65001)";
    EXPECT_TRUE(found);
}

TEST(ResourceFile, DialogsMatchTheControlTables) {
    std::vector<std::string> lines = RcLines();
    for (const pexolin::platform::DialogSpec* spec :
         {&pexolin::DataImportDialogSpec(), &pexolin::InitDialogSpec()}) {
        SCOPED_TRACE(spec->id);
        RcDialog dialog = FindDialog(lines, spec->id);
        // The header is compared as a whole, so an additional statement before BEGIN fails the
        // test just as a changed one does.
        std::vector<std::string> header = {
            std::to_string(spec->id) + " DIALOGEX 0, 0, " + std::to_string(spec->width) + ", " +
                std::to_string(spec->height),
            "STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU",
            "CAPTION \"" + std::string(spec->caption) + "\"",
            "FONT " + std::to_string(spec->fontPoints) + ", \"" + spec->fontName + "\", 400, 0, 0x86",
        };
        EXPECT_EQ(dialog.header, header);
        // This has to stop the test, because the loop below indexes the lines by the table's
        // count.
        ASSERT_EQ(dialog.controls.size(), static_cast<size_t>(spec->controlCount));
        for (int i = 0; i < spec->controlCount; ++i) {
            SCOPED_TRACE(spec->controls[i].id);
            EXPECT_EQ(dialog.controls[i], rctext::ControlLine(spec->controls[i]));
        }
    }
}

TEST(ResourceFile, StringTableMatches) {
    std::vector<std::string> lines = RcLines();
    size_t i = 0;
    while (i < lines.size() && lines[i] != "STRINGTABLE") ++i;
    // Fails when there is no STRINGTABLE, and also makes sure that the line after it exists before
    // it is read.
    ASSERT_LT(i + 1, lines.size());
    ASSERT_EQ(lines[i + 1], "BEGIN");
    std::vector<std::string> entries;
    // Starts two lines further on, behind STRINGTABLE and BEGIN.
    for (i += 2; i < lines.size() && lines[i] != "END"; ++i) entries.push_back(lines[i]);
    std::vector<std::string> expected;
    for (int id = 2001; id <= 2013; ++id) {
        // A null text must not reach the string built on the next line.
        ASSERT_NE(pexolin::StringTableText(id), nullptr) << id;
        expected.push_back(std::to_string(id) + ", \"" + pexolin::StringTableText(id) + "\"");
    }
    EXPECT_EQ(entries, expected);
}

TEST(StringTable, TextsAsTheDialogsShowThem) {
    EXPECT_EQ(pexolin::LoadTableString(2008), u"The operation fails\uFF01Please re-insert the holter device!");
    EXPECT_EQ(pexolin::LoadTableString(2004), u"Channel");
    // The ids 2000 and 2014 lie just outside the table. For a missing id one function gives an
    // empty string, the other a null pointer.
    EXPECT_EQ(pexolin::LoadTableString(2000), u"");
    EXPECT_EQ(pexolin::StringTableText(2014), nullptr);
}

}  // namespace
