// bench_holterfile: reads one hour of 8 channels at 500 Hz (1,800,000
// samples per channel, 10,589 stream packets, about 21.6 MB of payload) from
// the in-process simulated recorder into a raw data file with
// ReadDeviceData, and compares the time with the floor that the compression
// alone sets: bzip2 -9 (block size 9, work factor 30, the data file's own
// settings) on the same payload bytes, timed in the same run.
//
// A second read has the simulator paced at a transfer rate of the recorder
// (8 MB/s by default, about what its USB 2.0 bridge sustains in bulk); its
// floor is the larger of the bzip2 time and the transfer time, since
// reading and compressing overlap. It also prints the peak resident memory
// of the process. Each time is the best of a few runs, the reads and the
// floor taking turns, so that the load of the machine weighs on both alike.
//
// usage: bench_holterfile [--hours N] [--rate MBPS] [--runs N]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "HolterSource/DataFile.h"
#include "HolterSource/ReadDevice.h"
#include "holtersim/RecordingStream.h"
#include "holtersim/SimUsbBridge.h"
#include "pexolin/TextHelpers.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 500;
constexpr int kSamplesPerPacket = 170;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int Run(const std::string& command) { return std::system(command.c_str()); }

// Reads the recording into path; bytesPerSecond 0 serves as fast as it can.
bool ReadRecording(const std::string& path, int hours, double bytesPerSecond, double& seconds) {
    holtersim::HolterRecorder recorder;
    recorder.channels = 12;
    recorder.sampleRate = kRate;
    recorder.identity.maxHours = static_cast<uint8_t>(hours);
    holtersim::RecordingPlan plan;
    plan.channels = 8;
    const long long samples = static_cast<long long>(kRate) * 3600 * hours;
    plan.dataPackets = static_cast<int>((samples + kSamplesPerPacket - 1) / kSamplesPerPacket);
    holtersim::RecordingStream stream(plan);
    long long served = 0;
    Clock::time_point start;
    recorder.SetStreamSource([&](uint8_t* packet) {
        if (bytesPerSecond > 0) {
            auto due = start + std::chrono::duration<double>(served * holtersim::kPacketBytes / bytesPerSecond);
            std::this_thread::sleep_until(std::chrono::time_point_cast<Clock::duration>(due));
        }
        ++served;
        return stream.Next(packet);
    });
    std::vector<holtersim::SimDevice> devices(1);
    devices[0].recorder = &recorder;
    pexolin::CReadDevice reader(holtersim::MakeSimUsbBridge(devices));
    if (!reader.Open()) return false;
    pexolin::InitFilters(kRate, 0, 1, 3);
    std::u16string widePath = pexolin::Utf8ToCString(path.c_str());
    start = Clock::now();
    bool ok = pexolin::ReadDeviceData(reader, widePath.c_str(), nullptr, 0, pexolin::DataFormatRaw, false);
    seconds = SecondsSince(start);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    int hours = 1;
    double megabytesPerSecond = 8.0;
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--hours") == 0) hours = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--rate") == 0) megabytesPerSecond = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    }
    if (hours <= 0 || hours > 24 || megabytesPerSecond <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_holterfile [--hours 1..24] [--rate MBPS] [--runs N]\n");
        return 2;
    }
    char folder[] = "/tmp/bench_holterfile.XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string dir = folder;
    const std::string data = dir + "/data.kmx", payload = dir + "/payload.bin";

    double readSeconds = 1e30, bzipSeconds = 1e30, pacedSeconds = 1e30;
    const double bytesPerSecond = megabytesPerSecond * 1e6;
    for (int run = 0; run < runs; ++run) {
        double seconds = 0;
        if (!ReadRecording(data, hours, 0, seconds)) {
            std::fprintf(stderr, "bench_holterfile: the read failed\n");
            return 1;
        }
        readSeconds = std::min(readSeconds, seconds);
        // The payload bytes: the body decompressed by bzip2 itself.
        if (run == 0 && Run("tail -c +1901 '" + data + "' | bzip2 -dc > '" + payload + "'") != 0) return 1;
        auto floorStart = Clock::now();
        if (Run("bzip2 -9 -c '" + payload + "' > /dev/null") != 0) return 1;
        bzipSeconds = std::min(bzipSeconds, SecondsSince(floorStart));
        if (!ReadRecording(data, hours, bytesPerSecond, seconds)) {
            std::fprintf(stderr, "bench_holterfile: the paced read failed\n");
            return 1;
        }
        pacedSeconds = std::min(pacedSeconds, seconds);
    }
    const long long packets = (static_cast<long long>(kRate) * 3600 * hours + kSamplesPerPacket - 1) / kSamplesPerPacket;
    const double transferSeconds = (packets + 6) * holtersim::kPacketBytes / bytesPerSecond;
    const double pacedFloor = transferSeconds > bzipSeconds ? transferSeconds : bzipSeconds;

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("recording: %d h of 8 channels at %d Hz, %lld packets; best of %d runs\n", hours, kRate, packets, runs);
    std::printf("unpaced read: %.3f s, floor (bzip2 -9 on the payload) %.3f s, ratio %.3f (goal <= 1.05)\n",
                readSeconds, bzipSeconds, readSeconds / bzipSeconds);
    std::printf("paced read at %.1f MB/s: %.3f s, floor max(bzip2 %.3f s, transfer %.3f s) %.3f s, ratio %.3f\n",
                megabytesPerSecond, pacedSeconds, bzipSeconds, transferSeconds, pacedFloor, pacedSeconds / pacedFloor);
    std::printf("peak resident memory: %.1f MB (goal <= 64 MB)\n", usage.ru_maxrss / 1024.0);
    Run("rm -rf '" + dir + "'");
    return 0;
}
