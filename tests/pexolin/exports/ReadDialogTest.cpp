// Reads through the data-import dialog against the simulated recorder: the
// completed read and its files, the stop, the read flag held by another
// process, a worker that cannot start, and progress reports that refresh
// the controls.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "HolterRig.h"
#include "pexolin/FlagHolders.h"
#include "pexolin/InfoBlock.h"
#include "pexolin/SampleInfoWnd.h"
#include "pexolin/base/Bytes.h"
#include "pexolin/platform/NamedFlag.h"

namespace holtertest {
namespace {

using holterui::HeadlessDialog;
using pexolin::kReadDeviceMessage;
using pexolin::platform::kIdCancel;
using pexolin::platform::kIdOk;

// Opened as binary because the recording holds compressed bytes. A missing file gives an empty
// string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Serves as the condition of a scripted step: the step waits until the latest read message the
// dialog received is the end of the read.
bool EndDelivered(HeadlessDialog& d) { return d.LastWParam(kReadDeviceMessage) == pexolin::ReadEventEnd; }

std::string ToolPath() { return HOLTERFLAG_TOOL; }

// A recording whose stream waits at given data packets until the test lets
// it go on past each in turn.
class GatedRecording {
public:
    GatedRecording(holtersim::RecordingPlan plan, std::vector<int> gates)
        : stream_(std::move(plan)), gates_(std::move(gates)) {}
    // The source keeps a pointer to this object, so the object has to outlive the read that pulls
    // packets through it.
    void ServeFrom(holtersim::HolterRecorder& recorder) {
        recorder.SetStreamSource([this](uint8_t* packet) {
            std::unique_lock<std::mutex> guard(lock_);
            for (size_t i = 0; i < gates_.size(); ++i) {
                // Gate i stays shut until more than i releases have been counted. With gates
                // {1000, 1790}, the first release lets the stream past 1000 and it stops again
                // after 1790 data packets. The wait gives up the lock, so Release can get in.
                if (stream_.DataPacketsServed() == gates_[i]) open_.wait(guard, [&] { return released_ > i; });
            }
            return stream_.Next(packet);
        });
    }
    // Opens the next gate.
    void Release() {
        std::lock_guard<std::mutex> guard(lock_);
        // Releases are counted, so one that comes before the stream reaches its gate is not lost.
        ++released_;
        open_.notify_all();
    }
    ~GatedRecording() {
        std::lock_guard<std::mutex> guard(lock_);
        // Counts all gates as released, so a source call still waiting finds its condition true.
        released_ = gates_.size();
        open_.notify_all();
    }

private:
    holtersim::RecordingStream stream_;
    std::vector<int> gates_;
    std::mutex lock_;
    std::condition_variable open_;
    size_t released_ = 0;
};

class ReadDialogTest : public HolterExportTest {
protected:
    int Read() {
        // The last argument comes back as the wParam of the message posted to the host after a
        // completed read.
        return HolterReadDataDialog(Wide(kmx).c_str(), Wide(xml).c_str(), 19, 12, 2);
    }
    std::string kmx = scratch.File("record.kmx");
    std::string xml = scratch.File("patient.xml");
};

TEST_F(ReadDialogTest, CompletedReadWritesTheFilesAndTellsTheHost) {
    holtersim::RecordingPlan plan;
    plan.dataPackets = 12;
    // The plan's payload goes to this file as well, to be compared with what the recording unpacks
    // to.
    plan.sideFile = scratch.File("payload.bin");
    holtersim::RecordingStream stream(plan);
    stream.ServeFrom(rig->recorder);
    rig->recorder.channels = 12;
    rig->recorder.deviceType = 6;
    std::memset(rig->recorder.startStamp, 0xFF, 6);  // no stamp: the block's record time holds
    // Twenty bytes are the 19 characters and the terminator. The digits before the underscore give
    // the record time 2024-05-01 08:30:00.
    std::memcpy(&rig->recorder.patientBlock[148], "20240501083000_V001", 20);
    std::memcpy(&rig->recorder.patientBlock[168], "Li", 3);
    // With pace 2 in the recorder the paced box starts ticked. The recording then stores the state
    // of the box, 1, and not the 2.
    rig->recorder.patientBlock[0] = 2;
    session->Type(pexolin::kDataImportDialog, pexolin::kIdcAge, u"42");
    // No later click is needed: the dialog closes itself with OK when the read completes.
    session->Click(pexolin::kDataImportDialog, kIdOk);

    EXPECT_EQ(Read(), PexolinOk);
    std::vector<Posted> codes = PostedCodes();
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0].wParam, 2u);
    std::vector<holterui::DialogRun> runs = session->Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].result, kIdOk);
    EXPECT_FALSE(pexolin::platform::OpenNamedFlag("ReadDevice")->IsSet());

    // Checked with tools no one here wrote.
    std::string file = ReadFile(kmx);
    // substr throws when its start lies past the end, so a short file has to stop the test here.
    ASSERT_GT(file.size(), 1900u);
    std::ofstream(kmx + ".body", std::ios::binary) << file.substr(1900);
    // The exit status of the pipeline below is that of cmp alone, so the integrity of the
    // compressed body is tested on its own first.
    EXPECT_EQ(std::system(("bzip2 -t '" + kmx + ".body'").c_str()), 0);
    EXPECT_EQ(std::system(("bzip2 -dc '" + kmx + ".body' | cmp -s - '" + plan.sideFile + "'").c_str()), 0);
    EXPECT_EQ(std::system(("xmllint --noout '" + xml + "'").c_str()), 0);
    std::string patient = ReadFile(xml);
    EXPECT_NE(patient.find("<Name>Li</Name>"), std::string::npos);
    EXPECT_NE(patient.find("<Age>42</Age>"), std::string::npos);
    EXPECT_NE(patient.find("<record_time>2024-05-01 08:30:00</record_time>"), std::string::npos);
    EXPECT_NE(patient.find("<record_len>00:00:04</record_len>"), std::string::npos);  // 12 x 170 samples at 500 Hz

    // The information block, decrypted field by field.
    uint8_t block[pexolin::kInfoBlockBytes];
    // The block starts 8 bytes into the file. The offsets below count from the start of the
    // decrypted block.
    pexolin::DecryptInfoBlockBytes(reinterpret_cast<const uint8_t*>(file.data()) + 8, block);
    auto get32 = [&](int offset) { return static_cast<int32_t>(pexolin::GetLe32(block + offset)); };
    EXPECT_EQ(get32(0), 500);
    EXPECT_EQ(get32(4), 12);  // the header says 8
    EXPECT_EQ(file[0], 8);
    EXPECT_EQ(get32(8), 6);
    EXPECT_EQ(get32(12), 0);
    // The start stamp holds the year less 2000, then month, day, hour, minute and second, taken
    // here from the identity because the recorder gave no stamp.
    const uint8_t rewritten[6] = {24, 5, 1, 8, 30, 0};
    EXPECT_EQ(std::memcmp(block + 16, rewritten, 6), 0);
    for (int i = 22; i < 28; ++i) EXPECT_EQ(block[i], 0) << i;  // an identity came instead of a second stamp
    for (int i = 28; i < 164; ++i) ASSERT_EQ(block[i], 0) << i;
    EXPECT_EQ(block[164], 1);  // the paced box was left ticked
    // The patient block starts at 164 and keeps its own offsets: the age is at 166, the identity
    // at 312 and the name at 332.
    EXPECT_EQ(block[164 + 2], 42);  // the age
    EXPECT_STREQ(reinterpret_cast<const char*>(block + 164 + 168), "Li");
    EXPECT_STREQ(reinterpret_cast<const char*>(block + 164 + 148), "20240501083000_V001");
}

