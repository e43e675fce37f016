// The device-interface broadcast that Windows sends with WM_DEVICECHANGE,
// for the tests of the helper window (Windows only).
#ifndef TESTS_PEXOLIN_WIN32_DEVICEBROADCAST_H
#define TESTS_PEXOLIN_WIN32_DEVICEBROADCAST_H

#include <windows.h>
#include <dbt.h>

#include <cwchar>
#include <vector>

// A device-interface broadcast with the given interface name.
inline std::vector<unsigned char> InterfaceBroadcast(const wchar_t* name) {
    size_t size = sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) + std::wcslen(name) * sizeof(wchar_t);
    std::vector<unsigned char> bytes(size, 0);
    auto* b = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(bytes.data());
    b->dbcc_size = static_cast<DWORD>(size);
    b->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    std::wcscpy(b->dbcc_name, name);
    return bytes;
}

#endif
