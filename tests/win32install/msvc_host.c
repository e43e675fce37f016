/* A Windows host application built for the Visual C++ target (clang
 * --target=i686-pc-windows-msvc, lld-link) against the installed .lib
 * files, without a C runtime: its entry point is mainCRTStartup itself and
 * the few kernel32 functions it needs are declared here. It calls exports of
 * both DLLs that need no recorder; the exit code says whether they answered
 * as without a recorder. */
#include <DravABPDevice.h>
#include <Pexolin.h>

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);

static void say(const char* text)
{
    unsigned long size = 0, written = 0;
    while (text[size] != '\0') ++size;
    WriteFile(GetStdHandle((unsigned long)-11), text, size, &written, 0); /* STD_OUTPUT_HANDLE */
}

void __cdecl mainCRTStartup(void)
{
    int answered = DravABP_GetVersionCode() > 0 && DravABP_IsDeviceOpened() == 0 && IsFoundHolterDevice() == 0;
    say(answered ? "Visual C++ host: both DLLs answered\n" : "Visual C++ host: unexpected answers\n");
    ExitProcess(answered ? 0 : 1);
}