TEST_F(ReadDialogTest, ClearedPacedBoxWritesZero) {
    holtersim::RecordingPlan plan;
    plan.dataPackets = 2;
    holtersim::RecordingStream stream(plan);
    stream.ServeFrom(rig->recorder);
    rig->recorder.patientBlock[0] = 2;
    // The box starts ticked, so one click clears it.
    session->Click(pexolin::kDataImportDialog, pexolin::kIdcPaced);
    session->Click(pexolin::kDataImportDialog, kIdOk);
    EXPECT_EQ(Read(), PexolinOk);
    std::string file = ReadFile(kmx);
    uint8_t block[pexolin::kInfoBlockBytes];
    pexolin::DecryptInfoBlockBytes(reinterpret_cast<const uint8_t*>(file.data()) + 8, block);
    EXPECT_EQ(block[164], 0);
}

TEST_F(ReadDialogTest, StopFromAnotherProcessFailsTheReadAndRemovesOnlyItsFiles) {
    holtersim::RecordingPlan plan;
    plan.dataPackets = 2000;  // past the first progress step of 300 s (883 packets)
    // 883 packets of 170 samples are 150110, the first count past 300 s at 500 Hz (882 give
    // 149940). Holding the stream at 1000 keeps the read running after that report, until the stop
    // has been set.
    GatedRecording recording(plan, {1000});
    recording.ServeFrom(rig->recorder);
    std::ofstream(xml) << "<kept/>";  // a patient file from before the read
    std::vector<intptr_t> progress;
    session->Click(pexolin::kDataImportDialog, kIdOk);
    session->Call(
        pexolin::kDataImportDialog,
        [&](HeadlessDialog& d) {
            progress.push_back(d.Find(pexolin::kIdcProgress)->progressPos);
            EXPECT_FALSE(d.Find(kIdOk)->visible);
            // The stop is set before the gate opens; the other way round, the read could run on
            // before the flag is up.
            EXPECT_EQ(std::system((ToolPath() + " set StopEvent").c_str()), 0);
            recording.Release();
        },
        [](HeadlessDialog& d) { return d.LastWParam(kReadDeviceMessage) == pexolin::ReadEventProgress; });
    session->Call(
        pexolin::kDataImportDialog,
        [&](HeadlessDialog& d) {
            EXPECT_EQ(d.Find(pexolin::kIdcProgress)->progressPos, 0);
            EXPECT_EQ(pexolin::ToUtf8(d.Find(pexolin::kIdcStatus)->text), "Error of reading:1");
            EXPECT_FALSE(d.Find(kIdOk)->enabled);
            EXPECT_TRUE(d.Find(kIdCancel)->visible);
        },
        EndDelivered);
    session->Click(pexolin::kDataImportDialog, kIdOk);  // disabled: refused
    session->Click(pexolin::kDataImportDialog, kIdCancel);

    EXPECT_EQ(Read(), PexolinDialogCancelled);
    // The bar counts samples, so the first step stands at 150110.
    EXPECT_EQ(progress, std::vector<intptr_t>{883 * 170});
    // The unfinished recording is removed, while the patient file stays because this read had not
    // written it.
    EXPECT_FALSE(std::filesystem::exists(kmx));
    EXPECT_EQ(ReadFile(xml), "<kept/>");
    EXPECT_TRUE(PostedCodes().empty());
    std::vector<holterui::DialogRun> runs = session->Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].refusedClicks, std::vector<int>{kIdOk});
    EXPECT_EQ(LogLinesWith("func:ReadDataThreadProc line:"), 1);
    EXPECT_EQ(LogLinesWith("ReadDeviceData failed"), 1);
    // Expectations inside scripted steps count only if the steps ran; an empty queue proves that
    // they did.
    EXPECT_EQ(session->PendingActions(), 0u);
}

