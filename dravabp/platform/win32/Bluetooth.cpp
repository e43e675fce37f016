// Known Bluetooth devices on Windows: a Winsock lookup over the containers
// of the Bluetooth name space. The host initialises Winsock; without it the
// lookup cannot begin.
#include "dravabp/platform/Bluetooth.h"

#include <vector>

#include "dravabp/platform/win32/Win32Api.h"

namespace drav {
namespace platform {

namespace {

// Runs one begin, next, end sequence of a Winsock lookup and appends a device for each result with
// a usable Bluetooth address. The three calls go through a function table that can be replaced,
// with the system's own as the default. The return value counts the devices appended, or is -1
// when the lookup cannot begin; entries already in the vector stay.
const DWORD kResultBuffer = 5000;

// Not owned: a table set here must outlive its use, and null selects the system's.
const BluetoothLookupApi* g_api = nullptr;

const BluetoothLookupApi& Api() { return g_api ? *g_api : SystemBluetoothLookupApi(); }

}  // namespace

const BluetoothLookupApi& SystemBluetoothLookupApi() {
    static const BluetoothLookupApi api = {::WSALookupServiceBeginW, ::WSALookupServiceNextW,
                                           ::WSALookupServiceEnd};
    return api;
}

void SetBluetoothLookupApi(const BluetoothLookupApi* api) { g_api = api; }

int ListKnownBluetoothDevices(std::vector<BluetoothDevice>& devices) {
    const BluetoothLookupApi& api = Api();
    WSAQUERYSETW query{};
    query.dwSize = sizeof query;
    query.dwNameSpace = NS_BTH;
    HANDLE lookup = nullptr;
    const DWORD flags = LUP_CONTAINERS | LUP_RETURN_NAME | LUP_RETURN_ADDR;
    if (api.Begin(&query, flags, &lookup) != 0) return -1;
    // Aligned storage for the result set the lookup fills.
    std::vector<uint64_t> storage((kResultBuffer + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    int count = 0;
    for (;;) {
        // Set again each round, because the call may overwrite it with the size it needs.
        DWORD size = kResultBuffer;
        auto* result = reinterpret_cast<WSAQUERYSETW*>(storage.data());
        *result = WSAQUERYSETW{};
        result->dwSize = sizeof(WSAQUERYSETW);
        result->dwNameSpace = NS_BTH;
        // A non-zero return, normally the end of the results, stops the loop and keeps what was
        // found.
        if (api.Next(lookup, flags, &size, result) != 0) break;
        if (result->dwNumberOfCsAddrs != 1 || !result->lpcsaBuffer ||
            !result->lpcsaBuffer->RemoteAddr.lpSockaddr ||
            result->lpcsaBuffer->RemoteAddr.iSockaddrLength < static_cast<int>(sizeof(SOCKADDR_BTH)))
            continue;
        const auto* address = reinterpret_cast<const SOCKADDR_BTH*>(result->lpcsaBuffer->RemoteAddr.lpSockaddr);
        BluetoothDevice device;
        if (result->lpszServiceInstanceName) device.name = result->lpszServiceInstanceName;
        // A Bluetooth address fills the low 48 bits; the mask clears the upper 16.
        device.address = address->btAddr & 0xFFFFFFFFFFFFull;
        devices.push_back(device);
        ++count;
    }
    api.End(lookup);
    return count;
}

}  // namespace platform
}  // namespace drav
