// Device watch on Windows: the hidden "Holter Device Helper Window" of the
// loading thread, registered for the arrival and removal of every device
// interface; its class is registered under the library's own instance.
// Presence: the present devices of all setup classes, by instance id.
#include "pexolin/platform/DeviceWatch.h"

#include <windows.h>
#include <dbt.h>
#include <setupapi.h>

#include <cwchar>

#include "pexolin/platform/win32/Module.h"

namespace pexolin {
namespace platform {

namespace {

constexpr const wchar_t* kHelperClass = L"Holter Device Helper Window";
constexpr const wchar_t* kRecorderIdentity = L"VID_04B4&PID_8618";
// GUID_DEVCLASS_USB; with DEVICE_NOTIFY_ALL_INTERFACE_CLASSES it plays no part.
const GUID kUsbClass = {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

class HelperWindow : public DeviceWatch {
public:
    explicit HelperWindow(DeviceEventSink sink) : sink_(std::move(sink)) {}

    bool Create() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &HelperWindow::Proc;
        windowClass.hInstance = LibraryInstance();
        windowClass.lpszClassName = kHelperClass;
        RegisterClassW(&windowClass);  // a class of that name that exists already is used
        window_ = CreateWindowExW(0, kHelperClass, kHelperClass, 0, 0, 0, 0, 0, nullptr, nullptr, LibraryInstance(),
                                  nullptr);
        if (window_ == nullptr) return false;
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = kUsbClass;
        // Without it the library runs without notices.
        notify_ = RegisterDeviceNotificationW(window_, &filter,
                                              DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
        return true;
    }

    ~HelperWindow() override {
        if (notify_ != nullptr) UnregisterDeviceNotification(notify_);
        if (window_ != nullptr) DestroyWindow(window_);
        UnregisterClassW(kHelperClass, LibraryInstance());
    }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<HelperWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self != nullptr && message == WM_DEVICECHANGE &&
            (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) && lParam != 0) {
            auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
            if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
                auto* device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
                if (std::wcsstr(device->dbcc_name, kRecorderIdentity) != nullptr && self->sink_)
                    self->sink_(wParam == DBT_DEVICEARRIVAL);
            }
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    DeviceEventSink sink_;
    HWND window_ = nullptr;
    HDEVNOTIFY notify_ = nullptr;
};

}  // namespace

std::unique_ptr<DeviceWatch> StartSystemDeviceWatch(DeviceEventSink sink) {
    auto window = std::make_unique<HelperWindow>(std::move(sink));
    if (!window->Create()) return nullptr;
    return window;
}

bool IsSystemHolterDevicePresent() {
    HDEVINFO devices = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    if (devices == INVALID_HANDLE_VALUE) return false;
    bool found = false;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD index = 0; !found && SetupDiEnumDeviceInfo(devices, index, &info); ++index) {
        wchar_t id[260] = {};
        if (!SetupDiGetDeviceInstanceIdW(devices, &info, id, 260, nullptr)) break;
        found = std::wcsstr(id, kRecorderIdentity) != nullptr;
    }
    SetupDiDestroyDeviceInfoList(devices);
    return found;
}

}  // namespace platform
}  // namespace pexolin