TEST_F(ReadDialogTest, ReadThatFailsBeforeWritingKeepsTheEarlierFiles) {
    // The ninth transfer fails before any packet arrives, so both files must keep their contents,
    // unlike a stop in mid-read, which removes the recording.
    std::ofstream(kmx) << "earlier recording";
    std::ofstream(xml) << "<earlier/>";
    // Transfers: opening (1 + 3), the export's information read (1 + 3),
    // then the start-stream command.
    rig->devices[0].AddFault(9, holtersim::TransferFault::Failure);
    session->Click(pexolin::kDataImportDialog, kIdOk);
    session->Call(
        pexolin::kDataImportDialog,
        [](HeadlessDialog& d) { EXPECT_EQ(pexolin::ToUtf8(d.Find(pexolin::kIdcStatus)->text), "Error of reading:1"); },
        EndDelivered);
    session->Click(pexolin::kDataImportDialog, kIdCancel);
    EXPECT_EQ(Read(), PexolinDialogCancelled);
    EXPECT_EQ(ReadFile(kmx), "earlier recording");
    EXPECT_EQ(ReadFile(xml), "<earlier/>");
    EXPECT_EQ(session->PendingActions(), 0u);
}

TEST_F(ReadDialogTest, ThreadsWithoutADialogDoNothing) {
    // Both procedures return 0 at once when given no dialog, and the read thread also logs it.
    EXPECT_EQ(pexolin::ReadDataThreadProc(nullptr), 0u);
    EXPECT_EQ(pexolin::MsgThreadProc(nullptr), 0u);
    EXPECT_EQ(LogLinesWith("func:ReadDataThreadProc line:"), 1);
    EXPECT_EQ(LogLinesWith("ReadDataThreadProc lpParam is null"), 1);
}

