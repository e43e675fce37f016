// Named flags (shared by processes of one user, private to that user) and
// thread message queues.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "pexolin/FlagHolders.h"
#include "pexolin/platform/NamedFlag.h"
#include "pexolin/platform/ThreadQueue.h"
#include "support/EnvGuard.h"
#include "support/ScratchFolder.h"

namespace {

using pexolin::platform::OpenNamedFlag;

// Checks flags that live as files in a per-user folder and queues addressed by a numeric id. The
// fixture points XDG_RUNTIME_DIR at a fresh scratch folder, so a test finds a flag's state under
// FlagFile, apart from flags of the running desktop session. Tests open flags in this process and
// run a helper tool for the view from a second one, reading its exit status as the answer. The
// queue tests need no fixture: they pass the id to the posting functions, from another thread or
// after the queue has ended.
class NamedFlagTest : public ::testing::Test {
protected:
    // Owner-only access is a precondition of the other flag tests: with 0755 the library leaves
    // this folder unused, and FlagFile would name files that never appear. The members are built
    // before this body runs, so the folder already exists.
    NamedFlagTest() { chmod(runtime.Path().c_str(), 0700); }
    ScratchFolder runtime;
    // Must stay declared after runtime, whose path its initializer reads. Members are destroyed in
    // reverse order, so this guard goes before the folder does.
    EnvGuard env{"XDG_RUNTIME_DIR", runtime.Path().c_str()};
    std::string FlagFile(const std::string& name) { return runtime.File("pexolin-" + name); }
    std::string Tool() { return HOLTERFLAG_TOOL; }
};

TEST_F(NamedFlagTest, HoldersShareTheStateAndTheLastRemovesIt) {
    auto first = OpenNamedFlag("ReadDevice");
    ASSERT_TRUE(first);
    struct stat st {};
    ASSERT_EQ(stat(FlagFile("ReadDevice").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(first->IsSet());
    {
        auto second = OpenNamedFlag("ReadDevice");
        ASSERT_TRUE(second);
        EXPECT_TRUE(second->Set());
        EXPECT_TRUE(first->IsSet());
    }
    EXPECT_TRUE(first->IsSet());  // the state stays while someone holds the flag
    EXPECT_TRUE(first->Reset());
    EXPECT_TRUE(first->Set());
    // The inner holder is already gone, so this drops the last one and the file must vanish with
    // it.
    first.reset();
    EXPECT_NE(stat(FlagFile("ReadDevice").c_str(), &st), 0);
    EXPECT_FALSE(OpenNamedFlag("ReadDevice")->IsSet());  // made anew, clear
}

TEST_F(NamedFlagTest, AnotherProcessSeesAndSetsTheFlag) {
    auto stop = OpenNamedFlag("StopEvent");
    ASSERT_TRUE(stop);
    // An exit status of 0 means the flag is set, so a clear flag gives a nonzero one.
    EXPECT_NE(std::system((Tool() + " test StopEvent").c_str()), 0);
    EXPECT_EQ(std::system((Tool() + " set StopEvent").c_str()), 0);
    EXPECT_TRUE(stop->IsSet());
    EXPECT_EQ(std::system((Tool() + " test StopEvent").c_str()), 0);
}

TEST_F(NamedFlagTest, KilledHolderLeavesTheFlagClear) {
    for (const char* name : {"ReadDevice", "StopEvent"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(pexolintest::KillFlagHolder(Tool(), name));
        struct stat st {};
        ASSERT_EQ(stat(FlagFile(name).c_str(), &st), 0);  // the state byte outlived its holder
        // An opener that finds no live holder starts from a clear state, even though the file
        // still holds the byte of the killed one.
        EXPECT_FALSE(OpenNamedFlag(name)->IsSet());
        EXPECT_NE(std::system((Tool() + " test " + name).c_str()), 0);

        // While a live process holds the flag its state counts, also for
        // an opener that comes after the killed one.
        auto live = OpenNamedFlag(name);
        ASSERT_TRUE(live);
        ASSERT_TRUE(live->Set());
        ASSERT_TRUE(pexolintest::KillFlagHolder(Tool(), name));
        EXPECT_TRUE(OpenNamedFlag(name)->IsSet());
    }
}

// timeout exits with 124 when it has to stop its command, so the expected exit code 2 shows that
// the tool ended by itself. The shift by 8 takes that code out of the wait status.
TEST_F(NamedFlagTest, LockOfAnotherProgramDoesNotHoldTheOpener) {
    pexolintest::ForeignLock lock(FlagFile("ReadDevice"));
    ASSERT_TRUE(lock.Locked());
    // The tool gives up within its bound instead of waiting for the lock.
    EXPECT_EQ(std::system(("timeout 30 " + Tool() + " test ReadDevice 2>/dev/null").c_str()) >> 8, 2);
    EXPECT_FALSE(OpenNamedFlag("ReadDevice"));
    // The lock lies on one flag's file, so a flag of another name still opens.
    EXPECT_TRUE(OpenNamedFlag("StopEvent"));
    lock.Release();
    auto flag = OpenNamedFlag("ReadDevice");
    ASSERT_TRUE(flag);
    EXPECT_FALSE(flag->IsSet());
}

TEST_F(NamedFlagTest, NamesAndFilesThatAreRefused) {
    for (const char* name : {"", "../ReadDevice", "a/b", "with blank"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(OpenNamedFlag(name));
    }
    std::ofstream(FlagFile("Loose")) << "";
    chmod(FlagFile("Loose").c_str(), 0666);
    EXPECT_FALSE(OpenNamedFlag("Loose"));  // others could write it
    ASSERT_EQ(symlink(FlagFile("Loose").c_str(), FlagFile("Link").c_str()), 0);
    EXPECT_FALSE(OpenNamedFlag("Link"));
    // Giving a file away needs root; other users skip this case. The mode is 0600 here, which
    // leaves ownership as the reason for the refusal.
    if (geteuid() == 0) {
        std::ofstream(FlagFile("Foreign")) << "";
        chmod(FlagFile("Foreign").c_str(), 0600);
        ASSERT_EQ(chown(FlagFile("Foreign").c_str(), 65534, 65534), 0);
        EXPECT_FALSE(OpenNamedFlag("Foreign"));  // another user's
    }
}

TEST_F(NamedFlagTest, RuntimeFolderOpenToOthersIsNotUsed) {
    chmod(runtime.Path().c_str(), 0755);
    auto flag = OpenNamedFlag("ReadDevice");
    ASSERT_TRUE(flag);  // it falls back to the user's own folder in /tmp
    struct stat st {};
    // The refused folder must not even receive a file.
    EXPECT_NE(stat(FlagFile("ReadDevice").c_str(), &st), 0);
    std::string fallback = "/tmp/pexolin-" + std::to_string(geteuid());
    ASSERT_EQ(stat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(ThreadQueue, MessagesFromAnotherThreadArriveInOrderUntilQuit) {
    pexolin::platform::ThreadQueue queue;
    EXPECT_NE(queue.Id(), 0u);
    // The lambda copies the id, so the posting thread never touches the queue object itself.
    std::thread poster([id = queue.Id()] {
        for (int i = 1; i <= 3; ++i) pexolin::platform::PostThreadMessageTo(id, 0x5678, 1, i);
        pexolin::platform::PostQuitTo(id);
    });
    pexolin::platform::ThreadMessage m;
    std::vector<intptr_t> got;
    // Get returns false at the quit message, which ends the loop. A quit that overtook the numbers
    // would leave got too short.
    while (queue.Get(m)) {
        EXPECT_EQ(m.message, 0x5678u);
        got.push_back(m.lParam);
    }
    // Destroying a thread that is still joinable would terminate the whole test program.
    poster.join();
    EXPECT_EQ(got, (std::vector<intptr_t>{1, 2, 3}));
}

TEST(ThreadQueue, PostingToAQueueThatIsGoneFails) {
    // Declared outside the block so that the number outlives its queue.
    uint32_t id;
    {
        pexolin::platform::ThreadQueue queue;
        id = queue.Id();
    }
    EXPECT_FALSE(pexolin::platform::PostThreadMessageTo(id, 1, 0, 0));
    EXPECT_FALSE(pexolin::platform::PostQuitTo(id));
}

}  // namespace
