// The host's registration, plug and unplug notices through the device
// watch, the presence test, and the hand-over to the analysis program.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <fstream>
#include <thread>

#include "HolterRig.h"
#include "pexolin/platform/HandOver.h"
#include "support/EnvGuard.h"
#include "support/HookGuard.h"

namespace holtertest {
namespace {

// Checks the host-facing exports without a real device or analysis program. Plug notices go into
// the sink that InitInstance hands to the watch factory, presence comes from a replaced probe, and
// hand-overs travel over a Unix socket to AnalysisProgram, a thread that plays the running
// program. A hand-over checks the data file first, offers its path to a listener in the runtime
// folder, and turns to the program path when there is none. Tests call Stop before they read what
// the program received.
class HostTest : public HolterExportTest {};

struct FakeWatch : pexolin::platform::DeviceWatch {};

TEST_F(HostTest, PlugAndUnplugNoticesReachTheRegisteredWindow) {
    pexolin::platform::DeviceEventSink sink;
    HookGuard watch(pexolin::platform::SetDeviceWatchFactory, [&](pexolin::platform::DeviceEventSink s) {
        sink = std::move(s);
        return std::make_unique<FakeWatch>();
    });
    // This call runs the factory and so fills the sink, which is why the guard has to be in place
    // before it.
    ASSERT_TRUE(pexolin::TheApp().InitInstance());
    ASSERT_TRUE(sink);
    // An arrival posts wParam 0 and a removal posts 1, under the message number given at
    // registration.
    sink(true);
    sink(true);  // one plug can give several notices; nothing merges them
    sink(false);
    std::vector<Posted> codes = PostedCodes();
    ASSERT_EQ(codes.size(), 3u);
    EXPECT_EQ(codes[0].wParam, 0u);
    EXPECT_EQ(codes[1].wParam, 0u);
    EXPECT_EQ(codes[2].wParam, 1u);
    for (const Posted& p : codes) EXPECT_EQ(p.message, kHostMessage);

    // A null window leaves the registration; another window replaces it.
    EXPECT_EQ(HolterRegisterDeviceNotification(nullptr, 7), 0);
    sink(false);
    EXPECT_EQ(PostedCodes().size(), 4u);
    std::vector<uint32_t> other;
    // A lambda without captures converts to the plain function pointer the struct holds, so the
    // vector has to travel as the context pointer.
    PexolinHostWindow second{[](void* c, uint32_t m, uintptr_t, intptr_t) {
                                 static_cast<std::vector<uint32_t>*>(c)->push_back(m);
                             },
                             &other};
    EXPECT_EQ(HolterRegisterDeviceNotification(&second, 9), 1);
    sink(true);
    // Unchanged at 4: the replaced window gets nothing more, and the new one is sent its own
    // number, 9.
    EXPECT_EQ(PostedCodes().size(), 4u);
    EXPECT_EQ(other, std::vector<uint32_t>{9});
    pexolin::TheApp().ExitInstance();
}

TEST_F(HostTest, PresenceComesFromTheProbe) {
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present);
        HookGuard probe(pexolin::platform::SetDevicePresenceProbe, [present] { return present; });
        EXPECT_EQ(IsFoundHolterDevice(), present ? 1 : 0);
    }
}

// What a running analysis program does with a hand-over.
enum class Takes {
    Answers,              // reads it and answers one byte after a delay
    ReadsWithoutAnswer,   // reads it and keeps the connection, never answering
    ReadsAndCloses,       // reads it and closes without answering
    NeverReads,           // accepts and holds the connection without reading
};

