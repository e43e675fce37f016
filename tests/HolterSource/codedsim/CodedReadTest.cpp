// Reading synthetic ECG recordings from the simulated Holter recorder into
// coded data files through ReadDeviceData with format 0x6789: from the
// recorder's stream packets to the coded file, read back with the tests'
// own decoder and Python's struct. Endings: the recorder's end of data, the
// sample count of the recorder's hours, and a stop at the first progress
// step.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "HolterSource/CodedWriter.h"
#include "HolterSource/DataFile.h"
#include "HolterSource/PacketRing.h"
#include "HolterSource/ReadDevice.h"
#include "HolterSource/support/CodedStream.h"
#include "HolterSource/support/FakeBlockSource.h"
#include "HolterSource/support/SyntheticEcg.h"
#include "holtersim/HolterRecorder.h"
#include "holtersim/RecordingStream.h"
#include "holtersim/SimUsbBridge.h"
#include "pexolin/TextHelpers.h"
#include "pexolin/platform/NamedFlag.h"
#include "pexolin/platform/ThreadQueue.h"
#include "support/ScratchFolder.h"
#include "support/ToolRun.h"

using namespace pexolin;

namespace {

const char kReadHeader[] = R"(import struct,sys
d=open(sys.argv[1],'rb').read()
ch,rate,size,code=struct.unpack_from('<4H',d,0)
counts=struct.unpack_from('<%dI'%ch,d,664)
samples,a,b,flags,bt,lt,nt,c=struct.unpack_from('<3I4BI',d,664+4*ch)
print(ch,rate,size,hex(code),samples,hex(flags),bt,lt,nt,list(d[684+4*ch:687+4*ch]),size+sum(counts)+4*(a+b+c)==len(d))
)";

struct SimCase {
    const char* name;
    int rate;
    int reportedChannels;  // 3 or 12
    bool convert;
    double seconds;
    uint8_t hours;
    bool stop;
    bool result;
    const char* header;  // without the sample count check's last field
};

// The reader's decoding form called in turn with the blocks on the body's
// own thread, as the body read the stream before it was read ahead.
class InTurnSource : public CodedBlockSource {
public:
    InTurnSource(CReadDevice& reader, StreamTransfer& transfer) : m_reader(reader), m_transfer(transfer) {}
    int ReadBlock(int& valueCount, int16_t* output) override {
        return m_reader.ReadECGData(valueCount, m_transfer, output);
    }
    bool Progress(int, int&) override { return false; }
    void ConvertRecord(int16_t* values, int valueCount, bool& event, bool& pace) override {
        m_reader.ConvertRecord(values, valueCount, event, pace);
    }

private:
    CReadDevice& m_reader;
    StreamTransfer& m_transfer;
};

