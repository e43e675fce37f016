// The Windows form's platform services, checked under wine (the build runs
// it with xvfb-run): the helper window's device notices, the hand-over by
// WM_COPYDATA to a window "XTPMainFrame", the start of a program whose path
// holds blanks, named events and thread queues, and the real dialogs 101
// and 102 from the resource file, each closed with IDCANCEL, whose dialog
// manager still answers its own messages.
//   Win32Check.exe            runs the checks; exit code 0 when all hold
//   Win32Check.exe --echo F   writes its argument count and arguments to F
#include <windows.h>
#include <dbt.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "pexolin/DialogTables.h"
#include "pexolin/platform/DeviceWatch.h"
#include "pexolin/platform/DialogHost.h"
#include "pexolin/platform/HandOver.h"
#include "pexolin/platform/NamedFlag.h"
#include "pexolin/platform/ThreadQueue.h"
#include "tests/pexolin/win32/DeviceBroadcast.h"

#undef MessageBox

namespace {

// Runs the platform services one group after another against real windows, processes and threads,
// and counts the checks that fail. Each group reports through Check, which goes on after a
// failure, and wmain turns the count into the exit code. The program also plays the part of the
// program being started: CheckHandOver copies it under another name, and wmain recognises that
// name, writes its arguments to a file and leaves. The two sides agree only through that name and
// the path of the file.
int g_failures = 0;

void Check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) ++g_failures;
}

// wchar_t has 16 bits on Windows, so each unit is copied unchanged, surrogate pairs included.
std::u16string U16(const std::wstring& w) { return std::u16string(w.begin(), w.end()); }

void CheckDeviceNotices() {
    std::vector<int> events;
    // Records an arrival as 0 and a removal as 1.
    auto watch = pexolin::platform::StartSystemDeviceWatch([&](bool arrived) { events.push_back(arrived ? 0 : 1); });
    Check(watch != nullptr, "helper window made");
    HWND helper = FindWindowW(L"Holter Device Helper Window", L"Holter Device Helper Window");
    Check(helper != nullptr, "helper window found by class and title");
    // The messages below need a window to go to; the failure has already been counted.
    if (helper == nullptr) return;
    std::vector<unsigned char> recorder = InterfaceBroadcast(L"\\\\?\\USB#VID_04B4&PID_8618#0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
    // The same path as above except for the lower-case usb, vid and pid.
    std::vector<unsigned char> lower = InterfaceBroadcast(L"\\\\?\\usb#vid_04b4&pid_8618#0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
    DEV_BROADCAST_HDR volume{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_VOLUME, 0};
    // SendMessageW returns only after the window has handled the notice, so no message loop is
    // needed here.
    SendMessageW(helper, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(recorder.data()));
    SendMessageW(helper, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(recorder.data()));
    SendMessageW(helper, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(lower.data()));
    SendMessageW(helper, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume));
    // Four notices were sent and two events are expected: the lower-case path and the volume leave
    // no trace.
    Check(events == std::vector<int>({0, 1}), "arrival 0 and removal 1; lower case and volumes pass");
    watch.reset();
    Check(FindWindowW(L"Holter Device Helper Window", nullptr) == nullptr, "helper window gone with the watch");
}

std::vector<unsigned char> g_copied;
// Starts at a value other than 0, so that the later check for 0 shows that a message really came
// in.
ULONG_PTR g_dwData = 99;

LRESULT CALLBACK AnalysisProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        g_dwData = data->dwData;
        const unsigned char* p = static_cast<const unsigned char*>(data->lpData);
        // The sender's memory is valid only while the message is being handled, so the bytes are
        // copied.
        g_copied.assign(p, p + data->cbData);
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void CheckHandOver(const std::wstring& self) {
    // Has to run before the window below exists, as that window counts as the running program.
    Check(pexolin::platform::HandToRunningProgram(u"x.kmx") == pexolin::platform::HandOverResult::NotRunning,
          "no analysis window: not running");
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &AnalysisProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"XTPMainFrame";
    RegisterClassW(&windowClass);
    // The title is arbitrary, so the hand-over has to find the window by its class.
    HWND analysis = CreateWindowExW(0, L"XTPMainFrame", L"any title", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                                    nullptr, GetModuleHandleW(nullptr), nullptr);
    Check(analysis != nullptr, "analysis window made");
    std::u16string path = u"abcdef.kmx";
    Check(pexolin::platform::HandToRunningProgram(path) == pexolin::platform::HandOverResult::Handed, "path handed");
    Check(g_dwData == 0, "dwData 0");
    // The 10 units take 2 bytes each, which leaves no room for a terminating zero.
    Check(g_copied.size() == 20, "cbData 20 for 10 UTF-16 units");
    // The size is tested again first so that memcmp never reads beyond the copied bytes.
    Check(g_copied.size() == 20 && std::memcmp(g_copied.data(), path.data(), 20) == 0, "the path's bytes");
    DestroyWindow(analysis);

    // The program's path holds blanks; the file argument a blank and a
    // trailing backslash.
    CreateDirectoryW(L"C:\\pexolin check", nullptr);
    // The name has to contain "echo prog", because wmain chooses its role by it.
    std::wstring program = L"C:\\pexolin check\\echo prog.exe";
    Check(CopyFileW(self.c_str(), program.c_str(), FALSE) != FALSE, "echo program copied");
    std::wstring out = L"C:\\pexolin check\\arguments.txt";
    // Removes the result of an earlier run, which the loop below would otherwise accept at once.
    DeleteFileW(out.c_str());
    // By the usual Windows rules a backslash before a closing quote escapes that quote, so this
    // argument arrives intact only when the command line is built with care.
    std::wstring argument = L"C:\\pexolin check\\a file\\";
    int error = 0;
    // The echo program takes "--echo" from its own name's folder: the file
    // argument is what it writes out.
    Check(pexolin::platform::StartAnalysisProgram(U16(program), U16(argument), &error), "program started");
    std::string written;
    // The started program runs on its own, so the file is polled for about 6 seconds, 300 times 20
    // ms. A file that is still empty counts as not ready.
    for (int i = 0; i < 300 && written.empty(); ++i) {
        Sleep(20);
        FILE* f = _wfopen(out.c_str(), L"rb");
        if (f != nullptr) {
            char buffer[1024];
            size_t n = std::fread(buffer, 1, sizeof buffer, f);
            std::fclose(f);
            written.assign(buffer, n);
        }
    }
    // The count is 2 because it includes the program's own name; only the argument itself follows.
    Check(written == "2|C:\\pexolin check\\a file\\|", "one argument, read back as given");
    Check(!pexolin::platform::StartAnalysisProgram(u"C:\\no such\\program.exe", u"x", &error) && error != 0,
          "missing program fails with the system's code");
}

DWORD WINAPI PostTwice(LPVOID id) {
    // The pointer argument carries the queue id itself and is never dereferenced.
    uint32_t queue = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(id));
    pexolin::platform::PostThreadMessageTo(queue, 0x5678, 1, 7);
    pexolin::platform::PostQuitTo(queue);
    return 0;
}

