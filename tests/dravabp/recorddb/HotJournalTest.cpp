// Record files with a hot rollback journal beside them: the one the
// library's own write leaves when it is cut off, and crafted ones whose
// header disagrees with the file. The summary changes neither file; the
// writer recovers its own interrupted write and refuses the others.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "RecordFixture.h"
#include "dravabp/common/DateTime.h"
#include "dravabp/recorddb/RecordFile.h"
#include "support/CodePageGuard.h"
#include "support/FaultVfs.h"
#include "support/TzGuard.h"

namespace {

using namespace drav;

// The journal header fields the engine acts on (big-endian).
constexpr size_t kInitialSizeAt = 16;
constexpr size_t kPageSizeAt = 24;

// A journal header field set to a value (at 0: the journal as it was left).
struct HeaderCase {
    const char* name;
    size_t at;
    uint32_t value;
};

void PutBig32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

class HotJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        block = recordtest::MakeBlock();
        ASSERT_EQ(0, Write(recordtest::MakeRecords(40)));
        file = scratch.File(fileName);
        journal = file + "-journal";
        LeaveInterruptedWrite();
    }

    int Write(const BpResultList& records) {
        return WriteRecordFile(block, records, fileName, NarrowToWide(scratch.Path()), L"1.2.3", false);
    }

    // Writes the recording again with other values and keeps the two files
    // as they were at the write of the third page into the file: what a
    // writer killed there leaves behind.
    void LeaveInterruptedWrite() {
        BpResultList again = recordtest::MakeRecords(40);
        for (BpResultRecord& r : again) r.SBP = 200;
        int fileWrites = 0;
        {
            FaultVfs vfs;
            vfs.ObserveWrites([&](int flags, const uint8_t*, int) {
                if (!(flags & SQLITE_OPEN_MAIN_DB) || ++fileWrites != 3) return;
                crashedFile = recordtest::FileBytes(file);
                crashedJournal = recordtest::FileBytes(journal);
            });
            ASSERT_EQ(0, Write(again));
        }
        ASSERT_FALSE(crashedJournal.empty());
        ASSERT_NE(crashedFile, recordtest::FileBytes(file));
        scratch.Write(fileName, crashedFile);
        scratch.Write(fileName + "-journal", crashedJournal);
    }

    // Replaces the journal with a copy whose header field at says value.
    void CraftJournal(size_t at, uint32_t value) {
        std::string bytes = crashedJournal;
        PutBig32(bytes, at, value);
        scratch.Write(fileName + "-journal", bytes);
    }

    std::string Sql(const std::string& sql) { return RunSqliteShell(file, sql).output; }

    TzGuard tz{"UTC0"};
    CodePageGuard codePage{"UTF-8"};
    ScratchFolder scratch;
    SystemInfoBlock block;
    std::string fileName, file, journal;
    std::string crashedFile, crashedJournal;
};

// The summary never plays a journal back: a hot journal gives 5 and both
// files stay as they were, whatever its header says.
TEST_F(HotJournalTest, SummaryLeavesFileAndJournalAsTheyWere) {
    const HeaderCase cases[] = {
        {"the library's own", 0, 0},
        {"initial size of 0xFFFFFFFF pages", kInitialSizeAt, 0xFFFFFFFF},
        {"page size 512", kPageSizeAt, 512},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.at) CraftJournal(c.at, c.value);
        const std::string fileBefore = recordtest::FileBytes(file), journalBefore = recordtest::FileBytes(journal);
        RecordInfoMap info;
        testing::internal::CaptureStdout();
        EXPECT_EQ(5, ReadRecordInfo(file, info));
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(info.empty());
        EXPECT_EQ(fileBefore, recordtest::FileBytes(file));
        EXPECT_EQ(journalBefore, recordtest::FileBytes(journal));
    }
}

// A journal whose header the file cannot have written is refused by the
// writer with its own code before the engine sees it.
TEST_F(HotJournalTest, WriterRefusesAJournalThatDisagreesWithTheFile) {
    const HeaderCase cases[] = {
        {"initial size of 0xFFFFFFFF pages (a 16 TiB file)", kInitialSizeAt, 0xFFFFFFFF},
        {"initial size one page beyond file and journal", kInitialSizeAt, 0},
        {"page size 512 (the file cut to a few pages)", kPageSizeAt, 512},
        {"page size 65536", kPageSizeAt, 65536},
    };
    const int64_t pageSize = 4096;
    const int64_t beyond = static_cast<int64_t>(crashedFile.size()) / pageSize +
                           static_cast<int64_t>(crashedJournal.size()) / (pageSize + 8) + 1;
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        CraftJournal(c.at, c.at == kInitialSizeAt && c.value == 0 ? static_cast<uint32_t>(beyond) : c.value);
        const std::string journalBefore = recordtest::FileBytes(journal);
        EXPECT_EQ(7, Write(recordtest::MakeRecords(40)));
        EXPECT_EQ(crashedFile, recordtest::FileBytes(file));
        EXPECT_EQ(journalBefore, recordtest::FileBytes(journal));
    }
}

// The read-out's writer takes its own interrupted write back and writes
// again: the file is whole, holds the new values and has no journal.
TEST_F(HotJournalTest, WriterRecoversTheLibrarysOwnInterruptedWrite) {
    BpResultList third = recordtest::MakeRecords(40);
    for (BpResultRecord& r : third) r.SBP = 150;
    ASSERT_EQ(0, Write(third));
    EXPECT_FALSE(std::filesystem::exists(journal));
    EXPECT_EQ("ok\n", Sql("pragma integrity_check"));
    EXPECT_EQ("40|150|150\n", Sql("select count(*), min(SBP), max(SBP) from DravABPResult"));
    RecordInfoMap info;
    EXPECT_EQ(0, ReadRecordInfo(file, info));
    EXPECT_EQ(L"YWJJZA23U86HL", info[L"RecordID"]);
}

}  // namespace
