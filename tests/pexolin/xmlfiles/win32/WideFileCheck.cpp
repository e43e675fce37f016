// Windows form of the files opened by wide paths, run under wine: a folder
// whose name has characters outside every ANSI code page (Chinese and one
// beyond U+FFFF) is written into and read back through OpenWideFile; the
// patient file's opening takes that file and refuses a device and a pipe.
#include <direct.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "pexolin/platform/WideFile.h"

using pexolin::platform::OpenRegularFileForReading;
using pexolin::platform::OpenWideFile;

namespace {

int Fail(const char* what) {
    std::printf("WideFileCheck: %s\n", what);
    return 1;
}

}  // namespace

int wmain() {
    wchar_t temp[MAX_PATH];
    if (GetTempPathW(MAX_PATH, temp) == 0) return Fail("no temporary folder");
    std::u16string folder = reinterpret_cast<const char16_t*>(temp);
    folder += u"\u75C5\u4EBA-\U0001F600-" + std::u16string(1, static_cast<char16_t>(u'0' + GetCurrentProcessId() % 10));
    _wmkdir(reinterpret_cast<const wchar_t*>(folder.c_str()));
    const std::u16string path = folder + u"\\patient.xml";
    const char content[] = "<Holter/>\n";

    std::FILE* out = OpenWideFile(path, "wb");
    if (out == nullptr) return Fail("cannot create the file");
    const bool written = std::fwrite(content, 1, sizeof content - 1, out) == sizeof content - 1;
    if (std::fclose(out) != 0 || !written) return Fail("cannot write the file");

    std::FILE* in = OpenRegularFileForReading(path);
    if (in == nullptr) return Fail("cannot open the file again");
    char back[64] = {};
    const size_t got = std::fread(back, 1, sizeof back, in);
    std::fclose(in);
    HANDLE pipe = CreateNamedPipeW(L"\\\\.\\pipe\\pexolin-widefile-check", PIPE_ACCESS_OUTBOUND,
                                   PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 0, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return Fail("cannot make a pipe");
    std::FILE* fromPipe = OpenRegularFileForReading(u"\\\\.\\pipe\\pexolin-widefile-check");
    CloseHandle(pipe);
    if (fromPipe != nullptr) return Fail("a pipe was taken for a patient file");
    if (OpenRegularFileForReading(u"NUL") != nullptr) return Fail("a device was taken for a patient file");
    if (OpenRegularFileForReading(folder) != nullptr) return Fail("a folder was taken for a patient file");
    _wremove(reinterpret_cast<const wchar_t*>(path.c_str()));
    _wrmdir(reinterpret_cast<const wchar_t*>(folder.c_str()));
    if (std::string(back, got) != content) return Fail("the file reads back other bytes");
    if (OpenWideFile(u"", "rb") != nullptr) return Fail("an empty path opened something");
    std::printf("WideFileCheck: ok\n");
    return 0;
}