TEST_F(ReadDialogTest, ProgressReportRefreshesTheControlsFromTheConfirmedValues) {
    holtersim::RecordingPlan plan;
    plan.dataPackets = 1800;  // two progress steps (883 and 1765 packets)
    // The first gate lies between the two reports and the second lies after the report at 1765, so
    // the read is still running when each scripted check looks at the controls.
    GatedRecording recording(plan, {1000, 1790});
    recording.ServeFrom(rig->recorder);
    std::memcpy(&rig->recorder.patientBlock[168], "Confirmed", 10);
    session->Click(pexolin::kDataImportDialog, kIdOk);
    // Typed while the stream waits at 1000, so the second report is the one that must replace it
    // with the confirmed name.
    session->Type(pexolin::kDataImportDialog, pexolin::kIdcName, u"Typed during the read",
                  [](HeadlessDialog& d) { return d.LastWParam(kReadDeviceMessage) == pexolin::ReadEventProgress; });
    session->Call(pexolin::kDataImportDialog, [&](HeadlessDialog&) { recording.Release(); });
    session->Call(
        pexolin::kDataImportDialog,
        [&](HeadlessDialog& d) {
            EXPECT_EQ(pexolin::ToUtf8(d.Find(pexolin::kIdcName)->text), "Confirmed");
            // 1765 packets are 300050 samples, or 600.1 s at 500 Hz, shown as ten minutes.
            EXPECT_EQ(pexolin::ToUtf8(d.Find(pexolin::kIdcDuration)->text), "00:10:00");
            recording.Release();
        },
        [](HeadlessDialog& d) { return d.Delivered(kReadDeviceMessage) >= 3; });  // start and two reports
    EXPECT_EQ(Read(), PexolinOk);
    EXPECT_NE(ReadFile(xml).find("<Name>Confirmed</Name>"), std::string::npos);
}

