// The USB bridge on Windows through WinUSB: the devices of the bridge's
// vendor are listed, and their ids read, from the USB device interfaces of
// SetupAPI by the ids in their paths, without opening any; the opened
// device's interface 0 is taken by WinUsb_Initialize; transfers are synchronous pipe transfers with
// a pipe time-out, so no completion event is shared with anyone.
#include "pexolin/platform/UsbBridge.h"

#include <windows.h>
#include <initguid.h>
#include <setupapi.h>
#include <usbiodef.h>
#include <winusb.h>

#include <cwchar>
#include <string>
#include <vector>

namespace pexolin {
namespace platform {

namespace {

// Finds the USB devices of one vendor by their interface paths, opens one through WinUSB and moves
// data over its pipes. DeviceCount takes a new list of paths, and Open reads its index against the
// list last taken, so an index holds only until the next DeviceCount. Open stores the file and
// WinUSB handles together and passes the ids and bulk endpoints to TakeOpenDevice. BulkTransfer
// needs those handles, and Close releases them and calls ForgetOpenDevice.
constexpr const wchar_t* kVendorMark = L"vid_04b4";

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

// The four hexadecimal digits after mark in the lower-case path; false
// when they are not there.
bool HexAfter(const std::wstring& path, const wchar_t* mark, uint16_t& value) {
    size_t at = path.find(mark);
    if (at == std::wstring::npos) return false;
    at += std::wcslen(mark);
    if (at + 4 > path.size()) return false;
    unsigned v = 0;
    for (size_t i = at; i < at + 4; ++i) {
        wchar_t c = path[i];
        if (c >= L'0' && c <= L'9') {
            v = v * 16 + static_cast<unsigned>(c - L'0');
        } else if (c >= L'a' && c <= L'f') {
            v = v * 16 + static_cast<unsigned>(c - L'a' + 10);
        } else {
            return false;
        }
    }
    value = static_cast<uint16_t>(v);
    return true;
}

class WinUsbBridge : public OpenDeviceBridge {
public:
    ~WinUsbBridge() override { Close(); }

    int DeviceCount() override {
        TakeDeviceList();
        return static_cast<int>(m_paths.size());
    }

    // The ids the system put into the device's interface path.
    bool DeviceIds(int index, uint16_t& vendorId, uint16_t& productId) override {
        if (m_paths.empty()) TakeDeviceList();
        if (index < 0 || index >= static_cast<int>(m_paths.size())) return false;
        const std::wstring path = Lower(m_paths[static_cast<size_t>(index)]);
        uint16_t vid = 0, pid = 0;
        if (!HexAfter(path, L"vid_", vid) || !HexAfter(path, L"pid_", pid)) return false;
        vendorId = vid;
        productId = pid;
        return true;
    }

