// Paths that name no regular file, handed to every export that opens a
// file by its path: a FIFO (whose opening for reading waits for a writer
// forever), a folder, a character device and a /proc file. Each export is
// run in a child process with a time limit, so a call that waits fails the
// test instead of hanging it, and must give its own failure answer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>

#include "DravABPDevice.h"
#include "DravBsl.h"
#include "JsonCheck.h"
#include "dravabp/common/DateTime.h"
#include "dravabp/recorddb/RecordFile.h"
#include "support/ChildRun.h"
#include "support/RecordSamples.h"
#include "support/ScratchFolder.h"

namespace {

struct PathExport {
    const char* name;
    std::function<std::string(std::string&)> call;
    std::string failure;  // the export's own answer for a file it cannot use
};

std::string Number(long value) { return std::to_string(value); }

std::string DownloadAnswer(std::string& path) {
    const int result = DravABP_DownloadFirmware(path.c_str());
    char message[64] = {};
    const int percent = DravABP_GetFirmwarePercent(message, sizeof message - 1);
    return Number(result) + " " + Number(percent) + " " + message;
}

std::string SummaryCode(std::string& path) {
    char answer[1024];
    const int n = DravABP_ReadZpkInfo_json(path.c_str(), answer, sizeof answer);
    const Json::Value a = jsoncheck::Parse(std::string(answer, static_cast<size_t>(n > 0 ? n : 0)));
    return jsoncheck::Line({a["RetCode"], a["RetMsg"]});
}

const PathExport kExports[] = {
    {"DravABP_GetFirmwareVer", [](std::string& p) { return Number(DravABP_GetFirmwareVer(p.c_str())); }, "0"},
    {"DravABP_DownloadFirmware", DownloadAnswer, "0 5 Firmware file open failed."},
    {"BSL_openTI_TextForRead", [](std::string& p) { return Number(BSL_openTI_TextForRead(&p[0])); },
     Number(BSL_FILE_FAILED)},
    {"BSL_RX_TXT_File", [](std::string& p) { return Number(static_cast<long>(BSL_RX_TXT_File(&p[0], 1))); },
     Number(BSL_FILE_FAILED)},
    {"DravABP_ReadZpkInfo_json", SummaryCode, "5 File open failed"},
};

class NonRegularPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        fifo = scratch.File("firmware.fifo");
        ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    }

    ScratchFolder scratch;
    std::string fifo;
};

TEST_F(NonRegularPathTest, FifoNeverHoldsAnExport) {
    for (const PathExport& e : kExports) {
        SCOPED_TRACE(e.name);
        std::string path = fifo;
        ChildAnswer child = RunInChild([&e, &path] { return e.call(path); });
        EXPECT_FALSE(child.timedOut);
        EXPECT_TRUE(child.exited);
        EXPECT_EQ(e.failure, child.answer);
    }
}

TEST_F(NonRegularPathTest, FoldersAndDevicesAreRefused) {
    for (const char* where : {"folder", "/dev/null", "/dev/zero"}) {
        const std::string path = std::strcmp(where, "folder") == 0 ? scratch.Path() : where;
        for (const PathExport& e : kExports) {
            SCOPED_TRACE(std::string(e.name) + " " + path);
            std::string argument = path;
            ChildAnswer child = RunInChild([&e, &argument] { return e.call(argument); });
            EXPECT_FALSE(child.timedOut);
            EXPECT_EQ(e.failure, child.answer);
        }
    }
}

// A /proc file is a regular file whose size reads as 0: the firmware
// exports find no valid firmware in it.
TEST_F(NonRegularPathTest, ProcFileIsNoFirmware) {
    std::string path = "/proc/self/status";
    EXPECT_EQ(0, DravABP_GetFirmwareVer(path.c_str()));
    testing::internal::CaptureStdout();
    EXPECT_EQ("0 5 Invalid firmware!", DownloadAnswer(path));
    testing::internal::GetCapturedStdout();
}

// A FIFO where a record file's journal would be: opening the file would
// make the engine read it.
TEST_F(NonRegularPathTest, FifoAsJournalOfARecordFile) {
    drav::SystemInfoBlock block = recordsample::MakeBlock();
    std::string name;
    ASSERT_EQ(0, drav::WriteRecordFile(block, recordsample::MakeRecords(2), name, drav::NarrowToWide(scratch.Path()),
                                       L"1.2", false));
    const std::string file = scratch.File(name);
    ASSERT_EQ("0 Read zpk info ok", SummaryCode(const_cast<std::string&>(file)));
    ASSERT_EQ(0, mkfifo((file + "-journal").c_str(), 0600));
    std::string path = file;
    ChildAnswer child = RunInChild([&path] { return SummaryCode(path); });
    EXPECT_FALSE(child.timedOut);
    EXPECT_EQ("5 File open failed", child.answer);
}

}  // namespace
