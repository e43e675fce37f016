// The log file: line format, levels, the size limit and its dated archive,
// reopening after a failed open, and whole lines under concurrent writers.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pexolin/LogCapture.h"
#include "pexolin/base/Log.h"

using pexolintest::LogCapture;

namespace {

// 20,971,520 bytes. A file of exactly this size is already moved when the log opens, and one byte
// less stays in place.
constexpr int64_t kLimit = 20 * 1024 * 1024;

// The error_code overload reports failure without throwing, and a failure becomes -1. That keeps a
// missing file (-1) apart from an empty one (0), which the archive checks below depend on.
int64_t FileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<int64_t>(size);
}

// A file of the given size (sparse where the file system allows).
void MakeSparse(const std::string& path, int64_t size) {
    // resize_file works only on an existing file, so the stream first creates it or empties an old
    // one. The bytes added by the resize read as zero.
    std::ofstream(path, std::ios::trunc).close();
    std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
}

// The class sits in the unnamed namespace on purpose of the macro test: the compiler's function
// signature then carries that namespace, and the logged name must come out as plain
// CallSite::Report.
class CallSite {
public:
    void Report() { PEX_LOG(pexolin::LogError, "value %d", 7); }
    void Fixed() { PEX_LOG_LINE(pexolin::LogInfo, "fixed text"); }
};

// Level 2 prints as "Error", a tab follows the level, and the path is reduced to its last part.
// The time is a fixed text because LogCapture supplies the clock through its now member.
TEST(LogTest, LineFormatCarriesLevelTimeFileFunctionAndLine) {
    LogCapture log;
    pexolin::WriteLogLine(2, "/src/HolterSource/ReadDevice.cpp", "CReadDevice::Open", 88, "text");
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "Error\t2024-05-01 10:11:12  file:ReadDevice.cpp func:CReadDevice::Open line:88 text");
}

// Both slash kinds end a folder name, also when mixed in one path. A path that ends in a slash
// leaves an empty name, so the line reads "file: func:f".
TEST(LogTest, SourceFileBaseName) {
    LogCapture log;
    const struct {
        const char* path;
        const char* base;
    } cases[] = {
        {"dir\\sub/name.ext", "name.ext"},
        {"dir\\sub\\name.ext", "name.ext"},
        {"name.ext", "name.ext"},
        {"/a/b/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Lines from the previous case would break the count of one below.
        log.Clear();
        pexolin::WriteLogLine(4, c.path, "f", 1, "m");
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0], std::string("Info\t2024-05-01 10:11:12  file:") + c.base +
                                      " func:f line:1 m");
    }
}

TEST(LogTest, LevelsAndEmptyMessages) {
    LogCapture log;
    const char* const names[] = {"Fatal", "Error", "Warning", "Info"};
    // The loop runs one step past each end of the valid range 1 to 4, so levels 0 and 5 show that
    // unknown levels write nothing.
    for (int level = 0; level <= 5; ++level) {
        SCOPED_TRACE(level);
        log.Clear();
        pexolin::WriteLogLine(level, "a.cpp", "f", 1, "m");
        // The line number 2 tells this entry from the one written by WriteLogLine just before.
        pexolin::LogFormat(level, "a.cpp", "f", 2, "n%d", level);
        const std::vector<std::string> lines = log.Lines();
        // This test has to come before names[level - 1], which would be read outside the array for
        // levels 0 and 5.
        if (level < 1 || level > 4) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], std::string(names[level - 1]) + "\t2024-05-01 10:11:12  file:a.cpp func:f line:1 m");
        EXPECT_EQ(lines[1], std::string(names[level - 1]) + "\t2024-05-01 10:11:12  file:a.cpp func:f line:2 n" +
                                std::to_string(level));
    }
    log.Clear();
    // Level 2 is valid, so it is the text alone that suppresses these two entries: a null format,
    // and a format whose result is empty.
    pexolin::LogFormat(2, "a.cpp", "f", 1, nullptr);
    pexolin::LogFormat(2, "a.cpp", "f", 1, "%s", "");
    EXPECT_TRUE(log.Lines().empty());
}