// A running analysis program: a socket in the runtime folder that takes one
// hand-over.
class AnalysisProgram {
public:
    AnalysisProgram(const std::string& folder, Takes takes = Takes::Answers, int delayMs = 0)
        : path_(folder + "/XTPMainFrame") {
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = Address();
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Listening starts before the constructor returns, so a hand-over made right after it can
        // connect even if the thread has not reached accept.
        listen(fd_, 1);
        thread_ = std::thread([this, takes, delayMs] {
            int client = accept(fd_, nullptr, nullptr);
            // Set even when accept fails, since it tells Stop whether the thread may still be
            // blocked there.
            accepted_ = true;
            if (client < 0) return;
            if (takes == Takes::NeverReads) {
                // Asks for the hang-up alone: unread bytes do not end the wait, so the connection
                // is held until the caller gives up and closes.
                pollfd hangUp{client, POLLRDHUP, 0};
                while (poll(&hangUp, 1, -1) == 0 || !(hangUp.revents & (POLLRDHUP | POLLHUP))) {
                }
                close(client);
                return;
            }
            uint8_t buffer[4096];
            // A message is 8 header bytes and then Length() bytes of path, and may arrive in
            // pieces. The size test must come first, because Length() reads bytes 4 to 7.
            while (received.size() < 8 || received.size() < 8 + Length()) {
                ssize_t n = read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                received.insert(received.end(), buffer, buffer + n);
            }
            if (takes == Takes::Answers) {
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                uint8_t ack = 1;
                // MSG_NOSIGNAL makes a vanished caller an error here and not a signal that ends
                // the test program. Clearing received then fails the test's size check, so a
                // caller that gave up early is noticed.
                if (send(client, &ack, 1, MSG_NOSIGNAL) != 1) received.clear();
            } else if (takes == Takes::ReadsWithoutAnswer) {
                while (read(client, buffer, sizeof buffer) > 0) {
                }
            }
            close(client);
        });
    }
    ~AnalysisProgram() { Stop(); }
    // Ends the program; a program that got nothing is woken by a last caller.
    void Stop() {
        if (!thread_.joinable()) return;
        if (!accepted_) {
            // A thread still blocked in accept would make join wait forever. This connection
            // releases it, and closing without sending a byte leaves received empty.
            int wake = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address = Address();
            connect(wake, reinterpret_cast<sockaddr*>(&address), sizeof address);
            close(wake);
        }
        // After the join the thread no longer writes received, so tests may read it without a
        // lock.
        thread_.join();
        close(fd_);
        // bind fails on an existing path, so the next program in the same folder needs this one
        // gone.
        unlink(path_.c_str());
    }
    size_t Length() const {
        // Little-endian: 20, 0, 0, 0 gives 20. The top byte is widened first, because 128 or more
        // shifted by 24 does not fit an int.
        return received[4] | (received[5] << 8) | (received[6] << 16) | (static_cast<size_t>(received[7]) << 24);
    }
    std::vector<uint8_t> received;

private:
    sockaddr_un Address() const {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        return address;
    }
    std::string path_;
    int fd_ = -1;
    std::atomic<bool> accepted_{false};
    std::thread thread_;
};

class HandOverTest : public HolterExportTest {
protected:
    // Members are built in declaration order, so runtime must stay above env, which takes its
    // text, and both follow the base class's rig and scratch folder.
    HandOverTest() : runtime(scratch.File("run")) { mkdir(runtime.c_str(), 0700); }
    std::string runtime;
    EnvGuard env{"XDG_RUNTIME_DIR", runtime.c_str()};
};

TEST_F(HandOverTest, RunningProgramReceivesThePathAndTheProgramIsNotLookedAt) {
    CurrentFolderGuard here(scratch.Path());
    std::ofstream("abcdef.kmx") << "x";  // 10 UTF-16 code units
    AnalysisProgram program(runtime);
    EXPECT_EQ(HolterImportDataFile(L"/no/such/program", L"abcdef.kmx"), 1);
    program.Stop();
    // Four zero bytes, then the byte count: 10 code units of 2 bytes make 20. The characters
    // follow as UTF-16, low byte first.
    std::vector<uint8_t> expected = {0, 0, 0, 0, 20, 0, 0, 0};
    for (char c : std::string("abcdef.kmx")) {
        expected.push_back(static_cast<uint8_t>(c));
        expected.push_back(0);
    }
    EXPECT_EQ(program.received, expected);
    EXPECT_TRUE(session->Boxes().empty());
}

TEST_F(HandOverTest, MissingFileIsReportedBeforeAnythingElse) {
    struct Case {
        std::function<int(const std::wstring&)> call;
        const char* log;
        const char* box;
    } cases[] = {
        {[](const std::wstring& f) { return HolterImportDataFile(L"/bin/true", f.c_str()); }, "not found data file(",
         "not found data file(*.kmx)"},
        {[](const std::wstring& f) { return HolterReopenDataFile(L"/bin/true", f.c_str()); },
         "not found patient info file(", "not found patient information file(*.xml)"},
    };
    // Listens through both rows, so a path sent in spite of the missing file would show up in
    // received.
    AnalysisProgram program(runtime);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        NewSession();
        EXPECT_EQ(c.call(Wide(scratch.File("missing"))), 0);
        EXPECT_EQ(c.call(Wide(scratch.Path())), 0);  // a folder is no file to hand over
        EXPECT_EQ(BoxTexts(), (std::vector<std::string>{c.box, c.box}));
        EXPECT_EQ(LogLinesWith(c.log), 2);
    }
    EXPECT_EQ(HolterImportDataFile(L"/bin/true", nullptr), 0);
    program.Stop();
    EXPECT_TRUE(program.received.empty());
}

