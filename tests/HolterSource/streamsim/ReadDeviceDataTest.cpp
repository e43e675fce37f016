// Reading recordings from the simulated recorder into raw data files: the
// header fields (Python's struct), the body (bzip2 -t, bzip2 -dc against the
// simulator's side file, one stream), the stamp (md5sum), the progress
// messages and the stop, and the log lines of the stream head.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HolterSource/DataFile.h"
#include "HolterSource/ReadDevice.h"
#include "holtersim/RecordingStream.h"
#include "holtersim/SimUsbBridge.h"
#include "pexolin/LogCapture.h"
#include "pexolin/platform/NamedFlag.h"
#include "pexolin/platform/ThreadQueue.h"
#include "support/ScratchFolder.h"
#include "support/ToolRun.h"

using namespace pexolin;
using holtersim::HolterRecorder;
using holtersim::RecordingPlan;
using holtersim::RecordingStream;
using holtersim::SimDevice;
using pexolintest::LogCapture;

namespace {

// Prints channels, rate, header size, code, samples, flags, the filter
// types, the leads and whether the stamp is the MD5 of the body.
const char kReadHeader[] = R"(import struct,sys,hashlib
d=open(sys.argv[1],'rb').read()
ch,rate,size,code=struct.unpack_from('<4H',d,0)
samples,a,b,flags,bt,lt,nt,c=struct.unpack_from('<3I4BI',d,1860)
print(ch,rate,size,hex(code),samples,hex(flags),bt,lt,nt,list(d[1880:1883]),d[1884:1900]==hashlib.md5(d[1900:]).digest())
)";

const char kCountStreams[] = R"(import bz2,sys
d=open(sys.argv[1],'rb').read()[1900:]
n=0
while d:
    o=bz2.BZ2Decompressor(); o.decompress(d); n+=1; d=o.unused_data
print(n)
)";

struct ProgressMessage {
    uint32_t message;
    uintptr_t code;
    intptr_t samples;
    bool operator==(const ProgressMessage& o) const { return message == o.message && code == o.code && samples == o.samples; }
};

class ReadDeviceDataTest : public testing::Test {
protected:
    void SetUp() override {
        SimDevice device;
        device.recorder = &recorder;
        devices.push_back(device);
        stop = platform::OpenNamedFlag("PexolinTestStop-" + std::to_string(getpid()));
        ASSERT_NE(stop, nullptr);
        stop->Reset();
        InitFilters(500, 0, 1, 3);
    }

    // Opens a reader on the simulated recorder and reads the plan's
    // recording into data.kmx; beforeStream changes the recorder between
    // the opening and the stream.
    bool Read(const RecordingPlan& given, bool convert = false, const std::function<void()>& beforeStream = nullptr) {
        RecordingPlan plan = given;
        plan.sideFile = scratch.File("payloads.bin");
        stream = std::make_unique<RecordingStream>(plan);
        stream->ServeFrom(recorder);
        reader = std::make_unique<CReadDevice>(holtersim::MakeSimUsbBridge(devices));
        EXPECT_TRUE(reader->Open());
        if (beforeStream) beforeStream();
        log.Clear();
        std::u16string path = Utf8ToCString(DataPath().c_str());
        return ReadDeviceData(*reader, path.c_str(), stop.get(), queue.Id(), DataFormatRaw, convert);
    }

    // What the stream head gave.
    struct Head {
        int rate = 0, channels = 0, capacity = 0, hours = 0;
        uint8_t pace = 0;
    };
    // Opens a reader on the simulated recorder serving the plan's recording
    // (its payloads go to the side file), starts the stream and reads its head.
    Head StartStream(const RecordingPlan& given, StreamTransfer& transfer) {
        RecordingPlan plan = given;
        plan.sideFile = SidePath();
        stream = std::make_unique<RecordingStream>(plan);
        stream->ServeFrom(recorder);
        reader = std::make_unique<CReadDevice>(holtersim::MakeSimUsbBridge(devices));
        Head head;
        EXPECT_TRUE(reader->Open());
        EXPECT_TRUE(reader->WriteReadDataCommand(transfer));
        EXPECT_TRUE(reader->ReadSRChannels(head.rate, head.channels, transfer, head.capacity, head.pace, head.hours));
        return head;
    }

