// The JSON requests of DravABP_Init_json and DravABP_ReadData_json, sent to
// the simulated recorder. The read-out's record-file writer is replaced by
// one that writes nothing, so that no request names a folder to write into.
#include <memory>
#include <string>

#include "DravABPDevice.h"
#include "abpsim/Recorder.h"
#include "abpsim/SampleData.h"
#include "abpsim/SimSerialPort.h"
#include "dravabp/api/JsonReadData.h"
#include "support/ManualClock.h"

namespace {

constexpr int kPort = 9;

int NoFile(drav::SystemInfoBlock&, const drav::BpResultList&, std::string& name, const std::wstring&,
           const std::wstring&, bool) {
    name = "fuzz.zpk";
    return 0;
}

// The recorder every run starts from, built once: making its sample
// records' pages costs more than the request itself.
const abpsim::Recorder& SampleRecorder() {
    static const abpsim::Recorder recorder = [] {
        abpsim::Recorder made;
        abpsim::SampleOptions options;
        options.count = 2;
        abpsim::FillSystemInfo(made, options);
        abpsim::AddSampleRecords(made, options);
        return made;
    }();
    return recorder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScopedManualClock clock;
    if (size == 0) return 0;
    abpsim::Recorder recorder = SampleRecorder();
    abpsim::SimLine line(recorder);
    abpsim::ScopedSimPorts ports(line, kPort);
    if (DravABP_OpenDevice(kPort, TransportVirtualCom) != 1) return 0;
    SystemInfo info;
    DravABP_GetSystemInfo(&info);

    std::string request(reinterpret_cast<const char*>(data) + 1, size - 1);
    char answer[1024];
    if (data[0] & 1)
        DravABP_Init_json(request.c_str(), 0, answer, data[0] & 2 ? sizeof answer : 8);
    else
        drav::json::ReadDataJson(request.c_str(), answer, data[0] & 2 ? sizeof answer : 8, NoFile);
    DravABP_CloseDevice();
    return 0;
}
