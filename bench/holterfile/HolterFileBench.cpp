// bench_holterfile: reads one hour of 8 channels at 500 Hz (1,800,000
// samples per channel, 10,589 data packets, about 21.6 MB of payload) from
// the in-process simulated recorder with ReadDeviceData, and compares each
// read with the floor measured in the same run:
//
//  - raw format 0x5678, unpaced (the simulator serves as fast as it can):
//    against `lbzip2 -9` (a parallel compressor writing one standard
//    stream) on the same payload bytes with as many threads as the body has
//    workers, the machine's cores (goal at most 1.3), and against `bzip2 -9`
//    on one core;
//  - raw format, paced at a transfer rate of the recorder (8 MB/s by
//    default, about what its USB 2.0 bridge sustains in bulk): against the
//    transfer time of the packets the read took (goal at most 1.02);
//  - coded format 0x6789 with the filters on, paced the same way: against
//    the transfer time of the packets the read took, which include the
//    recorder's end-of-data run (goal at most 1.05).
//
// The paced recorder makes a packet each packet time at the rate, but only
// into free room of its bridge's buffer of a few packets: a reader that
// pauses loses that time, it cannot catch up at more than the rate.
//
// It also prints the peak resident memory of the process against the raw
// body's bound: 64 MB and one bzip2 block buffer per worker. Each time is
// the best of a few runs, the reads and the floors taking turns, so that
// the load of the machine weighs on both alike.
//
// usage: bench_holterfile [--hours N] [--rate MBPS] [--runs N] [--format raw|coded|both]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "HolterSource/BodyCompressor.h"
#include "HolterSource/DataFile.h"
#include "HolterSource/ProcessState.h"
#include "HolterSource/ReadDevice.h"
#include "holtersim/RecordingStream.h"
#include "holtersim/SimUsbBridge.h"
#include "pexolin/TextHelpers.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 500;
constexpr int kSamplesPerPacket = 170;
constexpr int kHeadPackets = 3;
constexpr size_t kBridgePackets = 4;  // what the recorder's bridge holds (8 KB)
// The bzip2 library's state for a block of size 9: two arrays of 4 bytes a
// value and its 65,537-entry bucket table.
constexpr double kBlockBufferMB = (2 * 900000 * 4.0 + 65537 * 4.0) / (1 << 20);

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int Run(const std::string& command) { return std::system(command.c_str()); }

// The time of a shell command, or a negative time when it failed.
double TimeOf(const std::string& command) {
    auto start = Clock::now();
    return Run(command) == 0 ? SecondsSince(start) : -1;
}

struct ReadTime {
    double seconds = 0;
    long long packets = 0;  // served after the stream head, empty ones too
};

