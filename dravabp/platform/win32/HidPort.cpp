// HID devices on Windows: the SetupAPI device interfaces of the HID class,
// HidD_/HidP_ for ids and report lengths, and overlapped report I/O that
// waits on an event.
#include "dravabp/platform/HidPort.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "dravabp/platform/win32/Win32Api.h"

namespace drav {
namespace platform {

namespace {

const HidApi* g_api = nullptr;

const HidApi& Api() { return g_api ? *g_api : SystemHidApi(); }

class Win32HidPort : public HidPort {
public:
    Win32HidPort(HANDLE handle, uint16_t inputLength, uint16_t outputLength)
        : m_handle(handle),
          m_event(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
          m_input(inputLength ? inputLength : 1),
          m_output(outputLength ? outputLength : 1) {}
    ~Win32HidPort() override {
        Api().CloseHandle(m_handle);
        if (m_event) CloseHandle(m_event);
    }

    int ReadReport(uint8_t* buffer, int size, int timeoutMs) override {
        if (!buffer || size <= 0) return 0;
        DWORD got = 0;
        if (!Transfer(false, timeoutMs, &got)) return -1;
        size_t n = got < static_cast<DWORD>(size) ? got : static_cast<size_t>(size);
        std::copy(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(n), buffer);
        return static_cast<int>(n);
    }

    int WriteReport(const uint8_t* report, int size, int timeoutMs) override {
        if (!report || size <= 0) return 0;
        std::fill(m_output.begin(), m_output.end(), 0);
        size_t n = static_cast<size_t>(size) < m_output.size() ? static_cast<size_t>(size) : m_output.size();
        std::copy(report, report + n, m_output.begin());
        DWORD sent = 0;
        if (!Transfer(true, timeoutMs, &sent)) return -1;
        return sent == 0 ? 0 : size;
    }

private:
    // One overlapped transfer of a whole report, waited for up to timeoutMs
    // and cancelled when the wait runs out (bytes 0). False when it failed.
    bool Transfer(bool write, int timeoutMs, DWORD* bytes) {
        *bytes = 0;
        if (!m_event) return false;
        ResetEvent(m_event);
        OVERLAPPED overlapped{};
        overlapped.hEvent = m_event;
        BOOL started = write ? Api().WriteFile(m_handle, m_output.data(), static_cast<DWORD>(m_output.size()),
                                               nullptr, &overlapped)
                             : Api().ReadFile(m_handle, m_input.data(), static_cast<DWORD>(m_input.size()),
                                              nullptr, &overlapped);
        if (!started && GetLastError() != ERROR_IO_PENDING) return false;
        DWORD wait = WaitForSingleObject(m_event, timeoutMs < 0 ? 0 : static_cast<DWORD>(timeoutMs));
        if (wait != WAIT_OBJECT_0) {
            // Cancel, then wait for the transfer to end, so the buffer is
            // not written to later.
            Api().CancelIo(m_handle);
            DWORD ignored = 0;
            Api().GetOverlappedResult(m_handle, &overlapped, &ignored, TRUE);
            ResetEvent(m_event);
            return true;
        }
        BOOL done = Api().GetOverlappedResult(m_handle, &overlapped, bytes, FALSE);
        ResetEvent(m_event);
        return done != FALSE;
    }

    HANDLE m_handle;
    HANDLE m_event;
    std::vector<uint8_t> m_input;
    std::vector<uint8_t> m_output;
};

// Device path of one interface of the set; empty when it cannot be read.
std::wstring InterfacePath(const HidApi& api, HDEVINFO set, SP_DEVICE_INTERFACE_DATA* iface) {
    DWORD size = 0;
    api.GetDeviceInterfaceDetail(set, iface, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return std::wstring();
    std::vector<uint8_t> storage(size + sizeof(wchar_t));
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!api.GetDeviceInterfaceDetail(set, iface, detail, size, nullptr, nullptr)) return std::wstring();
    return std::wstring(detail->DevicePath);
}

// Walks the present HID interfaces in their order, at most maxInterfaces of
// them, opening each with the access and flags given. Each one whose
// attributes carry the ids goes to visit, which owns the handle from then on
// and returns true to go on; the others are closed.
template <typename Visit>
void WalkMatching(const HidApi& api, uint16_t vendorId, uint16_t productId, int maxInterfaces, DWORD access,
                  DWORD flags, Visit visit) {
    GUID hidGuid;
    api.GetHidGuid(&hidGuid);
    HDEVINFO set = api.GetClassDevs(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return;
    for (DWORD index = 0; index < static_cast<DWORD>(maxInterfaces > 0 ? maxInterfaces : 0); ++index) {
        SP_DEVICE_INTERFACE_DATA iface{};
        iface.cbSize = sizeof iface;
        if (!api.EnumDeviceInterfaces(set, nullptr, &hidGuid, index, &iface)) break;
        std::wstring path = InterfacePath(api, set, &iface);
        if (path.empty()) continue;
        HANDLE handle = api.CreateFile(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, flags, nullptr);
        if (handle == INVALID_HANDLE_VALUE) continue;
        HIDD_ATTRIBUTES attributes{};
        attributes.Size = sizeof attributes;
        if (!api.GetAttributes(handle, &attributes) || attributes.VendorID != vendorId ||
            attributes.ProductID != productId) {
            api.CloseHandle(handle);
            continue;
        }
        if (!visit(handle)) break;
    }
    api.DestroyDeviceInfoList(set);
}

// The port of an open matching device with its report lengths from the
// capabilities; nullptr (the handle closed) when they cannot be read.
std::unique_ptr<HidPort> OpenWithCaps(const HidApi& api, HANDLE handle, uint16_t* inputReportLength,
                                      uint16_t* outputReportLength) {
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!api.GetPreparsedData(handle, &preparsed)) {
        api.CloseHandle(handle);
        return nullptr;
    }
    HIDP_CAPS caps{};
    NTSTATUS status = api.GetCaps(preparsed, &caps);
    api.FreePreparsedData(preparsed);
    if (status != HIDP_STATUS_SUCCESS) {
        api.CloseHandle(handle);
        return nullptr;
    }
    if (inputReportLength) *inputReportLength = caps.InputReportByteLength;
    if (outputReportLength) *outputReportLength = caps.OutputReportByteLength;
    return std::unique_ptr<HidPort>(new Win32HidPort(handle, caps.InputReportByteLength, caps.OutputReportByteLength));
}

}  // namespace

const HidApi& SystemHidApi() {
    static const HidApi api = {
        ::HidD_GetHidGuid,   ::SetupDiGetClassDevsW,   ::SetupDiEnumDeviceInterfaces,
        ::SetupDiGetDeviceInterfaceDetailW, ::SetupDiDestroyDeviceInfoList, ::CreateFileW,
        ::HidD_GetAttributes, ::HidD_GetPreparsedData, ::HidP_GetCaps,
        ::HidD_FreePreparsedData, ::ReadFile, ::WriteFile,
        ::GetOverlappedResult, ::CancelIo, ::CloseHandle,
    };
    return api;
}

void SetHidApi(const HidApi* api) { g_api = api; }

std::unique_ptr<HidPort> FindSystemHidDevice(uint16_t vendorId, uint16_t productId,
                                             uint16_t* inputReportLength,
                                             uint16_t* outputReportLength) {
    const HidApi& api = Api();
    std::unique_ptr<HidPort> found;
    // The first matching interface that opens with its capabilities wins.
    WalkMatching(api, vendorId, productId, INT_MAX, GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED,
                 [&](HANDLE handle) {
                     found = OpenWithCaps(api, handle, inputReportLength, outputReportLength);
                     return !found;
                 });
    return found;
}

std::unique_ptr<HidPort> FindSystemHidDeviceAt(uint16_t vendorId, uint16_t productId, int index,
                                               uint16_t* inputReportLength,
                                               uint16_t* outputReportLength) {
    if (index < 0) return nullptr;
    const HidApi& api = Api();
    std::unique_ptr<HidPort> found;
    int seen = 0;
    WalkMatching(api, vendorId, productId, INT_MAX, GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED,
                 [&](HANDLE handle) {
                     if (seen++ != index) {
                         api.CloseHandle(handle);
                         return true;
                     }
                     found = OpenWithCaps(api, handle, inputReportLength, outputReportLength);
                     return false;
                 });
    return found;
}

int CountSystemHidDevices(uint16_t vendorId, uint16_t productId, int maxInterfaces) {
    const HidApi& api = Api();
    int count = 0;
    // Opened without access rights: enough for the attributes.
    WalkMatching(api, vendorId, productId, maxInterfaces, 0, 0, [&](HANDLE handle) {
        ++count;
        api.CloseHandle(handle);
        return true;
    });
    return count;
}

}  // namespace platform
}  // namespace drav
