// HID devices on Linux through hidapi's hidraw backend. The report lengths
// come from the report descriptor that sysfs shows beside the hidraw node.
#include <hidapi/hidapi.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dravabp/platform/HidPort.h"
#include "dravabp/platform/HidReportDescriptor.h"

namespace drav {
namespace platform {

namespace {

// Size of the stack buffer ReadDescriptorLengths reads into; bytes beyond it are not parsed.
const size_t kMaxDescriptor = 4096;

// Owns the hidapi handle from construction on and closes it when destroyed, so nobody else may
// close it. OpenPath builds a port only from a handle that did open.
class HidapiPort : public HidPort {
public:
    explicit HidapiPort(hid_device* device) : m_device(device) {}
    ~HidapiPort() override { hid_close(m_device); }

    int ReadReport(uint8_t* buffer, int size, int timeoutMs) override {
        if (!buffer || size <= 0) return 0;
        // hidapi takes a negative time-out as waiting for ever; here it becomes 0, which returns
        // at once. The result is 0 when no report came in time and -1 on a device error.
        int n = hid_read_timeout(m_device, buffer, static_cast<size_t>(size),
                                 timeoutMs < 0 ? 0 : timeoutMs);
        return n < 0 ? -1 : n;
    }
    // hidraw takes a report at once or fails; there is no write time-out.
    int WriteReport(const uint8_t* report, int size, int) override {
        // hidapi expects the report id in the first byte, 0 for a device without numbered reports,
        // and size counts that byte.
        if (!report || size <= 0) return 0;
        int n = hid_write(m_device, report, static_cast<size_t>(size));
        return n < 0 ? -1 : n;
    }

private:
    hid_device* m_device;
};

// Reads the report descriptor of the hidraw node at path ("/dev/hidrawN").
bool ReadDescriptorLengths(const char* path, HidReportLengths* lengths) {
    // "/dev/hidraw3" gives the name hidraw3 and the file
    // /sys/class/hidraw/hidraw3/device/report_descriptor. A path whose last element does not begin
    // with "hidraw" has no such folder and fails here.
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    if (std::strncmp(name, "hidraw", 6) != 0) return false;
    std::string file = std::string("/sys/class/hidraw/") + name + "/device/report_descriptor";
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    uint8_t descriptor[kMaxDescriptor];
    size_t length = std::fread(descriptor, 1, sizeof descriptor, f);
    std::fclose(f);
    // An empty file fails too, although the parser by itself would accept a zero length and report
    // both sizes as 0.
    return length > 0 && ParseHidReportLengths(descriptor, length, lengths);
}

// Saturates instead of wrapping: 65536 becomes 65535, where a plain cast would give 0.
uint16_t Clamp16(uint32_t value) { return value > 0xFFFFu ? 0xFFFFu : static_cast<uint16_t>(value); }

// Opens the device at path with its report lengths; nullptr when it cannot
// be opened or its descriptor read.
std::unique_ptr<HidPort> OpenPath(const char* path, uint16_t* inputReportLength,
                                  uint16_t* outputReportLength) {
    hid_device* device = hid_open_path(path);
    if (!device) return nullptr;
    HidReportLengths lengths;
    // No HidapiPort owns the handle yet, so this failure path has to close it by hand.
    if (!ReadDescriptorLengths(path, &lengths)) {
        hid_close(device);
        return nullptr;
    }
    // Written only once nothing can fail any more, so a rejected device leaves the caller's values
    // alone. Either pointer may be null when the length is not wanted.
    if (inputReportLength) *inputReportLength = Clamp16(lengths.input);
    if (outputReportLength) *outputReportLength = Clamp16(lengths.output);
    return std::unique_ptr<HidPort>(new HidapiPort(device));
}

// Compares the ids again because hidapi reads a 0 in hid_enumerate as a wildcard; an id of 0
// matches only devices that really report 0.
bool Matches(const hid_device_info* info, uint16_t vendorId, uint16_t productId) {
    return info->path && info->vendor_id == vendorId && info->product_id == productId;
}

}  // namespace

// Takes the first matching device that can be opened and whose descriptor parses; one that fails
// is passed over for the next.
std::unique_ptr<HidPort> FindSystemHidDevice(uint16_t vendorId, uint16_t productId,
                                             uint16_t* inputReportLength,
                                             uint16_t* outputReportLength) {
    if (hid_init() != 0) return nullptr;
    hid_device_info* list = hid_enumerate(vendorId, productId);
    std::unique_ptr<HidPort> found;
    for (hid_device_info* info = list; info && !found; info = info->next)
        if (Matches(info, vendorId, productId)) found = OpenPath(info->path, inputReportLength, outputReportLength);
    // The paths belong to the list, so it is freed only after OpenPath has used them.
    hid_free_enumeration(list);
    return found;
}

// The index counts matching devices from 0 in hidapi's order, whether or not they can be opened.
// If the chosen one fails, the result is nullptr and no later device is tried.
std::unique_ptr<HidPort> FindSystemHidDeviceAt(uint16_t vendorId, uint16_t productId, int index,
                                               uint16_t* inputReportLength,
                                               uint16_t* outputReportLength) {
    if (index < 0 || hid_init() != 0) return nullptr;
    hid_device_info* list = hid_enumerate(vendorId, productId);
    std::unique_ptr<HidPort> found;
    int seen = 0;
    for (hid_device_info* info = list; info; info = info->next) {
        if (!Matches(info, vendorId, productId)) continue;
        if (seen++ == index) {
            found = OpenPath(info->path, inputReportLength, outputReportLength);
            break;
        }
    }
    hid_free_enumeration(list);
    return found;
}

// The limit applies to all HID interfaces walked, not to the matches, which is why the enumeration
// is unfiltered. With a limit of 3 and matches in first and fourth place the count is 1. A limit
// of 0 or less gives 0.
int CountSystemHidDevices(uint16_t vendorId, uint16_t productId, int maxInterfaces) {
    if (hid_init() != 0) return 0;
    hid_device_info* list = hid_enumerate(0, 0);
    int count = 0;
    int interfaces = 0;
    for (hid_device_info* info = list; info && interfaces < maxInterfaces; info = info->next, ++interfaces)
        if (Matches(info, vendorId, productId)) ++count;
    hid_free_enumeration(list);
    return count;
}

}  // namespace platform
}  // namespace drav
