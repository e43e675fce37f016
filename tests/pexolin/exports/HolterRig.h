// Test rig of the exports: the one simulated recorder behind the in-process
// bridge that the process's reader is built on, the headless dialog
// session, a host window that records what it is posted, the log in a
// scratch folder and a scratch folder for the files.
#ifndef TESTS_PEXOLIN_EXPORTS_HOLTERRIG_H
#define TESTS_PEXOLIN_EXPORTS_HOLTERRIG_H

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <string>
#include <vector>

#include "HolterSource/ReadDevice.h"
#include "Pexolin.h"
#include "holtersim/HolterRecorder.h"
#include "holtersim/RecordingStream.h"
#include "holtersim/SimUsbBridge.h"
#include "pexolin/DialogTables.h"
#include "pexolin/LogCapture.h"
#include "pexolin/PexolinApp.h"
#include "pexolin/TickClock.h"
#include "pexolin/base/TextHelpers.h"
#include "pexolin/platform/DialogHost.h"
#include "support/EnvGuard.h"
#include "support/HookGuard.h"
#include "support/ScratchFolder.h"
#include "tools/holterui/HeadlessDialogHost.h"

namespace holtertest {

constexpr uint32_t kHostMessage = 0x8123;

// The simulated recorder the process's one reader talks to. The reader is
// built on first use with the bridge in force, so the bridge goes in first.
struct Rig {
    std::vector<holtersim::SimDevice> devices{1};
    holtersim::HolterRecorder recorder;
    std::unique_ptr<holtersim::ScopedSimUsbBridge> bridge;
};

inline Rig& TheRig() {
    static Rig* rig = [] {
        // The named flags of this test program stay apart from those of
        // other programs running at the same time. A runtime folder that
        // others may enter is not used for them.
        static ScratchFolder runtime;
        std::error_code ec;
        std::filesystem::permissions(runtime.Path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
        if (!runtime.Path().empty() && !ec) static EnvGuard runtimeEnv{"XDG_RUNTIME_DIR", runtime.Path().c_str()};
        Rig* r = new Rig;
        r->devices[0].recorder = &r->recorder;
        r->bridge = std::make_unique<holtersim::ScopedSimUsbBridge>(r->devices);
        pexolin::TheReadDevice().SetSleep([](int) {});
        return r;
    }();
    return *rig;
}

// What the host window received, with the number of boxes shown by then.
struct Posted {
    uint32_t message;
    uintptr_t wParam;
    size_t boxesBefore;
};

class HolterExportTest : public ::testing::Test {
protected:
    // The rig (and its runtime folder) exists before a test's own settings.
    HolterExportTest() : rig(&TheRig()) {}

    void SetUp() override {
        rig->recorder = holtersim::HolterRecorder();
        holtersim::SimDevice& device = rig->devices[0];
        device.recorder = &rig->recorder;
        device.openFails = false;
        device.gone = false;
        device.faults.clear();
        device.transfers = 0;
        NewSession();
        window.post = &HolterExportTest::Post;
        window.context = this;
        pexolin::TheApp().RegisterHost(&window, kHostMessage);
    }

    void TearDown() override {
        pexolin::TheReadDevice().Close();
        static PexolinHostWindow silent{nullptr, nullptr};
        pexolin::TheApp().RegisterHost(&silent, 0);
    }

    // A fresh headless session in force (for each row of a table).
    void NewSession() {
        sessionHost.reset();
        session = std::make_unique<holterui::HeadlessSession>();
        session->SetStallLimitMs(20000);
        sessionHost.emplace(pexolin::platform::SetDialogHostFactory, session->Factory());
    }

    static void Post(void* context, uint32_t message, uintptr_t wParam, intptr_t) {
        auto* self = static_cast<HolterExportTest*>(context);
        std::lock_guard<std::mutex> guard(self->postedLock);
        self->posted.push_back(Posted{message, wParam, self->session->Boxes().size()});
    }

    std::vector<Posted> PostedCodes() {
        std::lock_guard<std::mutex> guard(postedLock);
        return posted;
    }

    std::wstring Wide(const std::string& path) {
        pexolin::WideText text = pexolin::Utf8ToCString(path.c_str());
        return pexolin::ToHostText(text);
    }

    // The texts of the boxes shown, in UTF-8.
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> out;
        for (const holterui::ShownBox& box : session->Boxes()) out.push_back(pexolin::ToUtf8(box.text));
        return out;
    }

    // Lines of the log that contain the text.
    int LogLinesWith(const std::string& text) {
        int n = 0;
        for (const std::string& line : log.Lines()) n += line.find(text) != std::string::npos;
        return n;
    }

    Rig* rig;
    std::unique_ptr<holterui::HeadlessSession> session;
    // The session's dialog host in force while the session lives.
    std::optional<HookGuard<pexolin::platform::DialogHostFactory>> sessionHost;
    PexolinHostWindow window{};
    std::mutex postedLock;
    std::vector<Posted> posted;
    pexolintest::LogCapture log;
    ScratchFolder scratch;
};

}  // namespace holtertest

#endif
