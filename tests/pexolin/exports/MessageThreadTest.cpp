// The message thread on its own: what it forwards to the dialog, what it
// passes by, and the read flag it clears at the end.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "HolterRig.h"
#include "pexolin/SampleInfoWnd.h"
#include "pexolin/platform/ThreadQueue.h"

namespace holtertest {
namespace {

// A host that only records what is posted to the dialog.
class RecordingHost : public pexolin::platform::DialogHost {
public:
    struct Message {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
        bool operator==(const Message& o) const {
            return message == o.message && wParam == o.wParam && lParam == o.lParam;
        }
    };
    int RunModal(const pexolin::platform::DialogSpec&, pexolin::platform::DialogHandler&) override { return -1; }
    void EndDialog(int) override {}
    bool PostToSelf(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        std::lock_guard<std::mutex> guard(lock);
        posted.push_back(Message{message, wParam, lParam});
        return true;
    }
    std::u16string GetText(int) override { return u""; }
    void SetText(int, const std::u16string&) override {}
    void SetTextLimit(int, int) override {}
    bool GetCheck(int) override { return false; }
    void SetCheck(int, bool) override {}
    void Show(int, bool) override {}
    void Enable(int, bool) override {}
    int GetSelection(int) override { return -1; }
    void SetProgressRange(int, int, int) override {}
    void SetProgressPos(int, int) override {}
    void SetPickerFormat(int, const std::u16string&) override {}
    pexolin::platform::PickerTime GetPickerTime(int) override { return {}; }
    void SetPickerTime(int, const pexolin::platform::PickerTime&) override {}
    int MessageBox(const std::u16string&, pexolin::platform::BoxKind) override { return 0; }

    std::mutex lock;
    std::vector<Message> posted;
};

class MessageThreadTest : public HolterExportTest {
protected:
    // Runs the dialog's message thread posting to the host, with the read
    // event set as a running read leaves it; gives the thread's queue.
    uint32_t StartMessageThread(pexolin::CSampleInfoWnd& dialog, RecordingHost& host) {
        dialog.m_pReadDeviceEvent->Set();
        dialog.m_host = &host;
        std::future<uint32_t> id = ready.get_future();
        dialog.m_pMsgThreadReady = &ready;
        thread = std::thread([&dialog] { pexolin::MsgThreadProc(&dialog); });
        return id.get();
    }

    std::promise<uint32_t> ready;
    std::thread thread;
};

TEST_F(MessageThreadTest, ForwardsProgressAndTheEndOfEitherFormatOnly) {
    RecordingHost host;
    pexolin::CSampleInfoWnd dialog;
    ASSERT_TRUE(dialog.m_pReadDeviceEvent);
    uint32_t queue = StartMessageThread(dialog, host);
    using pexolin::platform::PostThreadMessageTo;
    PostThreadMessageTo(queue, 0x1234, 1, 5);   // another identifier: passed by
    PostThreadMessageTo(queue, 0x5678, 1, 10);
    PostThreadMessageTo(queue, 0x6789, 1, 20);
    PostThreadMessageTo(queue, 0x5678, 3, 30);  // another code: passed by
    PostThreadMessageTo(queue, 0x1234, 4, 0);   // an end under another identifier: passed by
    PostThreadMessageTo(queue, 0x6789, 4, 1);
    thread.join();
    EXPECT_EQ(host.posted, (std::vector<RecordingHost::Message>{
                               {pexolin::kReadDeviceMessage, pexolin::ReadEventProgress, 10},
                               {pexolin::kReadDeviceMessage, pexolin::ReadEventProgress, 20},
                               {pexolin::kReadDeviceMessage, pexolin::ReadEventEnd, 1},
                           }));
    EXPECT_FALSE(dialog.m_pReadDeviceEvent->IsSet());
    dialog.m_host = nullptr;
}

TEST_F(MessageThreadTest, QuitEndsItWithoutPosting) {
    RecordingHost host;
    pexolin::CSampleInfoWnd dialog;
    pexolin::platform::PostQuitTo(StartMessageThread(dialog, host));
    thread.join();
    EXPECT_TRUE(host.posted.empty());
    EXPECT_TRUE(dialog.m_pReadDeviceEvent->IsSet());  // only the end clears it
    dialog.m_pReadDeviceEvent->Reset();
    dialog.m_host = nullptr;
}

}  // namespace
}  // namespace holtertest
