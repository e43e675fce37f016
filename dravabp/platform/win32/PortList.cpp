// The COM ports of the "Ports" device class on Windows, through SetupAPI
// loaded at run time and each port's registry value "PortName".
#include "dravabp/platform/PortList.h"

#include "dravabp/platform/win32/Win32Api.h"

namespace drav {
namespace platform {

namespace {

// Collects the name, description, hardware id, service and instance id of the present devices in
// the "Ports" class. ListSystemPorts loads the library, resolves a function table, then walks the
// device set and passes that table to the readers. A lookup set beforehand takes the place of both
// the loading and the address search. This limit is in bytes, so the text buffers hold 256 wide
// characters.
const DWORD kMaxProperty = 512;

PortListProcLookup g_lookup = nullptr;

struct SetupApi {
    decltype(&::SetupDiOpenDevRegKey) OpenDevRegKey = nullptr;
    decltype(&::SetupDiClassGuidsFromNameW) ClassGuidsFromName = nullptr;
    decltype(&::SetupDiGetClassDevsW) GetClassDevs = nullptr;
    decltype(&::SetupDiGetDeviceRegistryPropertyW) GetDeviceRegistryProperty = nullptr;
    decltype(&::SetupDiGetDeviceInstanceIdW) GetDeviceInstanceId = nullptr;
    decltype(&::SetupDiDestroyDeviceInfoList) DestroyDeviceInfoList = nullptr;
    decltype(&::SetupDiEnumDeviceInfo) EnumDeviceInfo = nullptr;
    decltype(&::RegQueryValueExW) QueryValue = nullptr;
    decltype(&::RegCloseKey) CloseKey = nullptr;
};

template <typename F>
bool Find(HMODULE module, const char* name, F* function) {
    // With a lookup in force the module is null and is not consulted.
    FARPROC proc = g_lookup ? g_lookup(name) : GetProcAddress(module, name);
    *function = reinterpret_cast<F>(reinterpret_cast<void*>(proc));
    return proc != nullptr;
}

// SETUPAPI.DLL for one walk, released with the object.
class SetupApiLibrary {
public:
    SetupApiLibrary() : m_module(g_lookup ? nullptr : LoadLibraryW(L"SETUPAPI.DLL")) {}
    ~SetupApiLibrary() {
        if (m_module) {
            // FreeLibrary may change the thread's last error, so it is saved around the call; the
            // caller of ListSystemPorts can still read why the listing failed.
            DWORD error = GetLastError();
            FreeLibrary(m_module);
            SetLastError(error);
        }
    }
    // A copy would release the same module a second time.
    SetupApiLibrary(const SetupApiLibrary&) = delete;
    SetupApiLibrary& operator=(const SetupApiLibrary&) = delete;

    bool Loaded() const { return m_module != nullptr || g_lookup != nullptr; }