    bool Open(int index) override {
        // The earlier device is closed first, so a failed Open leaves none open.
        Close();
        // A list that has entries is kept, so that the index still means the device the caller
        // counted.
        if (m_paths.empty()) TakeDeviceList();
        if (index < 0 || index >= static_cast<int>(m_paths.size())) return false;
        // WinUsb_Initialize requires a handle opened with FILE_FLAG_OVERLAPPED, even though the
        // transfers here pass no OVERLAPPED and therefore block.
        HANDLE file = CreateFileW(m_paths[static_cast<size_t>(index)].c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        WINUSB_INTERFACE_HANDLE usb = nullptr;
        if (!WinUsb_Initialize(file, &usb)) {
            CloseHandle(file);
            return false;
        }
        USB_DEVICE_DESCRIPTOR descriptor{};
        ULONG got = 0;
        // A descriptor that arrives with fewer than its 18 bytes is treated as a failure, since
        // the ids are read from it below.
        if (!WinUsb_GetDescriptor(usb, USB_DEVICE_DESCRIPTOR_TYPE, 0, 0,
                                  reinterpret_cast<PUCHAR>(&descriptor), sizeof descriptor, &got) ||
            got < sizeof descriptor) {
            WinUsb_Free(usb);
            CloseHandle(file);
            return false;
        }
        m_file = file;
        m_usb = usb;
        TakeOpenDevice(descriptor.idVendor, descriptor.idProduct, BulkEndpoints(usb));
        return true;
    }

    void Close() override {
        // The WinUSB handle was made from the file handle, so it is freed first. The two tests let
        // Close run when nothing is open, as Open does at its start.
        if (m_usb) WinUsb_Free(m_usb);
        if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
        m_usb = nullptr;
        m_file = INVALID_HANDLE_VALUE;
        ForgetOpenDevice();
    }

    int BulkTransfer(uint8_t endpoint, uint8_t* data, int length, int timeoutMs) override {
        if (!m_usb || !data || length < 0) return -1;
        ULONG timeout = static_cast<ULONG>(timeoutMs);
        // The time-out is a setting of the pipe and stays until changed, so it is set before each
        // transfer. In WinUSB a value of 0 means no time-out.
        WinUsb_SetPipePolicy(m_usb, endpoint, PIPE_TRANSFER_TIMEOUT, sizeof timeout, &timeout);
        ULONG transferred = 0;
        // Bit 7 of the address gives the direction: 0x86 has it set and is read, 0x02 does not and
        // is written.
        const BOOL ok = (endpoint & 0x80)
                            ? WinUsb_ReadPipe(m_usb, endpoint, data, static_cast<ULONG>(length), &transferred, nullptr)
                            : WinUsb_WritePipe(m_usb, endpoint, data, static_cast<ULONG>(length), &transferred, nullptr);
        if (!ok) {
            // A pipe that timed out is left halted by WinUSB.
            if (GetLastError() == ERROR_SEM_TIMEOUT) WinUsb_AbortPipe(m_usb, endpoint);
            return -1;
        }
        return static_cast<int>(transferred);
    }

private:
    // The interface paths of present USB devices of the bridge's vendor.
    void TakeDeviceList() {
        m_paths.clear();
        HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USB_DEVICE, nullptr, nullptr,
                                            DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == INVALID_HANDLE_VALUE) return;
        SP_DEVICE_INTERFACE_DATA item{};
        item.cbSize = sizeof item;
        for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USB_DEVICE, i, &item); ++i) {
            DWORD needed = 0;
            // This call is expected to fail; it only puts the size of the detail data, path
            // included, into needed. If it gives no size, needed stays 0 and the entry is skipped.
            SetupDiGetDeviceInterfaceDetailW(set, &item, nullptr, 0, &needed, nullptr);
            if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
            std::vector<uint8_t> buffer(needed);
            auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
            // This must be the size of the fixed structure, not of the buffer, or the next call
            // fails. The buffer's own size goes in as needed.
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
            if (!SetupDiGetDeviceInterfaceDetailW(set, &item, detail, needed, nullptr, nullptr)) continue;
            const std::wstring path(detail->DevicePath);
            // The ids may be written in either case, so a lower-case copy is searched: VID_04B4
            // matches as vid_04b4. The path is stored as the system gave it.
            if (Lower(path).find(kVendorMark) != std::wstring::npos) m_paths.push_back(path);
        }
        SetupDiDestroyDeviceInfoList(set);
    }

    // The bulk endpoints of interface 0, setting 0.
    static std::vector<uint8_t> BulkEndpoints(WINUSB_INTERFACE_HANDLE usb) {
        std::vector<uint8_t> endpoints;
        USB_INTERFACE_DESCRIPTOR setting{};
        // A failed query gives an empty list, with which Open still succeeds.
        if (!WinUsb_QueryInterfaceSettings(usb, 0, &setting)) return endpoints;
        for (UCHAR i = 0; i < setting.bNumEndpoints; ++i) {
            WINUSB_PIPE_INFORMATION pipe{};
            // Pipes are queried by their index from 0, not by address. The PipeId stored below is
            // the address with its direction bit, the form BulkTransfer expects.
            if (WinUsb_QueryPipe(usb, 0, i, &pipe) && pipe.PipeType == UsbdPipeTypeBulk) {
                endpoints.push_back(pipe.PipeId);
            }
        }
        return endpoints;
    }

    std::vector<std::wstring> m_paths;
    // INVALID_HANDLE_VALUE marks no file because CreateFileW reports failure with it, whereas an
    // unset WinUSB handle is null.
    HANDLE m_file = INVALID_HANDLE_VALUE;
    WINUSB_INTERFACE_HANDLE m_usb = nullptr;
};

}  // namespace

std::unique_ptr<UsbBridge> OpenSystemUsbBridge() { return std::unique_ptr<UsbBridge>(new WinUsbBridge); }

}  // namespace platform
}  // namespace pexolin