TEST(LogTest, NullTextsPrintAsNull) {
    LogCapture log;
    // Being volatile, the pointer must be read at run time, so the compiler can't treat the
    // argument as a known null and warn about it for %s.
    const char* volatile none = nullptr;
    pexolin::LogFormat(2, "a.cpp", "f", 1, "name(%s)", none);
    // ToUtf8Temp converts up to 2046 characters here. One more gives a null pointer instead of a
    // cut text, and that prints as (null). The temporaries live until the end of the full
    // LogFormat call, so the pointers from get() stay valid while the line is formatted.
    std::u16string longPath(2047, u'a');
    pexolin::LogFormat(2, "a.cpp", "f", 1, "path(%s) short(%s)", pexolin::ToUtf8Temp(longPath).get(),
                       pexolin::ToUtf8Temp(std::u16string(2046, u'b')).get());
    pexolin::LogFormat(2, "a.cpp", "f", 1, "wide(%s) null(%s)", pexolin::ToUtf8Temp(L"\u00e9t\u00e9").get(),
                       pexolin::ToUtf8Temp(nullptr).get());
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Error\t2024-05-01 10:11:12  file:a.cpp func:f line:1 name((null))");
    EXPECT_EQ(lines[1], "Error\t2024-05-01 10:11:12  file:a.cpp func:f line:1 path((null)) short(" +
                            std::string(2046, 'b') + ")");
    EXPECT_EQ(lines[2], "Error\t2024-05-01 10:11:12  file:a.cpp func:f line:1 wide(\xC3\xA9t\xC3\xA9) null((null))");
}

// The return type, the parameter list and the outer namespaces are dropped, leaving class and
// function. The template case matters because its return type has spaces and "::" of its own, and
// main shows that a function without a class stands alone.
TEST(LogTest, FunctionNamesAreClassQualified) {
    const struct {
        const char* signature;
        const char* name;
    } cases[] = {
        {"bool pexolin::CReadDevice::Open()", "CReadDevice::Open"},
        {"int pexolin::CReadDevice::ReadECGData(int&, pexolin::StreamTransfer&, int16_t*)",
         "CReadDevice::ReadECGData"},
        {"void {anonymous}::CallSite::Report()", "CallSite::Report"},
        {"void (anonymous namespace)::CallSite::Report()", "CallSite::Report"},
        {"std::vector<std::pair<int, int> > pexolin::A::B(const char*)", "A::B"},
        {"pexolin::CPrepareDeviceWnd::OnBnClickedOk", "CPrepareDeviceWnd::OnBnClickedOk"},
        {"int main()", "main"},
        {"virtual void pexolin::platform::X::Y() const", "X::Y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signature);
        EXPECT_EQ(pexolin::LogFunctionName(c.signature), c.name);
    }
}

TEST(LogTest, MacrosCarryTheCallSite) {
    LogCapture log;
    CallSite site;
    site.Report();
    site.Fixed();
    // The entries are compared by level, file, function and text without a line number, so code
    // can move within the file without breaking this test.
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{
                                 LogCapture::Entry("Error", "LogTest.cpp", "CallSite::Report", "value 7"),
                                 LogCapture::Entry("Info", "LogTest.cpp", "CallSite::Fixed", "fixed text")}));
}

