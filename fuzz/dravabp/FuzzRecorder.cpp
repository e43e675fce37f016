// The fuzzed recorder: its serial and HID input comes from the fuzz input.
#include "FuzzRecorder.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "DravABPDevice.h"
#include "MemoryVfs.h"
#include "dravabp/platform/HidPort.h"
#include "dravabp/platform/SerialPort.h"
#include "dravabp/transport/CDravHIDDevice.h"
#include "support/ManualClock.h"

namespace {

FuzzInput* g_input = nullptr;

// Each read takes a length byte and then up to that many bytes of input: a
// reply in pieces, or nothing (a time-out) once the input is used up.
class FuzzSerialPort : public drav::platform::SerialPort {
public:
    bool SetLine(int, int) override { return true; }
    bool SetTimeouts(int, int, int, int) override { return true; }
    int Read(uint8_t* buffer, int count) override {
        if (!g_input || g_input->Empty() || count <= 0) return 0;
        size_t piece = std::min<size_t>(g_input->Byte(), static_cast<size_t>(count));
        return static_cast<int>(g_input->Take(buffer, piece));
    }
    int Write(const uint8_t*, int count) override { return count; }
    void DiscardInput() override {}
    void DiscardOutput() override {}
    void ClearErrors() override {}
};

// Each input report is a length byte and that many bytes (at most the
// report length); a length of 255 is a failed device.
class FuzzHidPort : public drav::platform::HidPort {
public:
    int ReadReport(uint8_t* buffer, int size, int) override {
        if (!g_input || g_input->Empty() || size <= 0) return 0;
        uint8_t length = g_input->Byte();
        if (length == 255) return -1;
        return static_cast<int>(g_input->Take(buffer, std::min<size_t>(length, static_cast<size_t>(size))));
    }
    int WriteReport(const uint8_t*, int size, int) override { return size; }
};

void RemoveScratchFolder();

// The read-out's folder. Its record files live in the in-memory file layer;
// the folder itself is real, for what the library asks of the file system,
// and goes when the process ends.
std::string ScratchFolder() {
    // Never destroyed: the removal at exit still needs the name.
    static const std::string& folder = *[] {
        std::string name = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/fuzz_dravabp.XXXXXX";
        const char* made = mkdtemp(&name[0]);
        if (!made) return new std::string("/tmp");
        std::atexit(RemoveScratchFolder);
        return new std::string(made);
    }();
    return folder;
}

void RemoveScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(ScratchFolder(), ignored);
}

void EmptyScratchFolder() {
    memoryvfs::RemoveAll();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(ScratchFolder(), ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

}  // namespace

void InstallFuzzedPorts() {
    memoryvfs::Install();
    // A fixed zone in the environment: local times then need no zone file.
    setenv("TZ", "CST-8", 1);
    drav::platform::SetSerialPortFactory(
        [](int) { return std::unique_ptr<drav::platform::SerialPort>(new FuzzSerialPort); });
    drav::platform::SetHidDeviceFinder([](uint16_t vendor, uint16_t product, uint16_t* in, uint16_t* out) {
        if (vendor != drav::CDravHIDDevice::RecorderVendorId || product != drav::CDravHIDDevice::RecorderProductId)
            return std::unique_ptr<drav::platform::HidPort>();
        if (in) *in = 64;
        if (out) *out = 64;
        return std::unique_ptr<drav::platform::HidPort>(new FuzzHidPort);
    });
}

void RunRecorderExports(FuzzInput& input, int transportType) {
    static ScopedManualClock clock;
    g_input = &input;
    if (DravABP_OpenDevice(3, transportType) == 1) {
        char text[512];
        for (int step = 0; step < 12 && !input.Empty(); ++step) {
            switch (input.Byte() % 12) {
            case 0: {
                SystemInfo info;
                DravABP_GetSystemInfo(&info);
                break;
            }
            case 1:
                DravABP_GetOemInfo(text, input.Byte());
                break;
            case 2: {
                ResultRecord result;
                DravABP_GetResultInfo(&result, input.U16());
                break;
            }
            case 3: {
                int16_t values[1024];
                DravABP_GetResultData(values, input.U16() % 1025, input.U16());
                break;
            }
            case 4: {
                SystemInfo info;
                input.Fill(info);
                DravABP_Init(&info, input.Byte());
                break;
            }
            case 5:
                DravABP_SyncTime();
                break;
            case 6:
                DravABP_Reboot();
                break;
            case 7:
                DravABP_RecordStart();
                break;
            case 8:
                DravABP_GetSystemInfo_json(text, sizeof text);
                break;
            case 9: {
                std::string request = "{\"OutDir\":\"" + ScratchFolder() + "\",\"PatientName\":\"fuzz\"}";
                DravABP_ReadData_json(request.c_str(), 0, text, sizeof text);
                EmptyScratchFolder();
                break;
            }
            case 10:
                DravABP_Init_json("{\"SampleMode\":1,\"SampleConfig\":\"15,30\"}", 0, text, sizeof text);
                break;
            default:
                DravABP_GetFlag(input.Byte());
                break;
            }
        }
    }
    DravABP_CloseDevice();
    g_input = nullptr;
}
