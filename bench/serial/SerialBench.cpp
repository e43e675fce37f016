// Measures, on a pseudo-terminal served by the simulated recorder, how long
// the serial transport and the frame engine take where their timing is
// fixed: a silent read (about 100 ms), a write (at least 30 ms), a close (at
// least 200 ms), a command 1 exchange, and the wait of an unanswered command
// (31 rounds). Prints one line per measurement. Run: bench_serial.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "abpsim/PtyServer.h"
#include "abpsim/SampleData.h"
#include "dravabp/device/CDravABPDevice.h"
#include "dravabp/transport/CComConnectDriver.h"

namespace {

const int kPort = 40;

double Ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

template <class F>
void Report(const char* what, const char* expected, F f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    std::printf("%-34s %8.1f ms  (%s)\n", what, Ms(t0), expected);
}

}  // namespace

int main() {
    abpsim::Recorder recorder;
    abpsim::SampleOptions options;
    abpsim::FillSystemInfo(recorder, options);
    abpsim::PtyServer server(recorder);
    if (!server.Open()) return 1;
    setenv("DRAVABP_COMPORTS", (std::to_string(kPort) + "=" + server.TtyPath()).c_str(), 1);
    server.Start();

    drav::CComConnectDriver driver;
    if (!driver.Open(kPort, 9600, 0)) return 1;
    uint8_t buffer[512];
    Report("silent read of 512 bytes", "about 100", [&] { driver.Read(buffer, 512); });
    const uint8_t noise[3] = {0x55, 0x55, 0x55};
    Report("write of 3 bytes", "at least 30", [&] { driver.Write(noise, 3); });
    Report("close", "at least 200", [&] { driver.Close(); });

    drav::CDravABPDevice device;
    if (!device.Open(kPort, TransportSerial)) return 1;
    Report("command 1 exchange", "write 30 + one read", [&] {
        device.SendCommand(drav::CmdGetSystemInfo, 0, 0, nullptr, 0, 0);
    });
    server.With([](abpsim::Recorder& r) {
        abpsim::Fault silence;
        silence.command = drav::CmdReboot;
        silence.kind = abpsim::FaultKind::Silence;
        r.AddFault(silence);
    });
    Report("unanswered command", "30 + 31 x (100 + 50)", [&] {
        device.SendCommand(drav::CmdReboot, 0, 0, nullptr, 0, 0);
    });
    device.Close();
    server.Stop();
    return 0;
}
