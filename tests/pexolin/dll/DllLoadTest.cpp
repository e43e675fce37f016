// Pexolin.dll as a host loads it (Windows form, under wine): the load starts
// the hidden helper window, the seven exports are found by name, a device
// notice to the helper window reaches the registered host window, a dialog
// export without a recorder shows its real message box, the resources the dialogs and boxes are made from are in the DLL, and
// unloading removes the window again.
#ifdef _WIN32
#include <windows.h>
#include <dbt.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "Pexolin.h"
#include "pexolin/PexolinApp.h"
#include "pexolin/base/StringTable.h"
#include "tests/pexolin/win32/DeviceBroadcast.h"

namespace {

constexpr const wchar_t* kHelper = L"Holter Device Helper Window";
constexpr UINT kHostMessage = WM_APP + 7;

std::wstring DllPath() {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    folder.erase(folder.find_last_of(L"\\/") + 1);
    return folder + L"Pexolin.dll";
}

// The helper window of this process (test programs run side by side, each
// with the DLL loaded).
HWND OwnHelperWindow() {
    for (HWND w = FindWindowExW(nullptr, nullptr, kHelper, kHelper); w != nullptr;
         w = FindWindowExW(nullptr, w, kHelper, kHelper)) {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (process == GetCurrentProcessId()) return w;
    }
    return nullptr;
}

// The library loaded for one test, unloaded at its end.
class PexolinDll : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryW(DllPath().c_str());
        ASSERT_NE(module_, nullptr) << "LoadLibraryW failed with " << GetLastError();
    }
    void TearDown() override {
        if (module_ != nullptr) {
            EXPECT_TRUE(FreeLibrary(module_));
        }
    }
    template <typename F>
    F Export(const char* name) {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }
    HMODULE module_ = nullptr;
};

TEST_F(PexolinDll, LoadFindsTheExportsAndStartsTheHelperWindow) {
    for (const char* name : {"HolterReadDataDialog", "HolterInitDialog", "HolterGetDeviceInfo", "IsFoundHolterDevice",
                             "HolterRegisterDeviceNotification", "HolterImportDataFile", "HolterReopenDataFile"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(GetProcAddress(module_, name), nullptr);
    }
    HWND helper = OwnHelperWindow();
    ASSERT_NE(helper, nullptr);
    // The helper window's class belongs to the DLL, not to the program.
    EXPECT_EQ(reinterpret_cast<HMODULE>(GetClassLongPtrW(helper, GCLP_HMODULE)), module_);
    // Wine's WinUSB device interfaces are empty: no recorder.
    EXPECT_EQ(Export<int (*)()>("IsFoundHolterDevice")(), 0);
}

TEST_F(PexolinDll, DeviceNoticesReachTheRegisteredHostWindow) {
    HWND host = CreateWindowExW(0, L"STATIC", L"host", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    auto registerHost = Export<int (*)(HWND, uint32_t)>("HolterRegisterDeviceNotification");
    EXPECT_EQ(registerHost(nullptr, kHostMessage), 0);
    EXPECT_EQ(registerHost(host, kHostMessage), 1);
    HWND helper = OwnHelperWindow();
    ASSERT_NE(helper, nullptr);
    std::vector<unsigned char> recorder =
        InterfaceBroadcast(L"\\\\?\\USB#VID_04B4&PID_8618#0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
    std::vector<unsigned char> other =
        InterfaceBroadcast(L"\\\\?\\USB#VID_04B4&PID_8619#0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
    SendMessageW(helper, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(recorder.data()));
    SendMessageW(helper, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(other.data()));
    SendMessageW(helper, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(recorder.data()));
    std::vector<WPARAM> codes;
    MSG msg;
    while (PeekMessageW(&msg, host, kHostMessage, kHostMessage, PM_REMOVE)) {
        EXPECT_EQ(msg.lParam, 0);
        codes.push_back(msg.wParam);
    }
    EXPECT_EQ(codes, (std::vector<WPARAM>{static_cast<WPARAM>(pexolin::HostNotifyArrived),
                                          static_cast<WPARAM>(pexolin::HostNotifyRemoved)}));
    DestroyWindow(host);
}

// Dialogs 101 and 102 and the string table, compiled from the UTF-8
// resource file, are the DLL's own and hold the library's texts.
TEST_F(PexolinDll, CarriesItsDialogsAndStringTable) {
    for (int dialog : {101, 102}) {
        SCOPED_TRACE(dialog);
        EXPECT_NE(FindResourceW(module_, MAKEINTRESOURCEW(dialog), reinterpret_cast<LPCWSTR>(RT_DIALOG)), nullptr);
    }
    for (int id = pexolin::kStrMale; id <= pexolin::kStrNoPatientFile; ++id) {
        SCOPED_TRACE(id);
        const wchar_t* text = nullptr;
        int length = LoadStringW(module_, static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&text), 0);
        ASSERT_GT(length, 0);
        std::u16string loaded(text, text + length);
        EXPECT_TRUE(loaded == pexolin::LoadTableString(id));
    }
}

// The boxes of this process that a watcher found, closed with IDCANCEL as
// a user's Esc closes them: title and text of each.
struct ShownBoxes {
    std::vector<std::wstring> titles, texts;
};

BOOL CALLBACK CloseBox(HWND window, LPARAM context) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window) || std::wcscmp(className, L"#32770") != 0)
        return TRUE;
    auto* shown = reinterpret_cast<ShownBoxes*>(context);
    wchar_t title[128] = {}, text[256] = {};
    GetWindowTextW(window, title, 128);
    // 0xFFFF is the static text of a message box.
    GetDlgItemTextW(window, 0xFFFF, text, 256);
    shown->titles.emplace_back(title);
    shown->texts.emplace_back(text);
    PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    return FALSE;
}

TEST_F(PexolinDll, DialogExportWithoutRecorderShowsTheModulesBox) {
    ShownBoxes shown;
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        for (int i = 0; i < 1000 && !done; ++i) {
            EnumWindows(&CloseBox, reinterpret_cast<LPARAM>(&shown));
            Sleep(20);
        }
    });
    auto initDialog = Export<int (*)(const wchar_t*)>("HolterInitDialog");
    int result = initDialog(L"C:\\patient.xml");
    done = true;
    watcher.join();
    EXPECT_EQ(result, PexolinCannotOpen);
    ASSERT_EQ(shown.titles.size(), 1u);
    EXPECT_EQ(shown.titles[0], L"Pexolin");
    std::u16string expected = pexolin::LoadTableString(pexolin::kStrCannotConnect);
    EXPECT_EQ(shown.texts[0], std::wstring(expected.begin(), expected.end()));
}

TEST_F(PexolinDll, UnloadRemovesTheHelperWindow) {
    ASSERT_NE(OwnHelperWindow(), nullptr);
    ASSERT_TRUE(FreeLibrary(module_));
    module_ = nullptr;
    EXPECT_EQ(OwnHelperWindow(), nullptr);
}

}  // namespace
#endif