    bool Resolve(SetupApi* api) const {
        // Find stands to the left of "&& all", so one missing function does not stop the search
        // for the rest.
        bool all = Find(m_module, "SetupDiOpenDevRegKey", &api->OpenDevRegKey);
        all = Find(m_module, "SetupDiClassGuidsFromNameW", &api->ClassGuidsFromName) && all;
        all = Find(m_module, "SetupDiGetClassDevsW", &api->GetClassDevs) && all;
        all = Find(m_module, "SetupDiGetDeviceRegistryPropertyW", &api->GetDeviceRegistryProperty) && all;
        all = Find(m_module, "SetupDiGetDeviceInstanceIdW", &api->GetDeviceInstanceId) && all;
        all = Find(m_module, "SetupDiDestroyDeviceInfoList", &api->DestroyDeviceInfoList) && all;
        all = Find(m_module, "SetupDiEnumDeviceInfo", &api->EnumDeviceInfo) && all;
        // The registry functions are linked directly and need no search, but a lookup must supply
        // them too, or Resolve fails.
        if (g_lookup) {
            all = Find(m_module, "RegQueryValueExW", &api->QueryValue) && all;
            all = Find(m_module, "RegCloseKey", &api->CloseKey) && all;
        } else {
            api->QueryValue = ::RegQueryValueExW;
            api->CloseKey = ::RegCloseKey;
        }
        return all;
    }

private:
    HMODULE m_module;
};

// Text of a wide buffer that may lack its terminator.
std::wstring BoundedText(const wchar_t* text, size_t maxChars) {
    size_t n = 0;
    while (n < maxChars && text[n] != L'\0') ++n;
    return std::wstring(text, n);
}

std::wstring ReadPortName(const SetupApi& api, HDEVINFO set, SP_DEVINFO_DATA* device) {
    HKEY key = api.OpenDevRegKey(set, device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    // SetupDiOpenDevRegKey reports failure as INVALID_HANDLE_VALUE, not as null.
    if (key == nullptr || key == INVALID_HANDLE_VALUE) return std::wstring();
    wchar_t buffer[kMaxProperty / sizeof(wchar_t)] = {};
    DWORD type = 0;
    DWORD size = sizeof buffer;
    LONG rc = api.QueryValue(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    api.CloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return std::wstring();
    // The registry does not promise a terminator, and size counts bytes. "COM3" stored with its
    // terminator gives 10 bytes, so at most 5 characters are scanned and the text ends after 4.
    return BoundedText(buffer, size / sizeof(wchar_t));
}

// A plain-string device property; empty when it cannot be read or has
// another type. With lastOfMulti, the last string of a multi-string.
std::wstring ReadProperty(const SetupApi& api, HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property,
                          bool lastOfMulti) {
    // The two extra characters are not offered to the call, so they stay zero behind a property
    // that fills the whole limit.
    wchar_t buffer[kMaxProperty / sizeof(wchar_t) + 2] = {};
    DWORD type = 0;
    if (!api.GetDeviceRegistryProperty(set, device, property, &type, reinterpret_cast<BYTE*>(buffer),
                                       kMaxProperty, nullptr))
        return std::wstring();
    const size_t chars = kMaxProperty / sizeof(wchar_t);
    if (!lastOfMulti) return type == REG_SZ ? BoundedText(buffer, chars) : std::wstring();
    std::wstring last;
    // Steps over one string and its terminator at a time until an empty string or the limit. For
    // "A", "BC" and the closing zero, pos goes 0, 2, 5 and "BC" is returned.
    for (size_t pos = 0; pos < chars && buffer[pos] != L'\0';) {
        last = BoundedText(buffer + pos, chars - pos);
        pos += last.size() + 1;
    }
    return last;
}

}  // namespace

// The pointer is read again at several steps of a listing, so it must not change while
// ListSystemPorts runs.
void SetPortListProcLookup(PortListProcLookup lookup) { g_lookup = lookup; }

// Found ports are appended; entries already in the vector stay. True means the walk took place,
// even when it added nothing.
bool ListSystemPorts(std::vector<SystemPortInfo>& ports) {
    // Declared first so that it is destroyed last: the pointers in api are valid only while the
    // library stays loaded.
    SetupApiLibrary library;
    if (!library.Loaded()) return false;
    SetupApi api;
    if (!library.Resolve(&api)) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return false;
    }
    DWORD count = 0;
    GUID first;
    // Room for one GUID is offered. A class name with several ends in ERROR_INSUFFICIENT_BUFFER,
    // which is accepted because the walk uses only the first.
    if (!api.ClassGuidsFromName(L"Ports", &first, 1, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    if (count == 0) return false;
    HDEVINFO set = api.GetClassDevs(&first, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return false;
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!api.EnumDeviceInfo(set, index, &device)) break;
        std::wstring portName = ReadPortName(api, set, &device);
        // The core keeps only "COM<digits>"; devices without a name are skipped.
        if (portName.empty()) continue;
        SystemPortInfo info;
        info.portName = portName;
        info.description = ReadProperty(api, set, &device, SPDRP_DEVICEDESC, false);
        info.hardwareId = ReadProperty(api, set, &device, SPDRP_HARDWAREID, true);
        info.service = ReadProperty(api, set, &device, SPDRP_SERVICE, false);
        // One character more than the call is told about, so the zeroed last one ends the text in
        // any case.
        wchar_t instance[kMaxProperty / sizeof(wchar_t) + 1] = {};
        if (api.GetDeviceInstanceId(set, &device, instance, kMaxProperty / sizeof(wchar_t), nullptr))
            info.instanceId = BoundedText(instance, kMaxProperty / sizeof(wchar_t));
        ports.push_back(info);
    }
    api.DestroyDeviceInfoList(set);
    return true;
}

}  // namespace platform
}  // namespace drav
