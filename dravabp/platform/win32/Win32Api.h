// Tables of the Windows functions behind the HID search, the COM-port list
// and the Bluetooth lookup. The library calls them only through these
// tables, so a test can put recorded answers in place of the system's.
#ifndef DRAVABP_PLATFORM_WIN32_WIN32API_H
#define DRAVABP_PLATFORM_WIN32_WIN32API_H

#include <winsock2.h>
#include <windows.h>
#include <setupapi.h>
#include <ws2bth.h>

// mingw's HID headers lack C linkage for C++.
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}

namespace drav {
namespace platform {

// HID devices: the device-interface search and overlapped report I/O (the
// waits themselves are on real events).
struct HidApi {
    decltype(&::HidD_GetHidGuid) GetHidGuid;
    decltype(&::SetupDiGetClassDevsW) GetClassDevs;
    decltype(&::SetupDiEnumDeviceInterfaces) EnumDeviceInterfaces;
    decltype(&::SetupDiGetDeviceInterfaceDetailW) GetDeviceInterfaceDetail;
    decltype(&::SetupDiDestroyDeviceInfoList) DestroyDeviceInfoList;
    decltype(&::CreateFileW) CreateFile;
    decltype(&::HidD_GetAttributes) GetAttributes;
    decltype(&::HidD_GetPreparsedData) GetPreparsedData;
    decltype(&::HidP_GetCaps) GetCaps;
    decltype(&::HidD_FreePreparsedData) FreePreparsedData;
    decltype(&::ReadFile) ReadFile;
    decltype(&::WriteFile) WriteFile;
    decltype(&::GetOverlappedResult) GetOverlappedResult;
    decltype(&::CancelIo) CancelIo;
    decltype(&::CloseHandle) CloseHandle;
};
const HidApi& SystemHidApi();
// The table in force; nullptr puts the system's back.
void SetHidApi(const HidApi* api);

// Looks up one function of the COM-port list by its name ("SetupDiEnumDeviceInfo",
// "RegQueryValueExW", ...); nullptr when it is missing.
using PortListProcLookup = FARPROC (*)(const char* name);
// Replaces the loading of SETUPAPI.DLL: the functions then come from the
// lookup; nullptr loads the system's again.
void SetPortListProcLookup(PortListProcLookup lookup);

// The Winsock name-space lookup of Bluetooth devices.
struct BluetoothLookupApi {
    decltype(&::WSALookupServiceBeginW) Begin;
    decltype(&::WSALookupServiceNextW) Next;
    decltype(&::WSALookupServiceEnd) End;
};
const BluetoothLookupApi& SystemBluetoothLookupApi();
// The table in force; nullptr puts the system's back.
void SetBluetoothLookupApi(const BluetoothLookupApi* api);

}  // namespace platform
}  // namespace drav

#endif