void CheckFlagsAndQueues() {
    auto a = pexolin::platform::OpenNamedFlag("ReadDevice");
    auto b = pexolin::platform::OpenNamedFlag("ReadDevice");
    Check(a && b, "named events opened");
    if (a && b) {
        Check(!a->IsSet(), "new event clear");
        // Set through one holder and read through the other, which works only if both names lead
        // to the same event.
        b->Set();
        Check(a->IsSet(), "set seen by the other holder");
    }
    // Made before the thread starts, because the thread posts to this queue's id.
    pexolin::platform::ThreadQueue queue;
    HANDLE poster = CreateThread(nullptr, 0, &PostTwice, reinterpret_cast<LPVOID>(static_cast<uintptr_t>(queue.Id())),
                                 0, nullptr);
    pexolin::platform::ThreadMessage m;
    bool got = queue.Get(m) && m.message == 0x5678 && m.wParam == 1 && m.lParam == 7;
    // The second Get has to return false, since the quit was posted after the message.
    Check(got && !queue.Get(m), "thread message then quit");
    WaitForSingleObject(poster, INFINITE);
    CloseHandle(poster);
}

// Ends its dialog with Cancel as soon as it runs.
class CancelAtOnce : public pexolin::platform::DialogHandler {
public:
    explicit CancelAtOnce(pexolin::platform::DialogHost& host) : host_(host) {}
    bool OnInitDialog() override {
        host_.SetText(pexolin::kIdcName, u"\u5f20\u4e09");
        host_.PostToSelf(pexolin::platform::kUserMessage + 9, 0, 0);
        return true;
    }
    void OnCommand(int id) override {
        commands.push_back(id);
        if (id == pexolin::platform::kIdCancel) host_.EndDialog(pexolin::platform::kIdCancel);
    }
    void OnCloseRequest() override {}
    intptr_t OnPostedMessage(uint32_t, uintptr_t, intptr_t) override {
        ++posted;
        if (posted > 1) return 0;
        name = host_.GetText(pexolin::kIdcName);
        HWND dialog = GetActiveWindow();
        // The dialog manager answers its own messages; another number of the
        // user range that the library did not post does not reach us.
        defaultId = SendMessageW(dialog, DM_GETDEFID, 0, 0);
        SendMessageW(dialog, WM_USER + 7, 0, 0);
        // Press Cancel as a user would.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    }
    std::vector<int> commands;
    std::u16string name;
    LRESULT defaultId = 0;
    int posted = 0;

private:
    pexolin::platform::DialogHost& host_;
};

void CheckDialogs() {
    for (const pexolin::platform::DialogSpec* spec : {&pexolin::DataImportDialogSpec(), &pexolin::InitDialogSpec()}) {
        auto host = pexolin::platform::NewSystemDialogHost();
        CancelAtOnce handler(*host);
        int result = host->RunModal(*spec, handler);
        std::printf("dialog %d ended with %d\n", spec->id, result);
        Check(result == pexolin::platform::kIdCancel, "real dialog closed with IDCANCEL");
        Check(handler.name == u"\u5f20\u4e09", "Chinese name kept by the edit");
        Check(handler.defaultId == MAKELRESULT(IDOK, DC_HASDEFID), "DM_GETDEFID answers the default button OK");
        Check(handler.posted == 1, "only the posted message reached the handler");
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring self = argv[0];
    // The copy made by CheckHandOver ends in this branch and does not run the checks again.
    if (std::wcsstr(argv[0], L"echo prog") != nullptr) {
        FILE* f = _wfopen(L"C:\\pexolin check\\arguments.txt", L"wb");
        if (f == nullptr) return 1;
        std::fprintf(f, "%d|", argc);
        for (int i = 1; i < argc; ++i) {
            // A length of -1 makes the count include the terminating zero, so the buffer has room
            // for it and %s stops there.
            int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
            std::string utf8(static_cast<size_t>(n), '\0');
            WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, &utf8[0], n, nullptr, nullptr);
            std::fprintf(f, "%s|", utf8.c_str());
        }
        std::fclose(f);
        return 0;
    }
    wchar_t full[MAX_PATH];
    // argv[0] may be a relative name, while CheckHandOver needs a path it can copy from.
    GetModuleFileNameW(nullptr, full, MAX_PATH);
    self = full;
    CheckDeviceNotices();
    CheckHandOver(self);
    CheckFlagsAndQueues();
    CheckDialogs();
    std::printf("%d failed\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