// The stream the recorder sends: the recording's packets, then the end of
// data (1920 empty packets).
holtersim::StreamSource Serve(std::vector<std::vector<uint8_t>> packets) {
    auto state = std::make_shared<std::pair<std::vector<std::vector<uint8_t>>, size_t>>(std::move(packets), 0);
    return [state](uint8_t* packet) {
        size_t i = state->second++;
        if (i < state->first.size()) {
            std::copy(state->first[i].begin(), state->first[i].end(), packet);
            return true;
        }
        if (i >= state->first.size() + 1920) return false;
        std::fill(packet, packet + holtersim::kPacketBytes, 0);
        packet[0] = packet[1] = packet[2] = 0xFF;
        return true;
    };
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(CodedRead, SyntheticRecordingsFromTheSimulatedRecorder) {
    const SimCase cases[] = {
        {"12 channels at 500 Hz to the end of data", 500, 12, false, 400, 24, false, true,
         "8 500 720 0x6790 200000 0x10 1 3 0 [1, 7, 10] True\n"},
        {"3 channels at 125 Hz to the count of one hour", 125, 3, false, 3610, 1, false, true,
         "3 125 700 0x6790 450000 0x10 1 3 0 [0, 1, 2] True\n"},
        {"12 to 3 at 250 Hz, stopped at the first progress step", 250, 12, true, 480, 24, true, false,
         "3 250 700 0x6790 115770 0x18 1 3 0 [0, 1, 2] True\n"},
    };
    for (const SimCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int sc = c.reportedChannels == 12 ? 8 : 3;
        const int outputs = c.convert ? 3 : sc;
        ecgtest::EcgOptions o;
        o.rate = c.rate;
        o.channels = sc;
        o.seconds = c.seconds;
        o.noise = o.wander = o.pace = true;
        o.humHz = 50;
        o.amplitudeMv = 1.5;
        ecgtest::EcgRecording rec = ecgtest::MakeEcg(o);
        for (int s = 2; s * c.rate < rec.Frames(); s += 13) rec.eventSamples.push_back(s * c.rate);
        std::vector<uint16_t> values = ecgtest::ToRecorderValues(rec);

        holtersim::HolterRecorder recorder;
        recorder.sampleRate = c.rate;
        recorder.channels = c.reportedChannels;
        recorder.identity.maxHours = c.hours;
        recorder.SetStreamSource(Serve(ecgtest::PackStream(values, sc)));
        std::vector<holtersim::SimDevice> devices(1);
        devices[0].recorder = &recorder;
        CReadDevice reader(holtersim::MakeSimUsbBridge(devices));
        ASSERT_TRUE(reader.Open());
        auto stop = platform::OpenNamedFlag("PexolinCodedStop-" + std::to_string(getpid()));
        ASSERT_NE(stop, nullptr);
        if (c.stop)
            stop->Set();
        else
            stop->Reset();
        platform::ThreadQueue queue;
        InitFilters(c.rate, 0, 1, 3);
        ScratchFolder scratch;
        std::string path = scratch.File("coded.kmx");
        WideText widePath = Utf8ToCString(path.c_str());
        EXPECT_EQ(ReadDeviceData(reader, widePath.c_str(), stop.get(), queue.Id(), DataFormatCoded, c.convert),
                  c.result);
        stop->Reset();

#ifndef _WIN32
        // Python reads the header in the Linux build (the Windows test
        // prefix has no python3); the decoding below runs in both.
        ToolResult header = RunPython(scratch.File("h.py"), kReadHeader, {path});
        ASSERT_EQ(header.status, 0) << header.output;
        EXPECT_EQ(header.output, c.header);
#endif

        ecgtest::CodedFile f = ecgtest::DecodeCodedFile(ReadFile(path));
        ASSERT_EQ(f.error, "");
        // The signal is the chain's output of the recorder's values.
        int d = 0;
        std::vector<int16_t> whole = ecgtest::WholeChainOutput(values, sc, outputs, c.convert, c.rate, 0, 1, 3, &d);
        int worst = 0;
        // Away from the cut-off end, which the read filters back from its own end.
        uint32_t compared = c.stop || c.hours == 1 ? f.samples - 5 * c.rate : f.samples;
        for (int ch = 0; ch < outputs; ++ch)
            for (uint32_t n = 0; n < compared; ++n)
                worst = std::max(worst, std::abs(f.quantised[static_cast<size_t>(ch)][n] -
                                                 ecgtest::QuantiseFifth(whole[static_cast<size_t>(n) * outputs + ch])));
        EXPECT_LE(worst, 1);

        std::vector<int32_t> events;
        for (int32_t e : rec.eventSamples)
            if (e + d < static_cast<int64_t>(f.samples)) events.push_back(e + d);
        EXPECT_EQ(f.events, events);
        EXPECT_FALSE(f.pace.empty());
        if (!c.stop) {
            std::vector<int32_t> reference;
            for (int32_t r : rec.rPeaks) reference.push_back(r + 2 * d);
            ecgtest::DetectionScore s = ecgtest::ScoreDetections(reference, f.beats, c.rate, 300 * c.rate,
                                                                 static_cast<int32_t>(f.samples) - c.rate);
            EXPECT_GE(s.Sensitivity(), 0.995);
            EXPECT_GE(s.PositivePredictivity(), 0.995);
            EXPECT_LE(s.medianErrorMs, c.rate < 250 ? 25.0 : 20.0);
        } else {
            // The stop came at the first progress step, after the first block
            // (its last 5 s held back): (1, samples), then (1, 0).
            platform::PostQuitTo(queue.Id());
            std::vector<std::pair<uintptr_t, intptr_t>> messages;
            platform::ThreadMessage m;
            while (queue.Get(m)) {
                EXPECT_EQ(m.message, static_cast<uint32_t>(DataFormatCoded));
                messages.emplace_back(m.wParam, m.lParam);
            }
            EXPECT_EQ(messages, (std::vector<std::pair<uintptr_t, intptr_t>>{{1, 115770 - 5 * 250}, {1, 0}}));
        }
    }
}

// The stream read ahead on a thread of its own leaves the file as it was
// when the blocks were read in turn: the same bytes, the same result, for
// every ending of the stream.
TEST(CodedRead, ReadAheadWritesTheFileTheReadInTurnWrote) {
    struct Case {
        const char* name;
        int reportedChannels;
        int rate;
        uint8_t hours;
        bool convert;
        holtersim::RecordingPlan plan;
        int failAtTransfer;  // 0: none
        bool result;
    };
    holtersim::RecordingPlan gaps;
    gaps.channels = 8;
    gaps.dataPackets = 2000;
    gaps.emptyRecords = 3;
    gaps.emptyRunEvery = 300;
    gaps.emptyRunLength = 50;
    gaps.eventEvery = 1001;
    gaps.paceEvery = 733;
    holtersim::RecordingPlan hour = gaps;
    hour.channels = 3;
    hour.dataPackets = 1000;  // 454,000 samples: past the hour's 450,000
    holtersim::RecordingPlan plain = gaps;
    plain.dataPackets = 3000;
    plain.emptyRecords = plain.emptyRunEvery = 0;
    const Case cases[] = {
        {"8 channels at 500 Hz with gaps, to the end of data", 12, 500, 24, false, gaps, 0, true},
        {"3 channels at 125 Hz to the count of one hour", 3, 125, 1, false, hour, 0, true},
        {"12 to 3 at 250 Hz, to the end of data", 12, 250, 24, true, gaps, 0, true},
        {"8 channels at 250 Hz, a transfer failure in the middle", 12, 250, 24, false, plain, 1700, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        std::string files[2];
        for (int inTurn = 0; inTurn < 2; ++inTurn) {
            holtersim::HolterRecorder recorder;
            recorder.sampleRate = c.rate;
            recorder.channels = c.reportedChannels;
            recorder.identity.maxHours = c.hours;
            holtersim::RecordingStream stream(c.plan);
            stream.ServeFrom(recorder);
            std::vector<holtersim::SimDevice> devices(1);
            devices[0].recorder = &recorder;
            if (c.failAtTransfer > 0) devices[0].AddFault(c.failAtTransfer, holtersim::TransferFault::Failure);
            CReadDevice reader(holtersim::MakeSimUsbBridge(devices));
            ASSERT_TRUE(reader.Open());
            InitFilters(c.rate, 0, 1, 3);
            const std::string path = scratch.File(inTurn ? "in-turn.kmx" : "read-ahead.kmx");
            if (!inTurn) {
                WideText widePath = Utf8ToCString(path.c_str());
                EXPECT_EQ(ReadDeviceData(reader, widePath.c_str(), nullptr, 0, DataFormatCoded, c.convert), c.result);
            } else {
                // What ReadDeviceData does for the coded format, on the
                // decoding form in turn.
                StreamTransfer transfer;
                ASSERT_TRUE(reader.WriteReadDataCommand(transfer));
                reader.m_bPaceMarks = true;
                reader.m_bConvert12To3 = c.convert;
                int rate = 0, channels = 0, capacity = 0, hours = 0;
                uint8_t pace = 0;
                ASSERT_TRUE(reader.ReadSRChannels(rate, channels, transfer, capacity, pace, hours));
                CodedBodyParams params;
                params.rate = rate;
                params.streamChannels = channels;
                params.outputChannels = c.convert && channels == 8 ? 3 : channels;
                params.totalSamples = static_cast<uint32_t>(rate * hours * 3600);
                params.convert12To3 = c.convert;
                const int headerSize = datafile::CodedHeaderSize(params.outputChannels);
                std::FILE* file = std::fopen(path.c_str(), "w+b");
                ASSERT_NE(file, nullptr);
                ASSERT_EQ(std::fseek(file, headerSize, SEEK_SET), 0);
                std::vector<int32_t> a, b, beats;
                InTurnSource source(reader, transfer);
                CodedBodyResult body = RunCodedBody(TheProcessState(), file, source, params, a, b, beats);
                EXPECT_EQ(body.outcome == 1, c.result);
                EXPECT_TRUE(WriteHeader(TheProcessState(), file, static_cast<uint32_t>(a.size()),
                                        static_cast<uint32_t>(b.size()), static_cast<uint32_t>(beats.size()),
                                        body.samplesWritten, headerSize, pace, c.convert, reader.m_bLimbLeads));
                std::fclose(file);
            }
            files[inTurn] = ReadFile(path);
        }
        EXPECT_GT(files[0].size(), 1000u);
        EXPECT_TRUE(files[0] == files[1]);
        EXPECT_EQ(ecgtest::DecodeCodedFile(files[0]).error, "");
    }
}

// The ring hands the packets over in order and then the reading side's
// outcome; a taking side that closes it frees a reading side waiting for
// room.
TEST(CodedRead, PacketRingKeepsOrderEndsWithTheOutcomeAndFreesAWaitingReader) {
    for (int outcome : {1, -1}) {
        PacketRing ring(3);
        std::thread reading([&] {
            for (uint8_t n = 0; n < 10; ++n) {
                DevicePacket* slot = ring.Slot();
                ASSERT_NE(slot, nullptr);
                (*slot)[0] = n;
                ring.Commit();
            }
            ring.End(outcome);
        });
        int ended = 0;
        for (uint8_t n = 0; n < 10; ++n) {
            const DevicePacket* packet = ring.Take(ended);
            ASSERT_NE(packet, nullptr);
            EXPECT_EQ((*packet)[0], n);
            ring.Release();
        }
        EXPECT_EQ(ring.Take(ended), nullptr);
        EXPECT_EQ(ended, outcome);
        reading.join();
    }
    PacketRing ring(2);
    bool refused = false;
    std::thread reading([&] {
        for (;;) {
            DevicePacket* slot = ring.Slot();
            if (slot == nullptr) break;
            ring.Commit();
        }
        refused = true;
    });
    int ended = 0;
    ASSERT_NE(ring.Take(ended), nullptr);
    ring.Release();
    ring.Close();
    reading.join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(ring.Take(ended), nullptr);
    EXPECT_EQ(ended, -1);
}