    std::string DataPath() const { return scratch.File("data.kmx"); }
    std::string SidePath() const { return scratch.File("payloads.bin"); }

    std::string Header() {
        ToolResult fields = RunPython(scratch.File("h.py"), kReadHeader, {DataPath()});
        EXPECT_EQ(fields.status, 0) << fields.output;
        return fields.output;
    }

    // The body checked by bzip2 and Python; true when its content is the
    // first `bytes` bytes of the side file (all of it for -1), and it is
    // the very stream bzip2 -9 makes of them.
    void ExpectBody(long long bytes) {
        std::string body = scratch.File("body.bz2");
        ASSERT_EQ(RunTool("tail -c +1901 " + ShellQuote(DataPath()) + " > " + ShellQuote(body)).status, 0);
        EXPECT_EQ(RunTool("bzip2 -t " + ShellQuote(body) + " 2>&1").status, 0);
        std::string limit = bytes < 0 ? "" : "head -c " + std::to_string(bytes) + " " + ShellQuote(SidePath()) + " | ";
        std::string expected = bytes < 0 ? ShellQuote(SidePath()) : "-";
        std::string plain = scratch.File("plain.bin");
        ASSERT_EQ(RunTool("bzip2 -dc " + ShellQuote(body) + " > " + ShellQuote(plain)).status, 0);
        EXPECT_EQ(RunTool(limit + "cmp " + ShellQuote(plain) + " " + expected + " 2>&1").status, 0);
        EXPECT_EQ(RunTool("bzip2 -9 -c " + ShellQuote(plain) + " | cmp - " + ShellQuote(body) + " 2>&1").status, 0);
        EXPECT_EQ(RunPython(scratch.File("n.py"), kCountStreams, {DataPath()}).output, "1\n");
    }

    std::vector<ProgressMessage> Messages() {
        platform::PostQuitTo(queue.Id());
        std::vector<ProgressMessage> messages;
        platform::ThreadMessage m;
        while (queue.Get(m)) messages.push_back(ProgressMessage{m.message, m.wParam, m.lParam});
        return messages;
    }

    LogCapture log;
    ScratchFolder scratch;
    HolterRecorder recorder;
    std::vector<SimDevice> devices;
    std::unique_ptr<RecordingStream> stream;
    std::unique_ptr<CReadDevice> reader;
    std::unique_ptr<platform::NamedFlag> stop;
    platform::ThreadQueue queue;
};

RecordingPlan Plan(int channels, int dataPackets) {
    RecordingPlan plan;
    plan.channels = channels;
    plan.dataPackets = dataPackets;
    return plan;
}

}  // namespace

