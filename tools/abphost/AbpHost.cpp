// abphost: a small host application. It loads libDravABPDevice at run time,
// looks up the exports it needs and runs its steps in order against the
// recorder on the given port.
//
//   abphost --port N [--type T] [--library PATH]
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DravABPDevice.h"

namespace {

// The exports the host uses; null when the library lacks one.
struct Exports {
    // Each signature is written out by hand and must match the library's export, because dlsym
    // returns an untyped address and a mismatch would go unnoticed until the call.
    int (*OpenDevice)(int, int) = nullptr;
    void (*CloseDevice)() = nullptr;
    int (*IsDeviceOpened)() = nullptr;
    int (*GetSystemInfo)(SystemInfo*) = nullptr;
};

struct Options {
    // Zero means no port was given; main rejects it, along with text that atoi turns into 0.
    int port = 0;
    int type = TransportVirtualCom;
    std::string library = ABPHOST_DEFAULT_LIBRARY;
};

// F is deduced from the slot, so the cast follows the field's declared type. A missing symbol
// leaves null there, which the steps test before calling.
template <class F>
void Find(void* lib, const char* name, F& slot) {
    slot = reinterpret_cast<F>(dlsym(lib, name));
}

// Text of a fixed-width field, up to its first zero byte.
std::string Field(const char* p, size_t width) {
    // The width bounds the scan, since a full field has no terminator: width 4 holding "AB" and
    // two zeros gives "AB", while "ABCD" gives all four characters.
    size_t n = 0;
    while (n < width && p[n]) ++n;
    return std::string(p, n);
}

bool StepOpen(const Exports& x, const Options& o) {
    if (!x.OpenDevice || !x.IsDeviceOpened) {
        std::printf("the library lacks DravABP_OpenDevice\n");
        return false;
    }
    int ok = x.OpenDevice(o.port, o.type);
    std::printf("DravABP_OpenDevice(%d, %d) = %d\n", o.port, o.type, ok);
    // Both the call's result and the library's own state must be 1 before later steps may run.
    return ok == 1 && x.IsDeviceOpened() == 1;
}

bool StepSystemInfo(const Exports& x, const Options&) {
    if (!x.GetSystemInfo) {
        std::printf("the library lacks DravABP_GetSystemInfo; skipped\n");
        // A missing export counts as success here, so the run goes on; a failed call does not.
        return true;
    }
    SystemInfo info;
    std::memset(&info, 0, sizeof info);
    int ok = x.GetSystemInfo(&info);
    std::printf("DravABP_GetSystemInfo = %d\n", ok);
    if (ok != 1) return false;
    const uint8_t* t = info.InitTime;
    std::printf("  RecordCount:    %u\n", info.RecordCount);
    // The first byte counts years from 2000, so 23 prints as 2023.
    std::printf("  InitTime:       %04d-%02d-%02d %02d:%02d:%02d\n", 2000 + t[0], t[1], t[2], t[3], t[4], t[5]);
    std::printf("  PatientName:    %s\n", Field(info.PatientName, sizeof info.PatientName).c_str());
    std::printf("  PatientID:      %s\n", Field(info.PatientID, sizeof info.PatientID).c_str());
    std::printf("  PatientSex:     %u\n", info.PatientSex);
    std::printf("  PatientAge:     %u\n", info.PatientAge);
    std::printf("  SampleMode:     %u\n", info.SampleMode);
    std::printf("  SampleInterval: %u\n", info.SampleInterval);
    std::printf("  DayStart:       %u\n", info.DayStart);
    std::printf("  DayEnd:         %u\n", info.DayEnd);
    std::printf("  SampleConfig:  ");
    for (uint8_t b : info.SampleConfig) std::printf(" %u", b);
    std::printf("\n");
    return true;
}

bool StepClose(const Exports& x, const Options&) {
    if (!x.CloseDevice) return false;
    x.CloseDevice();
    std::printf("DravABP_CloseDevice; opened = %d\n", x.IsDeviceOpened ? x.IsDeviceOpened() : -1);
    return true;
}

// A step that returns false ends the sequence and makes the exit status 1.
struct Step {
    const char* name;
    bool (*run)(const Exports&, const Options&);
};

// The steps in order; the close step always runs.
const Step kSteps[] = {
    {"open", StepOpen},
    {"system information", StepSystemInfo},
};

int Usage() {
    std::fprintf(stderr, "usage: abphost --port N [--type T] [--library PATH]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string arg = argv[i];
        if (arg == "--port") o.port = std::atoi(argv[i + 1]);
        else if (arg == "--type") o.type = std::atoi(argv[i + 1]);
        else if (arg == "--library") o.library = argv[i + 1];
        else return Usage();
    }
    // An even argc means an option without its value: with "--port 3 --type", argc is 4 and the
    // loop stops before the last word.
    if (argc % 2 == 0 || o.port <= 0) return Usage();

    void* lib = dlopen(o.library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "abphost: %s\n", dlerror());
        return 1;
    }
    Exports x;
    Find(lib, "DravABP_OpenDevice", x.OpenDevice);
    Find(lib, "DravABP_CloseDevice", x.CloseDevice);
    Find(lib, "DravABP_IsDeviceOpened", x.IsDeviceOpened);
    Find(lib, "DravABP_GetSystemInfo", x.GetSystemInfo);

    int rc = 0;
    for (const Step& s : kSteps) {
        if (!s.run(x, o)) {
            std::fprintf(stderr, "abphost: step \"%s\" failed\n", s.name);
            rc = 1;
            break;
        }
    }
    // This also runs after a failed step, and must precede dlclose, which can leave the pointers
    // in x dangling. Its result does not change rc.
    StepClose(x, o);
    dlclose(lib);
    return rc;
}
