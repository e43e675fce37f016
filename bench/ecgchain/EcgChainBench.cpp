// bench_ecgchain: runs the whole coded-format chain of the Holter data file
// (record conversion, pace blanker, notch, low-pass, smoothing, baseline
// filter, QRS and beat detectors, sample coder, trailer) on one hour of
// synthetic 8-channel ECG at 500 Hz, on one core, and reports values per
// second against the goal of 25 million (a 24-hour day in at most 14 s;
// 50 million is the stretch) and the peak resident memory.
//
// The floor it is measured against, in the same run: one pass that reads
// every value of the hour and sums it, the least any chain has to do.
//
// usage: bench_ecgchain [--minutes N]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "HolterSource/CodedWriter.h"
#include "HolterSource/support/FakeBlockSource.h"
#include "HolterSource/support/SyntheticEcg.h"

using namespace pexolin;

namespace {

constexpr int kRate = 500;
constexpr int kChannels = 8;
constexpr int kValuesPerPacket = 1360;
constexpr int kPacketsPerRead = 681;
constexpr double kGoal = 25e6;
constexpr double kStretch = 50e6;

// One minute of recorder values served over and over, a full decoding call
// at a time, with the test converter's record conversion.
class LoopSource : public ecgtest::FakeBlockSource {
public:
    LoopSource(std::vector<uint16_t> minute, long long totalValues)
        : ecgtest::FakeBlockSource({}, kChannels, 1), m_minute(std::move(minute)), m_left(totalValues) {}
    int ReadBlock(int& valueCount, int16_t* output) override {
        long long take = std::min<long long>(m_left, static_cast<long long>(kValuesPerPacket) * kPacketsPerRead);
        for (long long i = 0; i < take; ++i) {
            output[valueCount++] = static_cast<int16_t>(m_minute[m_next]);
            if (++m_next == m_minute.size()) m_next = 0;
        }
        m_left -= take;
        return m_left > 0 ? 0 : 1;
    }
    bool Progress(int, int&) override { return false; }

private:
    std::vector<uint16_t> m_minute;
    size_t m_next = 0;
    long long m_left;
};

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int minutes = 60;
    if (argc == 3 && std::strcmp(argv[1], "--minutes") == 0) minutes = std::atoi(argv[2]);
    if (minutes < 1) minutes = 1;

    ecgtest::EcgOptions o;
    o.rate = kRate;
    o.channels = kChannels;
    o.seconds = 60;
    o.noise = o.wander = o.pace = true;
    o.humHz = 50;
    std::vector<uint16_t> minute = ecgtest::ToRecorderValues(ecgtest::MakeEcg(o));
    const long long frames = static_cast<long long>(minutes) * 60 * kRate;
    const long long values = frames * kChannels;

    // Floor: every value of the hour read once.
    auto start = std::chrono::steady_clock::now();
    long long sum = 0;
    for (long long i = 0, j = 0; i < values; ++i) {
        sum += minute[static_cast<size_t>(j)];
        if (++j == static_cast<long long>(minute.size())) j = 0;
    }
    const double floor = Seconds(start);

    // The chain runs three times; the fastest run counts (the machine may be
    // shared), the slowest is shown beside it.
    double chain = 0, slowest = 0;
    long fileBytes = 0;
    std::vector<int32_t> pace, events, beats;
    for (int run = 0; run < 3; ++run) {
        InitFilters(kRate, 0, 1, 3);
        LoopSource source(minute, values);
        CodedBodyParams params;
        params.rate = kRate;
        params.streamChannels = params.outputChannels = kChannels;
        params.totalSamples = 24u * 3600 * kRate;
        std::FILE* file = std::tmpfile();
        if (!file) {
            std::fprintf(stderr, "bench_ecgchain: no temporary file\n");
            return 1;
        }
        pace.clear();
        events.clear();
        beats.clear();
        start = std::chrono::steady_clock::now();
        CodedBodyResult result = RunCodedBody(TheProcessState(), file, source, params, pace, events, beats);
        double seconds = Seconds(start);
        fileBytes = std::ftell(file);
        std::fclose(file);
        if (result.outcome != 1 || result.samplesWritten != frames) {
            std::fprintf(stderr, "bench_ecgchain: the chain ended with %d after %u samples\n", result.outcome,
                         result.samplesWritten);
            return 1;
        }
        if (run == 0 || seconds < chain) chain = seconds;
        if (seconds > slowest) slowest = seconds;
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double rate = values / chain;
    std::printf("recording: %d min of %d channels at %d Hz, %lld values (check %lld)\n", minutes, kChannels, kRate,
                values, sum % 10);
    std::printf("chain:     %.3f s (slowest of 3 runs %.3f s), %.1f million values/s (goal 25, stretch 50): "
                "%.2f of the goal\n",
                chain, slowest, rate / 1e6, rate / kGoal);
    std::printf("24-hour day: %.1f s (goal 14 s, stretch %.1f s)\n", chain * 24 * 60 / minutes,
                24 * 3600.0 * kRate * kChannels / kStretch);
    std::printf("floor:     %.3f s for one read of every value; chain/floor %.1f\n", floor, chain / floor);
    std::printf("file:      %ld bytes, %zu beats, %zu pace marks\n", fileBytes, beats.size(), pace.size());
    std::printf("peak resident memory: %.1f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
