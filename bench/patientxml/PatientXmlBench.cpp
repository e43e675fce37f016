// bench_patientxml: reads patient files of up to 16 MiB (the size cap of a
// patient file) with LoadPatientText: the hostile ones that the shape check
// refuses (50,000 levels, 60,000 and 300,000 attributes, 16 MiB of empty
// elements) and the worst that it lets through (the deepest nesting, the
// most markup and attributes, and the rest of the 16 MiB as text and values).
// The floor of each is one copy of its bytes, which any reading must at
// least match; the time is the best of a few runs. Goal: every file in well
// under a second (at most 500 ms here), and the process's peak resident
// memory a small multiple of the largest file.
//
// usage: bench_patientxml [--runs N]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pexolin/XmlFiles.h"
#include "pexolin/XmlShape.h"

namespace {

constexpr size_t kSizeCap = 16u << 20;  // the patient file's size cap
constexpr double kGoalMs = 500.0;

std::string Repeat(const std::string& piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

std::string Attributes(int count, size_t valueBytes) {
    std::string out;
    for (int i = 0; i < count; ++i) out += " a" + std::to_string(i) + "=\"" + std::string(valueBytes, 'v') + "\"";
    return out;
}

struct Input {
    const char* name;
    std::string bytes;
};

std::vector<Input> Inputs() {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<Holter><Patient>";
    const std::string tail = "</Patient></Holter>\n";
    const int depth = pexolin::kXmlMaxDepth - 2;
    const size_t elements = pexolin::kXmlMaxMarkups / 2 - 40;
    const size_t textBytes = (kSizeCap - 4096) / elements - 13;  // less its tags
    std::vector<Input> inputs = {
        {"50,000 levels (refused)", head + Repeat("<a>", 50000) + Repeat("</a>", 50000) + tail},
        {"60,000 attributes (refused)", "<Holter" + Attributes(60000, 0) + ">" + tail},
        {"300,000 attributes (refused)", "<Holter" + Attributes(300000, 0) + ">" + tail},
        {"16 MiB of empty elements (refused)", head + Repeat("<a/>", (kSizeCap - 256) / 4) + tail},
        {"deepest nesting, 16 MiB of text",
         head + "<Name>" + std::string(kSizeCap - 4096, 'n') + "</Name>" + Repeat("<a>", depth) +
             Repeat("</a>", depth) + tail},
        {"most markup, 16 MiB of text", head + Repeat("<Note>" + std::string(textBytes, 't') + "</Note>", elements) + tail},
        {"most attributes, 16 MiB of values",
         "<Holter" +
             Attributes(pexolin::kXmlMaxElementAttributes,
                        (kSizeCap - 4096) / pexolin::kXmlMaxElementAttributes) +
             "><Patient><Name>n</Name>" + tail},
    };
    return inputs;
}

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    bool allMet = true;
    std::printf("%-38s %10s %8s %10s %10s %7s\n", "file", "bytes", "loads", "time ms", "floor ms", "ratio");
    for (const Input& input : Inputs()) {
        double best = 1e30, floor = 1e30;
        bool loaded = false;
        for (int r = 0; r < runs; ++r) {
            auto start = std::chrono::steady_clock::now();
            std::string copy = input.bytes;
            floor = std::min(floor, MsSince(start));
            if (copy.empty()) return 1;
            pexolin::PatientInfo target;
            start = std::chrono::steady_clock::now();
            loaded = pexolin::LoadPatientText(target, input.bytes);
            best = std::min(best, MsSince(start));
        }
        allMet = allMet && best <= kGoalMs;
        std::printf("%-38s %10zu %8s %10.1f %10.2f %7.1f\n", input.name, input.bytes.size(), loaded ? "yes" : "no",
                    best, floor, best / std::max(floor, 0.001));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %.1f MB (the inputs themselves: about %.0f MB)\n", usage.ru_maxrss / 1024.0,
                7 * kSizeCap / 1048576.0);
    std::printf("goal: every file within %.0f ms: %s\n", kGoalMs, allMet ? "met" : "NOT met");
    return 0;
}
