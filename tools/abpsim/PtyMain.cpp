// abpsim-pty: serves a simulated recorder on a new pseudo-terminal. Prints
// the tty path on the first line of standard output, then serves until
// SIGINT or SIGTERM.
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "abpsim/PtyServer.h"
#include "abpsim/SampleData.h"

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

void Usage() {
    std::fprintf(stderr,
                 "usage: abpsim-pty [--link cable|infrared|bluetooth] [--records N] [--seed S]\n"
                 "                  [--log FILE|-] [--oem TEXT]\n");
}

}  // namespace

int main(int argc, char** argv) {
    abpsim::Recorder recorder;
    abpsim::SampleOptions options;
    std::string logPath;
    std::string oem = "Drav Medical";
    abpsim::Link link = abpsim::Link::Cable;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) {
            Usage();
            return 2;
        }
        ++i;
        if (arg == "--link") {
            std::string v = value;
            if (v == "infrared") link = abpsim::Link::Infrared;
            else if (v == "bluetooth") link = abpsim::Link::Bluetooth;
            else if (v == "cable") link = abpsim::Link::Cable;
            else { Usage(); return 2; }
        } else if (arg == "--records") {
            options.count = std::atoi(value);
        } else if (arg == "--seed") {
            options.seed = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
        } else if (arg == "--log") {
            logPath = value;
        } else if (arg == "--oem") {
            oem = value;
        } else {
            Usage();
            return 2;
        }
    }

    abpsim::FillSystemInfo(recorder, options);
    abpsim::FillOemInfo(recorder, oem.c_str());
    abpsim::AddSampleRecords(recorder, options);
    recorder.link = link;

    std::FILE* log = nullptr;
    if (logPath == "-") log = stderr;
    else if (!logPath.empty()) log = std::fopen(logPath.c_str(), "w");

    abpsim::PtyServer server(recorder);
    if (!server.Open()) {
        std::fprintf(stderr, "abpsim-pty: cannot create a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    server.SetLog(log);
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    std::printf("%s\n", server.TtyPath().c_str());
    std::fflush(stdout);
    server.Serve(g_stop);
    if (log && log != stderr) std::fclose(log);
    return 0;
}
