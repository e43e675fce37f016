// cmake --install puts the Holter library where a host's build finds it:
// the shared library with its soname and only the exports visible, the
// public header (valid C), the pkg-config file and the CMake package.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/ScratchFolder.h"

namespace {

// Installs the library into a scratch prefix and uses it as a host project would. SetUp runs the
// install for each test and finds the library folder, which the tests then inspect with binary
// tools or pass to a compiler. Output returns what a shell command prints, while the build checks
// go by the exit status of std::system.
std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
    return out;
}

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* binary = PEXOLIN_BUILD_TREE;
        prefix = scratch.File("prefix");
        ASSERT_EQ(std::system(("cmake --install '" + std::string(binary) + "' --prefix '" + prefix + "' >/dev/null").c_str()), 0);
        // The folder is searched for because its name under the prefix depends on the system. The
        // format %h prints the file's directory without a line end, so the result can go straight
        // into a path. It is empty if the library was not installed.
        libdir = Output("find '" + prefix + "' -name 'libPexolin.so.1' -printf '%h'");
        ASSERT_FALSE(libdir.empty());
    }
    ScratchFolder scratch;
    std::string prefix, libdir;
};

TEST_F(InstallTest, LibraryCarriesItsSonameAndOnlyTheExports) {
    EXPECT_NE(Output("readelf -d '" + libdir + "/libPexolin.so.1'").find("Library soname: [libPexolin.so.1]"),
              std::string::npos);
    // The third column of nm is the symbol's name. Names with a leading underscore are left out,
    // and sorting makes the list comparable with a fixed text, so one more or one fewer export
    // fails.
    std::string exports =
        Output("nm -D --defined-only '" + libdir + "/libPexolin.so.1' | awk '{print $3}' | grep -v '^_' | sort");
    EXPECT_EQ(exports,
              "HolterGetDeviceInfo\nHolterImportDataFile\nHolterInitDialog\nHolterReadDataDialog\n"
              "HolterRegisterDeviceNotification\nHolterReopenDataFile\nIsFoundHolterDevice\n");
    EXPECT_TRUE(std::ifstream(prefix + "/include/Pexolin.h").good());
}

TEST_F(InstallTest, HostBuildsWithPkgConfig) {
    // The program includes nothing but the public header, so that header must also bring in NULL.
    // With -Werror any warning it causes in C99 fails the build.
    std::string source = scratch.Write("host.c",
                                       "#include <Pexolin.h>\n"
                                       "int main(void) { return HolterRegisterDeviceNotification(NULL, 1); }\n");
    std::string command = "cc -std=c99 -Wall -Wextra -Werror '" + source + "' -o '" + scratch.File("host") +
                          "' $(PKG_CONFIG_PATH='" + libdir + "/pkgconfig' pkg-config --cflags --libs pexolin)";
    // The host is compiled and linked but not run.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(InstallTest, HostBuildsWithTheCMakePackage) {
    std::filesystem::create_directories(scratch.File("consumer"));
    // The project enables C alone, so the package must be usable without a C++ compiler being set
    // up by the host. It also has to accept a request for version 1.
    scratch.Write("consumer/CMakeLists.txt",
                  "cmake_minimum_required(VERSION 3.20)\nproject(Host C)\n"
                  "find_package(Pexolin 1 REQUIRED)\n"
                  "add_executable(host host.c)\ntarget_link_libraries(host PRIVATE Pexolin::Pexolin)\n");
    scratch.Write("consumer/host.c",
                  "#include <Pexolin.h>\nint main(void) { return IsFoundHolterDevice() < 0; }\n");
    std::string build = scratch.File("consumer-build");
    // The build runs only if configuring succeeded; either failure gives a nonzero status.
    std::string command = "cmake -S '" + scratch.File("consumer") + "' -B '" + build + "' -DCMAKE_PREFIX_PATH='" +
                          prefix + "' >/dev/null && cmake --build '" + build + "' >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