// The hand-over's times run on a scaled clock: the shipped bound and the
// programs' delays, in seconds, shrink alike (one second is 5 ms here).
TEST_F(HandOverTest, ProgramThatGotThePathTakesItHoweverLongItTakes) {
    const int kMsPerSecond = 5;
    const int shippedBoundMs = pexolin::platform::HandOverTimeoutMs();
    // At 5 ms to the second, the 6 s row waits 30 ms and the 30 s row 150 ms. The last argument is
    // the shipped bound, to be put back afterwards.
    HookGuard bound(pexolin::platform::SetHandOverTimeoutMs, shippedBoundMs / 1000 * kMsPerSecond, shippedBoundMs);
    struct Case {
        const char* name;
        Takes takes;
        int delaySeconds;
        // Reading the path counts as taking it even if no answer comes, whereas closing without an
        // answer, or leaving it unread until the bound, gives 0.
        int result;
        bool pathArrives;
    } cases[] = {
        {"answers at once", Takes::Answers, 0, 1, true},
        {"answers after 6 s", Takes::Answers, 6, 1, true},
        {"answers after 30 s", Takes::Answers, 30, 1, true},
        {"read the path, answers never", Takes::ReadsWithoutAnswer, 0, 1, true},
        {"closes without answering", Takes::ReadsAndCloses, 0, 0, true},
        {"never reads: given up at the bound", Takes::NeverReads, 0, 0, false},
    };
    std::string data = scratch.Write("a.kmx", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewSession();
        const int refusals = LogLinesWith("analysis program did not take file(");
        AnalysisProgram program(runtime, c.takes, c.delaySeconds * kMsPerSecond);
        EXPECT_EQ(HolterImportDataFile(L"/bin/true", Wide(data).c_str()), c.result);
        program.Stop();
        EXPECT_EQ(program.received.size(), c.pathArrives ? 8 + 2 * data.size() : 0u);
        EXPECT_EQ(LogLinesWith("analysis program did not take file(") - refusals, c.result == 1 ? 0 : 1);
        EXPECT_TRUE(session->Boxes().empty());
    }
}

TEST_F(HandOverTest, ProgramIsStartedWithTheFileAsItsOneArgument) {
    std::string out = scratch.File("arguments.txt");
    // The script writes to a .part file and renames it when done, so the wait below cannot pick up
    // a half-written result.
    std::string program = scratch.Write("my analysis.sh", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + out + ".part'\nmv '" + out + ".part' '" + out + "'\n");
    chmod(program.c_str(), 0700);
    std::string patient = scratch.Write("patient file \\\" .xml", "<x/>");
    EXPECT_EQ(HolterReopenDataFile(Wide(program).c_str(), Wide(patient).c_str()), 1);
    // The started script may still be running when the export returns, so its file is awaited for
    // up to 5 s.
    for (int i = 0; i < 500 && !std::ifstream(out).good(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::string count, argument;
    std::getline(in, count);
    std::getline(in, argument);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(argument, patient);
}

TEST_F(HandOverTest, MissingProgramAndFailedStart) {
    std::string data = scratch.Write("a.kmx", "x");
    EXPECT_EQ(HolterImportDataFile(Wide(scratch.File("no program")).c_str(), Wide(data).c_str()), 0);
    EXPECT_EQ(HolterImportDataFile(nullptr, Wide(data).c_str()), 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"not found holter execute file(*.exe)",
                                                    "not found holter execute file(*.exe)"}));
    EXPECT_EQ(LogLinesWith("not found holter execute file("), 2);
    std::string notProgram = scratch.Write("plain.txt", "no program");
    // The file exists but may not be executed, so it gets past the search for the program and
    // fails at the start, which is logged without a third box.
    chmod(notProgram.c_str(), 0600);
    EXPECT_EQ(HolterImportDataFile(Wide(notProgram).c_str(), Wide(data).c_str()), 0);
    EXPECT_EQ(LogLinesWith("CreateProcess failed, dwErrCode = 13"), 1);  // EACCES
    EXPECT_EQ(session->Boxes().size(), 2u);
}

}  // namespace
}  // namespace holtertest
