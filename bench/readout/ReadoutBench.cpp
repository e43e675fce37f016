// bench_readout: reads 300 measurements from the simulated recorder over a
// pseudo-terminal with DravABP_ReadData_json and compares the time with two
// floors measured against the same run:
//  - the wait floor of a read that asks for more than a frame: per exchange
//    the serial write's 30 ms pause and the read that ends 50 ms after the
//    last byte;
//  - the protocol floor: per exchange only the 30 ms write pause and the
//    bytes' time at the link's rate (none on a pseudo-terminal), since a
//    read that asks for exactly the frame's bytes ends with its last byte.
// Beside them it prints, not measured, the protocol floor of the same
// exchanges on a serial line at 9600 baud 8N1 (10 bits a byte): 30 ms plus
// the bytes' time, 194.6 ms an exchange. What the run measured is the
// pseudo-terminal. Two exchanges (commands 18 and 3) per measurement. Goal:
// at most 1.05 times the pseudo-terminal's protocol floor.
//
// usage: bench_readout [--records N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "DravABPDevice.h"
#include "abpsim/PtyServer.h"
#include "abpsim/SampleData.h"
#include "dravabp/api/JsonReadData.h"
#include "dravabp/recorddb/RecordFile.h"

namespace {

constexpr int kPort = 40;
constexpr double kWritePauseMs = 30.0;    // after every serial write
constexpr double kReadIntervalMs = 50.0;  // a read ends this long after its last byte
constexpr int kExchangesPerRecord = 2;    // commands 18 and 3
// Bytes on the wire per exchange, averaged over commands 18 and 3: two
// 10-byte requests and replies of 30 and 266 bytes.
constexpr int kBytesPerExchange = (10 + 30 + 10 + 266) / 2;
constexpr double kLinkByteMs = 0.0;  // a pseudo-terminal moves bytes without a line rate
// A serial line at 9600 baud, 8N1: a start bit, 8 data bits, a stop bit.
constexpr int kSerialBaud = 9600;
constexpr int kSerialBitsPerByte = 10;
constexpr double kSerialByteMs = 1000.0 * kSerialBitsPerByte / kSerialBaud;

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int count = 300;
    if (argc == 3 && std::strcmp(argv[1], "--records") == 0) count = std::atoi(argv[2]);

    abpsim::Recorder recorder;
    abpsim::SampleOptions options;
    options.count = count;
    abpsim::FillSystemInfo(recorder, options);
    abpsim::AddSampleRecords(recorder, options);
    abpsim::PtyServer server(recorder);
    if (!server.Open()) {
        std::fprintf(stderr, "bench_readout: no pseudo-terminal\n");
        return 1;
    }
    server.Start();
    std::string ports = std::to_string(kPort) + "=" + server.TtyPath();
    setenv("DRAVABP_COMPORTS", ports.c_str(), 1);

    char folder[] = "/tmp/bench_readout.XXXXXX";
    if (!mkdtemp(folder) || DravABP_OpenDevice(kPort, TransportVirtualCom) != 1) {
        std::fprintf(stderr, "bench_readout: cannot open the simulated recorder\n");
        return 1;
    }
    SystemInfo info;
    if (DravABP_GetSystemInfo(&info) != 1) {
        std::fprintf(stderr, "bench_readout: no system information\n");
        return 1;
    }

    // The writer is timed on its own, so the file's share shows apart.
    double writeMs = 0;
    drav::json::RecordFileWriter timedWriter = [&writeMs](drav::SystemInfoBlock& block, const drav::BpResultList& list,
                                                          std::string& name, const std::wstring& dir,
                                                          const std::wstring& uid, bool utf8) {
        auto start = std::chrono::steady_clock::now();
        int code = drav::WriteRecordFile(block, list, name, dir, uid, utf8);
        writeMs = MsSince(start);
        return code;
    };
    std::string request = std::string("{\"OutDir\":\"") + folder + "\"}";
    char answer[4096];
    auto start = std::chrono::steady_clock::now();
    int n = drav::json::ReadDataJson(request.c_str(), answer, sizeof answer, timedWriter);
    double totalMs = MsSince(start);
    DravABP_CloseDevice();
    server.Stop();

    std::string text(answer, n > 0 ? static_cast<size_t>(n) : 0);
    if (text.find("\"RetCode\" : 0") == std::string::npos) {
        std::fprintf(stderr, "bench_readout: read-out failed:\n%s", text.c_str());
        return 1;
    }
    const int exchanges = kExchangesPerRecord * count;
    const double waitFloorMs = exchanges * (kWritePauseMs + kReadIntervalMs);
    const double floorMs = exchanges * (kWritePauseMs + kLinkByteMs * kBytesPerExchange);
    const double readMs = totalMs - writeMs;
    std::printf("measurements           %d (%d exchanges)\n", count, exchanges);
    std::printf("read-out               %.0f ms (record file %.0f ms of it)\n", totalMs, writeMs);
    std::printf("wait floor             %.0f ms (%d x (%.0f ms write pause + %.0f ms read interval))\n",
                waitFloorMs, exchanges, kWritePauseMs, kReadIntervalMs);
    const double serialFloorMs = exchanges * (kWritePauseMs + kSerialByteMs * kBytesPerExchange);
    std::printf("measured over          a pseudo-terminal (no line rate)\n");
    std::printf("protocol floor         %.0f ms (%d x (%.0f ms write pause + %d bytes at %.0f ms each))\n",
                floorMs, exchanges, kWritePauseMs, kBytesPerExchange, kLinkByteMs);
    std::printf("9600 baud 8N1 floor    %.0f ms (%d x (%.0f ms write pause + %d bytes at %.3f ms each)), "
                "not measured\n",
                serialFloorMs, exchanges, kWritePauseMs, kBytesPerExchange, kSerialByteMs);
    std::printf("per exchange           %.1f ms (protocol floor %.1f ms here, %.1f ms at 9600 baud 8N1)\n",
                readMs / exchanges, floorMs / exchanges, serialFloorMs / exchanges);
    std::printf("ratio to the wait floor     %.3f\n", totalMs / waitFloorMs);
    std::printf("ratio to the protocol floor %.3f (%.3f without the record file; goal 1.05)\n",
                totalMs / floorMs, readMs / floorMs);
    std::system((std::string("rm -rf '") + folder + "'").c_str());
    return 0;
}
