// abpsim-pty: serves a simulated recorder on a new pseudo-terminal. Prints
// the tty path on the first line of standard output, then serves until
// SIGINT or SIGTERM.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "abpsim/PtyServer.h"
#include "abpsim/SampleData.h"

namespace {

// Configures a simulated recorder from the command line and serves it until a signal arrives. main
// reads the arguments as pairs of option and value, collecting settings and adding each fault that
// ParseFault accepts to the recorder. Any argument it rejects prints the usage text and ends with
// status 2 before anything is served. Only after all options are read are the system data and
// sample records filled in and the recorder handed to ServeUntilSignal.
void Usage() {
    std::fprintf(stderr,
                 "usage: abpsim-pty [--link cable|infrared|bluetooth] [--records N] [--seed S]\n"
                 "                  [--log FILE|-] [--oem TEXT] [--fault CMD:OCC:KIND[:VALUE[:GAP]]]...\n"
                 "KIND: silence delay chunks stray checksum status command cut late param1 param2\n"
                 "OCC: 0 for every request of CMD, n for its n-th request\n");
}

// Parses CMD:OCC:KIND[:VALUE[:GAP]]; stray sends VALUE bytes 0x55 ahead.
bool ParseFault(const std::string& text, abpsim::Fault& f) {
    static const struct { const char* name; abpsim::FaultKind kind; } kinds[] = {
        {"silence", abpsim::FaultKind::Silence}, {"delay", abpsim::FaultKind::Delay},
        {"chunks", abpsim::FaultKind::Chunks}, {"stray", abpsim::FaultKind::StrayBytes},
        {"checksum", abpsim::FaultKind::WrongChecksum}, {"status", abpsim::FaultKind::Status},
        {"command", abpsim::FaultKind::WrongCommand}, {"cut", abpsim::FaultKind::CutPayload},
        {"late", abpsim::FaultKind::LatePrevious}, {"param1", abpsim::FaultKind::Param1},
        {"param2", abpsim::FaultKind::Param2},
    };
    std::vector<std::string> parts;
    size_t pos = 0;
    // Splits at every colon and keeps empty parts: 5:2:delay:300 gives four parts, for command 5,
    // its second request, the kind delay and the value 300.
    for (;;) {
        size_t colon = text.find(':', pos);
        parts.push_back(text.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos));
        if (colon == std::string::npos) break;
        pos = colon + 1;
    }
    // VALUE and GAP are optional, so three to five parts are valid.
    if (parts.size() < 3 || parts.size() > 5) return false;
    // Text that is not a number reads as 0, and the cast keeps the low 8 bits of the command.
    f.command = static_cast<uint8_t>(std::atoi(parts[0].c_str()));
    f.occurrence = std::atoi(parts[1].c_str());
    // An omitted VALUE or GAP leaves the default that Fault itself sets.
    if (parts.size() > 3) f.value = std::atoi(parts[3].c_str());
    if (parts.size() > 4) f.gapMs = std::atoi(parts[4].c_str());
    for (const auto& k : kinds) {
        if (parts[2] != k.name) continue;
        f.kind = k.kind;
        // At least one byte is sent: a VALUE of 3 gives three bytes, while 0 or a negative one
        // gives a single byte.
        if (f.kind == abpsim::FaultKind::StrayBytes) f.bytes.assign(f.value > 0 ? f.value : 1, 0x55);
        return true;
    }
    // The kind is unknown. The numeric fields of f are already written by now, so the caller must
    // discard it.
    return false;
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
        // Every option takes a value, so a last argument without one is an error, whatever its
        // name.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) {
            Usage();
            return 2;
        }
        // Steps over the value, so that the loop's own increment lands on the next option.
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
            // Parsed as unsigned, so seeds above 2147483647, which an int cannot hold, keep their
            // value.
            options.seed = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
        } else if (arg == "--log") {
            logPath = value;
        } else if (arg == "--oem") {
            oem = value;
        } else if (arg == "--fault") {
            abpsim::Fault fault;
            if (!ParseFault(value, fault)) {
                Usage();
                return 2;
            }
            // Repeated --fault options add up, while for the other options the last one wins.
            recorder.AddFault(fault);
        } else {
            Usage();
            return 2;
        }
    }

    // Filling waits until the loop is done because the record count and seed may come in any order
    // on the command line.
    abpsim::FillSystemInfo(recorder, options);
    abpsim::FillOemInfo(recorder, oem.c_str());
    abpsim::AddSampleRecords(recorder, options);
    recorder.link = link;

    // The recorder lives in main and so lasts for the whole serving time. The result becomes the
    // exit status.
    return abpsim::ServeUntilSignal(recorder, "abpsim-pty", logPath);
}