TEST(LogTest, FileOfTheSizeLimitIsMovedAtOpening) {
    const struct {
        int64_t size;
        bool moved;
    } cases[] = {{kLimit, true}, {kLimit - 1, false}, {kLimit + 5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Each case needs a capture of its own. The archive name depends only on the date, so an
        // archive left by the first case would make the second one's check for -1 fail.
        LogCapture log;
        // The big file is put in place while the log is closed, since the size is checked when
        // InitLog opens it.
        pexolin::CloseLog();
        MakeSparse(log.LogPath(), c.size);
        pexolin::InitLog();
        pexolin::WriteLogLine(2, "a.cpp", "f", 1, "after");
        const std::string archive = log.Folder() + "Pexolin(2024-05-01).log";
        if (c.moved) {
            EXPECT_EQ(FileSize(archive), c.size);
            EXPECT_EQ(log.Lines(), std::vector<std::string>{
                                       "Error\t2024-05-01 10:11:12  file:a.cpp func:f line:1 after"});
        } else {
            EXPECT_EQ(FileSize(archive), -1);
            // The new line takes this file past the limit, yet no archive appears: the size counts
            // at opening, not at each write.
            EXPECT_GT(FileSize(log.LogPath()), c.size);
        }
    }
}

// An archive name that is already taken is not overwritten. The oversized log then stays where it
// is and goes on growing until an opening on another day finds a free name.
TEST(LogTest, SecondMoveOnTheSameDayKeepsTheFirstArchive) {
    LogCapture log;
    const std::string archive = log.Folder() + "Pexolin(2024-05-01).log";
    pexolin::CloseLog();
    MakeSparse(log.LogPath(), kLimit);
    pexolin::InitLog();
    ASSERT_EQ(FileSize(archive), kLimit);
    pexolin::CloseLog();
    MakeSparse(log.LogPath(), kLimit + 100);
    pexolin::InitLog();
    pexolin::WriteLogLine(2, "a.cpp", "f", 1, "still here");
    EXPECT_EQ(FileSize(archive), kLimit);
    EXPECT_GT(FileSize(log.LogPath()), kLimit + 100);
    // The next day's opening moves it to that day's name.
    pexolin::CloseLog();
    log.now.day = 2;
    pexolin::InitLog();
    EXPECT_GT(FileSize(log.Folder() + "Pexolin(2024-05-02).log"), kLimit + 100);
    // Zero rather than -1: InitLog has made a new, empty log after the move.
    EXPECT_EQ(FileSize(log.LogPath()), 0);
}

TEST(LogTest, EntriesReopenTheFileOnceItCanBeOpened) {
    LogCapture log;
    // The cast is needed where the preferred separator is a wide character, as on Windows.
    const std::string folder = log.Folder() + "later" + static_cast<char>(std::filesystem::path::preferred_separator);
    pexolin::platform::SetLogFolderFinder([folder] { return folder; });
    // A file where the folder should be: neither the folder nor the log
    // file can be made.
    std::ofstream(log.Folder() + "later").close();
    pexolin::InitLog();
    pexolin::WriteLogLine(2, "a.cpp", "f", 1, "dropped");
    ASSERT_TRUE(std::filesystem::remove(log.Folder() + "later"));
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    // The full log is put in place before the next entry, so the late opening done by WriteLogLine
    // must apply the size limit just as InitLog does.
    MakeSparse(folder + "Pexolin.log", kLimit);
    pexolin::WriteLogLine(2, "a.cpp", "f", 1, "first kept");
    EXPECT_EQ(FileSize(folder + "Pexolin(2024-05-01).log"), kLimit);
    std::ifstream in(folder + "Pexolin.log");
    std::string line;
    // The first line of the new file is the second entry, so the one written while the file
    // couldn't be opened was not kept for later.
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "Error\t2024-05-01 10:11:12  file:a.cpp func:f line:1 first kept");
}

TEST(LogTest, ConcurrentWritersGiveWholeLines) {
    LogCapture log;
    constexpr int kLines = 10000;
    // The two texts differ in length, so pieces of one line mixed into another would give a line
    // that isn't expected.
    auto writer = [](const char* text) {
        for (int i = 0; i < kLines; ++i) pexolin::LogFormat(2, "t.cpp", "w", i, "%s %d", text, i);
    };
    std::thread a(writer, "first-writer-with-a-longer-text");
    std::thread b(writer, "second");
    a.join();
    b.join();
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u * kLines);
    // Sets are compared because the order between the threads isn't fixed. The 20,000 expected
    // lines all differ, so this together with the count above proves that each was written exactly
    // once.
    std::set<std::string> expected;
    for (int i = 0; i < kLines; ++i) {
        for (const char* text : {"first-writer-with-a-longer-text", "second"}) {
            expected.insert("Error\t2024-05-01 10:11:12  file:t.cpp func:w line:" + std::to_string(i) + " " +
                            text + " " + std::to_string(i));
        }
    }
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
}

}  // namespace