TEST_F(ReadDialogTest, ReadFlagHeldByAnotherProcessBlocksCancelAndClose) {
    // The child keeps the flag until it reads a line from its input, which is this pipe.
    FILE* holder = popen((ToolPath() + " hold ReadDevice").c_str(), "w");
    ASSERT_NE(holder, nullptr);
    // Wait until the child holds the flag.
    for (int i = 0; i < 500 && !pexolin::platform::OpenNamedFlag("ReadDevice")->IsSet(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above gives up after 500 waits of 10 ms, about 5 s, so the flag has to be checked
    // once more.
    ASSERT_TRUE(pexolin::platform::OpenNamedFlag("ReadDevice")->IsSet());
    int refusedOk = 0;
    // All three are tried while the child holds the flag, and none may end the dialog or start a
    // read.
    session->Click(pexolin::kDataImportDialog, kIdCancel);
    session->Close(pexolin::kDataImportDialog);
    session->Click(pexolin::kDataImportDialog, kIdOk);
    session->Call(pexolin::kDataImportDialog, [&](HeadlessDialog& d) {
        refusedOk = d.Delivered(kReadDeviceMessage);  // OK started nothing
        std::fputs("\n", holder);
        std::fflush(holder);
        // pclose waits for the child to exit, so the flag is free before the next scripted click
        // on Cancel.
        pclose(holder);
    });
    session->Click(pexolin::kDataImportDialog, kIdCancel);
    EXPECT_EQ(Read(), PexolinDialogCancelled);
    EXPECT_EQ(refusedOk, 0);
    // refusedOk also starts at 0, so this check is what shows that the step setting it ran.
    EXPECT_EQ(session->PendingActions(), 0u);
}

TEST_F(ReadDialogTest, ReadFlagOfAKilledHolderDoesNotBlockCancel) {
    ASSERT_TRUE(pexolintest::KillFlagHolder(ToolPath(), "ReadDevice"));
    session->Click(pexolin::kDataImportDialog, kIdCancel);
    EXPECT_EQ(Read(), PexolinDialogCancelled);
    std::vector<holterui::DialogRun> runs = session->Runs();
    ASSERT_EQ(runs.size(), 1u);
    // The single Cancel was accepted at once, so the flag did not outlive the process that held
    // it.
    EXPECT_TRUE(runs[0].refusedClicks.empty());
    EXPECT_EQ(session->PendingActions(), 0u);
}

TEST_F(ReadDialogTest, StopOfAKilledProcessDoesNotStopTheNextRead) {
    holtersim::RecordingPlan plan;
    plan.dataPackets = 2000;  // past the first progress step, where a stop is seen
    holtersim::RecordingStream stream(plan);
    stream.ServeFrom(rig->recorder);
    // The process dies with the stop set. If the flag outlived it, the read would fail at its
    // first progress step.
    ASSERT_TRUE(pexolintest::KillFlagHolder(ToolPath(), "StopEvent"));
    session->Click(pexolin::kDataImportDialog, kIdOk);
    EXPECT_EQ(Read(), PexolinOk);
    EXPECT_TRUE(std::filesystem::exists(kmx));
    EXPECT_EQ(LogLinesWith("ReadDeviceData failed"), 0);
}

TEST_F(ReadDialogTest, FlagsLockedByAnotherProgramDoNotHoldTheDialog) {
    std::string folder = std::getenv("XDG_RUNTIME_DIR");
    // Both locks last to the end of the test, so they cover the cancelled dialog and the full read
    // after it.
    pexolintest::ForeignLock readLock(folder + "/pexolin-ReadDevice");
    pexolintest::ForeignLock stopLock(folder + "/pexolin-StopEvent");
    ASSERT_TRUE(readLock.Locked() && stopLock.Locked());
    holtersim::RecordingPlan plan;
    plan.dataPackets = 2;
    holtersim::RecordingStream stream(plan);
    stream.ServeFrom(rig->recorder);
    // Without its flags the dialog can always be closed, and the read runs
    // to its end.
    session->Click(pexolin::kDataImportDialog, kIdCancel);
    EXPECT_EQ(Read(), PexolinDialogCancelled);
    // Queued only after the first dialog has ended, so that this click goes to the second one.
    session->Click(pexolin::kDataImportDialog, kIdOk);
    EXPECT_EQ(Read(), PexolinOk);
    EXPECT_TRUE(std::filesystem::exists(kmx));
}

TEST_F(ReadDialogTest, WorkerThatCannotStartLeavesTheDialogClosable) {
    // The filter refuses only the thread named "read"; the message thread may still start.
    HookGuard noWorker(pexolin::SetThreadStartFilter, [](const char* which) { return std::string(which) != "read"; });
    session->Click(pexolin::kDataImportDialog, kIdOk);
    session->Call(pexolin::kDataImportDialog, [](HeadlessDialog& d) {
        EXPECT_EQ(pexolin::ToUtf8(d.Find(pexolin::kIdcStatus)->text), "Error of reading:1");
        EXPECT_TRUE(d.Find(kIdCancel)->visible);
    });
    session->Click(pexolin::kDataImportDialog, kIdCancel);
    EXPECT_EQ(Read(), PexolinDialogCancelled);
    // No worker ran to clear the flag, so the dialog has to do it on this path, or the Cancel
    // above would be refused.
    EXPECT_FALSE(pexolin::platform::OpenNamedFlag("ReadDevice")->IsSet());
    EXPECT_EQ(LogLinesWith("create read thread failed"), 1);
}

TEST_F(ReadDialogTest, MessageThreadThatCannotStartStaysInReview) {
    HookGuard noMessageThread(pexolin::SetThreadStartFilter,
                              [](const char* which) { return std::string(which) != "msg"; });
    session->Click(pexolin::kDataImportDialog, kIdOk);
    session->Call(pexolin::kDataImportDialog, [](HeadlessDialog& d) {
        // Without the message thread the dialog goes back to where it was before OK, with the
        // button ready for another try and no progress bar.
        EXPECT_TRUE(d.Find(kIdOk)->visible);
        EXPECT_TRUE(d.Find(kIdOk)->enabled);
        EXPECT_FALSE(d.Find(pexolin::kIdcProgress)->visible);
    });
    session->Click(pexolin::kDataImportDialog, kIdCancel);
    EXPECT_EQ(Read(), PexolinDialogCancelled);
    EXPECT_EQ(LogLinesWith("create start msg thread failed"), 1);
}

}  // namespace
}  // namespace holtertest
