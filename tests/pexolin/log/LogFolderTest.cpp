// Where the log goes on Linux: beside the host executable, or the user's
// state folder when that cannot be written.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>

#include <filesystem>
#include <string>

#include "pexolin/platform/LogFolder.h"

namespace {

// Checks the choice of the log folder, first from given values and then for the running process.
// ChooseLogFolder prefers the executable's folder if writable, then an absolute state folder, then
// the home folder, and falls back to the executable's folder when none of these is left. The
// second test compares FindSystemLogFolder with the path of the test's own executable.
TEST(LogFolderTest, ChoiceOfTheFolder) {
    const struct {
        const char* name;
        bool writable;
        const char* state;
        const char* home;
        const char* folder;
    } cases[] = {
        {"beside the executable", true, "/s", "/h", "/opt/app/Logs/"},
        {"state home", false, "/s", "/h", "/s/Pexolin/Logs/"},
        {"home without state home", false, nullptr, "/h", "/h/.local/state/Pexolin/Logs/"},
        {"relative state home is not used", false, "rel", "/h", "/h/.local/state/Pexolin/Logs/"},
        {"empty state home is not used", false, "", "/h", "/h/.local/state/Pexolin/Logs/"},
        {"nothing else", false, nullptr, nullptr, "/opt/app/Logs/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pexolin::platform::ChooseLogFolder("/opt/app/", c.writable, c.state, c.home), c.folder);
    }
}

TEST(LogFolderTest, SystemFolderIsBesideTheExecutable) {
    // This link names the running executable, so the expected folder holds wherever the tests are
    // built.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    const std::string expected = exe.parent_path().string() + "/Logs/";
    // In a folder without write access the other choice would apply, and the expectation below
    // would not hold.
    if (access(exe.parent_path().c_str(), W_OK) != 0) GTEST_SKIP() << "the test's folder cannot be written";
    EXPECT_EQ(pexolin::platform::FindSystemLogFolder(), expected);
    // The folder itself must exist after the call, not just its name.
    EXPECT_TRUE(std::filesystem::is_directory(expected));
}

}  // namespace
#endif