TEST_F(ReadDeviceDataTest, RecordingsToTheirEnd) {
    struct Case {
        const char* name;
        int channels;  // what the head reports
        int rate;
        int leadConfig;
        uint8_t paceCode;
        uint8_t hours;
        bool convert;
        RecordingPlan plan;
        bool result;
        const char* header;
        long long bodyBytes;  // -1: the whole side file
    };
    RecordingPlan early = Plan(8, 40);
    early.emptyRecords = 3;
    early.emptyRunEvery = 10;
    early.emptyRunLength = 1919;  // one short of the end marker
    early.eventEvery = 997;
    early.paceEvery = 1499;
    RecordingPlan three = Plan(3, 30);
    three.emptyRecords = 2;
    three.emptyRunEvery = 7;
    three.emptyRunLength = 5;
    RecordingPlan toCount = Plan(3, 1200);  // more than an hour at 125 Hz
    const Case cases[] = {
        {"8 channels at 500 Hz ending early", 12, 500, 0, 0, 24, false, early, true,
         "8 500 1900 0x567f 6800 0x10 1 3 0 [1, 7, 10] True\n", -1},
        {"3 channels, pace high, lead configuration 2", 3, 250, 2, 0xAF, 72, false, three, true,
         "3 250 1900 0x567f 13620 0x16 1 3 0 [0, 1, 2] True\n", -1},
        {"conversion asked for on 8 channels", 12, 500, 1, 1, 24, true, Plan(8, 12), true,
         "8 500 1900 0x567f 2040 0x19 1 3 0 [1, 7, 10] True\n", -1},
        // 450,000 samples: 991 whole packets, then 86 samples (43 records).
        {"read to the count of one hour", 3, 125, 0, 0, 1, false, toCount, true,
         "3 125 1900 0x567f 450000 0x10 1 3 0 [0, 1, 2] True\n", 991LL * 2043 + 43 * 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.channels = c.channels;
        recorder.sampleRate = c.rate;
        recorder.leadConfig = c.leadConfig;
        recorder.paceCode = c.paceCode;
        recorder.identity.maxHours = c.hours;
        EXPECT_EQ(Read(c.plan, c.convert), c.result);
        EXPECT_EQ(Header(), c.header);
        ExpectBody(c.bodyBytes);
        EXPECT_EQ(RunTool("tail -c +1901 " + ShellQuote(DataPath()) + " | md5sum | cut -c1-32").output,
                  RunTool("od -An -tx1 -j1884 -N16 " + ShellQuote(DataPath()) + " | tr -d ' \\n'; echo").output);
        EXPECT_TRUE(log.Lines().empty());
    }
}

// Progress every 300 seconds of recording; a stop set while the second step
// is read is noticed there: (1, s) then (1, 0), the read fails, and the file
// keeps what was read with a valid header and stamp.
TEST_F(ReadDeviceDataTest, StopAfterTheSecondProgressStep) {
    recorder.channels = 3;
    recorder.sampleRate = 125;
    recorder.identity.maxHours = 24;
    // 37,500 samples per step, 454 per packet: the second step at packet 166.
    RecordingPlan plan = Plan(3, 400);
    bool stopped = false;
    RecordingPlan given = plan;
    given.sideFile = scratch.File("payloads.bin");
    stream = std::make_unique<RecordingStream>(given);
    recorder.SetStreamSource([&](uint8_t* packet) {
        if (stream->DataPacketsServed() == 165 && !stopped) stopped = stop->Set();
        return stream->Next(packet);
    });
    reader = std::make_unique<CReadDevice>(holtersim::MakeSimUsbBridge(devices));
    ASSERT_TRUE(reader->Open());
    std::u16string path = Utf8ToCString(DataPath().c_str());
    EXPECT_FALSE(ReadDeviceData(*reader, path.c_str(), stop.get(), queue.Id(), DataFormatRaw, false));
    const std::vector<ProgressMessage> expected = {
        {DataFormatRaw, 1, 83 * 454}, {DataFormatRaw, 1, 166 * 454}, {DataFormatRaw, 1, 0}};
    EXPECT_EQ(Messages(), expected);
    EXPECT_EQ(Header(), "3 125 1900 0x567f 75364 0x10 1 3 0 [0, 1, 2] True\n");
    ExpectBody(166LL * 2043);
}

TEST_F(ReadDeviceDataTest, EndMarkerCountsFrom1920) {
    struct Case {
        int finalRun;
        bool result;
        std::vector<std::string> log;
    } cases[] = {
        {1920, true, {}},
        // 1919 empty packets and then nothing: the next transfer times out.
        {1919, false, {LogCapture::Entry("Error", "ReadDeviceStream.cpp", "CReadDevice::ReadECGData",
                                         "cannot read ecg data, because FinishDataXfer failed")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finalRun);
        recorder.channels = 3;
        RecordingPlan plan = Plan(3, 5);
        plan.finalRun = c.finalRun;
        EXPECT_EQ(Read(plan), c.result);
        EXPECT_EQ(log.Entries(), c.log);
        EXPECT_EQ(Header(), "3 500 1900 0x567f 2270 0x10 1 3 0 [0, 1, 2] True\n");
        ExpectBody(-1);
    }
}

// The stream head (what the recorder says after the start command): a rate
// outside the six becomes 250, a channel count other than 3 or 12 becomes
// 8, and an identity of 0 hours takes the table's maximum; each is logged
// and the read goes on.
TEST_F(ReadDeviceDataTest, HeadCorrections) {
    struct Case {
        const char* name;
        int channels, rate;
        uint8_t hours;
        const char* header;
        std::string logged;
    } cases[] = {
        {"rate 300", 3, 300, 24, "3 250 1900 0x567f 2270 0x10 1 3 0 [0, 1, 2] True\n",
         "Invalid sample rate(300), set default sample rate(250)"},
        {"channels 5", 5, 500, 24, "8 500 1900 0x567f 850 0x10 1 3 0 [1, 7, 10] True\n",
         "Invalid channels(5), set default channels(8)"},
        {"hours 0", 3, 125, 0, "3 125 1900 0x567f 2270 0x10 1 3 0 [0, 1, 2] True\n",
         "Invalid max record hours(0), set default max record hours(168)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.channels = 3;
        recorder.sampleRate = 125;
        EXPECT_TRUE(Read(Plan(c.channels == 3 ? 3 : 8, 5), false, [&] {
            recorder.channels = c.channels;
            recorder.sampleRate = c.rate;
            recorder.identity.maxHours = c.hours;
        }));
        EXPECT_EQ(Header(), c.header);
        const std::vector<std::string> expected = {
            LogCapture::Entry("Error", "ReadDeviceStream.cpp", "CReadDevice::ReadSRChannels", c.logged)};
        EXPECT_EQ(log.Entries(), expected);
        ExpectBody(-1);
    }
}

TEST_F(ReadDeviceDataTest, TransferFailureCompletesTheFileAndFails) {
    recorder.channels = 12;
    // Opening (command and 3 packets), the start command and the head, then
    // 8 stream packets: the 9th fails.
    devices[0].AddFault(4 + 4 + 9, holtersim::TransferFault::Failure);
    EXPECT_FALSE(Read(Plan(8, 20)));
    EXPECT_EQ(Header(), "8 500 1900 0x567f 1360 0x10 1 3 0 [1, 7, 10] True\n");
    ExpectBody(8LL * 2040);
}

TEST_F(ReadDeviceDataTest, NothingIsCreatedWhenTheStreamCannotStart) {
    recorder.channels = 3;
    reader = std::make_unique<CReadDevice>(holtersim::MakeSimUsbBridge(devices));
    std::u16string path = Utf8ToCString(DataPath().c_str());
    EXPECT_FALSE(ReadDeviceData(*reader, path.c_str(), stop.get(), queue.Id(), DataFormatRaw, false));  // not open
    EXPECT_FALSE(ReadDeviceData(*reader, nullptr, stop.get(), queue.Id(), DataFormatRaw, false));
    EXPECT_NE(access(DataPath().c_str(), F_OK), 0);
}

// The last packet that crosses the count of a long recording gives only the
// records of the samples that complete it: the raw reader started near the
// end of 24 hours at 500 Hz and of 72 hours of 3 channels at 250 Hz.
TEST_F(ReadDeviceDataTest, LastPacketIsCutToTheCount) {
    struct Case {
        int channels, rate, hours, before;  // samples read before the call
        long long bodyBytes;
    } cases[] = {
        {12, 500, 24, 43200000 - 2 * 170 - 80, 2 * 2040 + 960},
        {3, 250, 72, 64800000 - 454 - 440, 2043 + 1980},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        recorder.channels = c.channels;
        recorder.sampleRate = c.rate;
        recorder.identity.maxHours = static_cast<uint8_t>(c.hours);
        StreamTransfer transfer;
        const Head head = StartStream(Plan(c.channels == 3 ? 3 : 8, 10), transfer);
        EXPECT_EQ(head.capacity, 926160);
        const int total = head.rate * head.hours * 3600;
        FILE* file = std::fopen(DataPath().c_str(), "w+b");
        ASSERT_NE(file, nullptr);
        std::fseek(file, datafile::RawHeaderSize, SEEK_SET);
        int samples = c.before;
        EXPECT_EQ(reader->ReadECGData(stop.get(), transfer, file, total, queue.Id(), DataFormatRaw, samples), 1);
        EXPECT_EQ(samples, total);
        std::fclose(file);
        ExpectBody(c.bodyBytes);
    }
}

// A full disk fails the read: the body stops short, and the read says so
// instead of stamping a truncated body as a good recording. The read runs in
// a child process whose file size limit is just above the header.
TEST_F(ReadDeviceDataTest, FullDiskFailsTheRead) {
    recorder.channels = 12;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {1900 + 8192, 1900 + 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
        RecordingPlan plan = Plan(8, 3000);  // 6 MB of payloads: several bzip2 blocks
        _exit(Read(plan) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The header is there with the samples that were read.
    ToolResult samples = RunTool("od -An -tu4 -j1860 -N4 " + ShellQuote(DataPath()) + " | tr -d ' \\n'");
    EXPECT_GT(std::atoll(samples.output.c_str()), 0) << samples.output;
    const std::string entry = LogCapture::Entry("Error", "ReadDeviceStream.cpp", "CReadDevice::ReadECGData",
                                                "cannot write ecg data, because the data file could not be written");
    std::vector<std::string> entries = log.Entries();
    EXPECT_NE(std::find(entries.begin(), entries.end(), entry), entries.end());
}

// The count of empty packets in a row starts at each stream's head: a
// stream that ended after 1919 of them does not make the next stream's
// first empty packet its end.
TEST_F(ReadDeviceDataTest, EndMarkerCountStartsAtTheStreamHead) {
    recorder.channels = 3;
    RecordingPlan cut = Plan(3, 2);
    cut.finalRun = 1919;
    EXPECT_FALSE(Read(cut));
    RecordingPlan next = Plan(3, 5);
    next.leadingRun = 1;
    next.sideFile = SidePath();
    stream = std::make_unique<RecordingStream>(next);
    stream->ServeFrom(recorder);  // the same opened reader
    std::u16string path = Utf8ToCString(DataPath().c_str());
    EXPECT_TRUE(ReadDeviceData(*reader, path.c_str(), stop.get(), queue.Id(), DataFormatRaw, false));
    EXPECT_EQ(Header(), "3 500 1900 0x567f 2270 0x10 1 3 0 [0, 1, 2] True\n");
}

// The raw reader's own result for a stop noticed at the first step.
TEST_F(ReadDeviceDataTest, RawReaderGivesTwoWhenStopped) {
    recorder.channels = 3;
    recorder.sampleRate = 125;
    StreamTransfer transfer;
    StartStream(Plan(3, 200), transfer);
    ASSERT_TRUE(stop->Set());
    FILE* file = std::fopen(DataPath().c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    int samples = 0;
    EXPECT_EQ(reader->ReadECGData(stop.get(), transfer, file, 125 * 3600, queue.Id(), DataFormatRaw, samples), 2);
    std::fclose(file);
    EXPECT_EQ(samples, 83 * 454);
    const std::vector<ProgressMessage> expected = {{DataFormatRaw, 1, 83 * 454}, {DataFormatRaw, 1, 0}};
    EXPECT_EQ(Messages(), expected);
}

// The decoding reader collects 680 packets of 3 channels per call (926160
// values less the empty records), then the rest up to the end of data; the
// values are the recording's. Once it has run, the information commands
// refuse until the recorder is opened again.
TEST_F(ReadDeviceDataTest, DecodingReaderFillsItsBufferPerCall) {
    recorder.channels = 3;
    RecordingPlan plan = Plan(3, 700);
    plan.emptyRecords = 2;  // in every third packet, from the second on
    plan.emptyRunEvery = 100;
    plan.emptyRunLength = 3;
    StreamTransfer transfer;
    StartStream(plan, transfer);
    EXPECT_EQ(reader->m_nPacketsPerRead, 680);
    std::vector<int16_t> values(926160);
    int count = 0;
    EXPECT_EQ(reader->ReadECGData(count, transfer, values.data()), 0);
    EXPECT_EQ(count, 680 * 1362 - 227 * 12);
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(values[3 * s + c], stream->Value(s, c)) << s << c;
    count = 0;
    EXPECT_EQ(reader->ReadECGData(count, transfer, values.data()), 1);
    EXPECT_EQ(count, 20 * 1362 - 6 * 12);
    EXPECT_TRUE(reader->m_bReading);
    log.Clear();
    DeviceInfoRecord record;
    EXPECT_FALSE(reader->ReadInfo(record, true));
    const std::vector<std::string> refused = {LogCapture::Entry("Error", "ReadDevice.cpp", "CReadDevice::ReadInfo",
                                                                "cannot read info, because reading data")};
    EXPECT_EQ(log.Entries(), refused);
}