// Reads the recording into path in the given format; bytesPerSecond 0
// serves as fast as it can. False when the read failed.
bool ReadRecording(const std::string& path, int hours, double bytesPerSecond, int32_t format, ReadTime& time) {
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
    const auto packetTime = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(bytesPerSecond > 0 ? holtersim::kPacketBytes / bytesPerSecond : 0));
    Clock::time_point made;               // when the recorder had the last packet ready
    std::vector<Clock::time_point> taken;  // when the reader took the last packets, oldest first
    recorder.SetStreamSource([&](uint8_t* packet) {
        if (bytesPerSecond > 0) {
            if (served == 0) made = start + kHeadPackets * packetTime;
            // The packet is made after the one before it, once the bridge
            // has room for it.
            Clock::time_point begin = made;
            if (taken.size() == kBridgePackets) begin = std::max(begin, taken.front());
            made = begin + packetTime;
            std::this_thread::sleep_until(made);
            if (taken.size() == kBridgePackets) taken.erase(taken.begin());
            taken.push_back(std::max(Clock::now(), made));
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
    bool ok = pexolin::ReadDeviceData(reader, widePath.c_str(), nullptr, 0, format, false);
    time.seconds = SecondsSince(start);
    time.packets = served;
    return ok;
}

double TransferSeconds(long long packets, double bytesPerSecond) {
    return (packets + kHeadPackets) * holtersim::kPacketBytes / bytesPerSecond;
}

}  // namespace

int main(int argc, char** argv) {
    int hours = 1;
    double megabytesPerSecond = 8.0;
    int runs = 3;
    std::string format = "both";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--hours") == 0) hours = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--rate") == 0) megabytesPerSecond = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--format") == 0) format = argv[i + 1];
    }
    const bool raw = format == "raw" || format == "both", coded = format == "coded" || format == "both";
    if (hours <= 0 || hours > 24 || megabytesPerSecond <= 0 || runs <= 0 || (!raw && !coded)) {
        std::fprintf(stderr,
                     "usage: bench_holterfile [--hours 1..24] [--rate MBPS] [--runs N] [--format raw|coded|both]\n");
        return 2;
    }
    char folder[] = "/tmp/bench_holterfile.XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string dir = folder;
    const std::string data = dir + "/data.kmx", payload = dir + "/payload.bin";
    const int workers = pexolin::BodyCompressor::DefaultWorkers();
    const double bytesPerSecond = megabytesPerSecond * 1e6;

    double unpaced = 1e30, lbzip2 = 1e30, bzip2 = 1e30, paced = 1e30, pacedTransfer = 0;
    double codedPaced = 1e30, codedTransfer = 0;
    for (int run = 0; run < runs; ++run) {
        ReadTime time;
        if (raw) {
            if (!ReadRecording(data, hours, 0, pexolin::DataFormatRaw, time)) {
                std::fprintf(stderr, "bench_holterfile: the read failed\n");
                return 1;
            }
            unpaced = std::min(unpaced, time.seconds);
            // The payload bytes: the body decompressed by bzip2 itself.
            if (run == 0 && Run("tail -c +1901 '" + data + "' | bzip2 -dc > '" + payload + "'") != 0) return 1;
            const double l = TimeOf("lbzip2 -9 -n " + std::to_string(workers) + " -c '" + payload + "' > /dev/null");
            const double b = TimeOf("bzip2 -9 -c '" + payload + "' > /dev/null");
            if (l < 0 || b < 0) {
                std::fprintf(stderr, "bench_holterfile: lbzip2 or bzip2 failed\n");
                return 1;
            }
            lbzip2 = std::min(lbzip2, l);
            bzip2 = std::min(bzip2, b);
            if (!ReadRecording(data, hours, bytesPerSecond, pexolin::DataFormatRaw, time)) {
                std::fprintf(stderr, "bench_holterfile: the paced read failed\n");
                return 1;
            }
            // The best ratio counts; the transfer is the same each run.
            paced = std::min(paced, time.seconds);
            pacedTransfer = TransferSeconds(time.packets, bytesPerSecond);
        }
        if (coded) {
            if (!ReadRecording(data, hours, bytesPerSecond, pexolin::DataFormatCoded, time)) {
                std::fprintf(stderr, "bench_holterfile: the paced coded read failed\n");
                return 1;
            }
            codedPaced = std::min(codedPaced, time.seconds);
            codedTransfer = TransferSeconds(time.packets, bytesPerSecond);
        }
    }

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const long long packets = (static_cast<long long>(kRate) * 3600 * hours + kSamplesPerPacket - 1) / kSamplesPerPacket;
    std::printf("recording: %d h of 8 channels at %d Hz, %lld data packets; %u cores, %d body workers; "
                "best of %d runs\n",
                hours, kRate, packets, std::thread::hardware_concurrency(), workers, runs);
    if (raw) {
        std::printf("raw, unpaced: %.3f s; lbzip2 -9 -n %d on the payload %.3f s, ratio %.3f (goal <= 1.3); "
                    "bzip2 -9 %.3f s, ratio %.3f\n",
                    unpaced, workers, lbzip2, unpaced / lbzip2, bzip2, unpaced / bzip2);
        // After the transfer a paced read still compresses the last full
        // block, which closes with the last packets.
        std::printf("raw, paced at %.1f MB/s: %.3f s; transfer %.3f s, ratio %.3f (goal <= 1.02), "
                    "%.0f ms after the transfer\n",
                    megabytesPerSecond, paced, pacedTransfer, paced / pacedTransfer, 1e3 * (paced - pacedTransfer));
    }
    if (coded) {
        std::printf("coded, paced at %.1f MB/s: %.3f s; transfer %.3f s (end-of-data run included), "
                    "ratio %.3f (goal <= 1.05)\n",
                    megabytesPerSecond, codedPaced, codedTransfer, codedPaced / codedTransfer);
    }
    std::printf("peak resident memory: %.1f MB (bound of the raw body: 64 MB + %d x %.1f MB = %.1f MB)\n",
                usage.ru_maxrss / 1024.0, workers, kBlockBufferMB, 64 + workers * kBlockBufferMB);
    Run("rm -rf '" + dir + "'");
    return 0;
}
