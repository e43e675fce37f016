// Plug notices through the unmodified libusb hotplug backend against
// simulated recorders behind umockdev's usbfs emulation: the recorder's
// presence, and its removal reaching the host window (Linux only).
#include <gtest/gtest.h>

#include <libusb.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Pexolin.h"
#include "holtersim/UsbdevfsServer.h"
#include "pexolin/PexolinApp.h"
#include "pexolin/platform/DeviceWatch.h"

namespace {

using holtersim::SimDevice;

// Runs the library's presence query and its unplug notice against recorders served by a simulated
// usbfs server. A test fills devices, calls Serve to register them and start the server, and then
// queries or unplugs. Post is the host window's callback: it stores each code and raises count,
// which WaitForCodes polls from the test's thread. TearDown ends the app before it stops the
// server.
class HotplugTest : public ::testing::Test {
protected:
    void Serve() {
        // AddDevice is given the address of a vector element, so devices must be complete before
        // Serve; a later push_back could move the elements.
        for (SimDevice& d : devices) server.AddDevice(&d);
        std::string error;
        ASSERT_TRUE(server.Start(&error)) << error;
    }
    void TearDown() override {
        pexolin::TheApp().ExitInstance();
        server.Stop();
    }
    static void Post(void* context, uint32_t, uintptr_t wParam, intptr_t) {
        // The code is stored before the atomic count is raised, so a thread that sees count reach
        // n finds n codes in the vector.
        static_cast<HotplugTest*>(context)->codes.push_back(static_cast<int>(wParam));
        static_cast<HotplugTest*>(context)->count++;
    }
    // Waits a bounded real time for the watch's thread to deliver.
    bool WaitForCodes(int n) {
        // 500 rounds of 10 ms give a limit of about five seconds; the loop ends early once n codes
        // have arrived.
        for (int i = 0; i < 500 && count.load() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return count.load() >= n;
    }

    holtersim::HolterRecorder recorder;
    std::vector<SimDevice> devices;
    holtersim::UsbdevfsServer server;
    std::vector<int> codes;
    std::atomic<int> count{0};
};

TEST_F(HotplugTest, PresenceOfTheRecordersIds) {
    SimDevice other;
    other.productId = 0x1234;
    devices.push_back(other);
    Serve();
    EXPECT_EQ(IsFoundHolterDevice(), 0);
    server.Stop();
    // Cleared after Stop, because the first server was handed the addresses of these elements.
    devices.clear();
    SimDevice holter;
    holter.recorder = &recorder;
    devices.push_back(holter);
    holtersim::UsbdevfsServer second;
    second.AddDevice(&devices[0]);
    std::string error;
    ASSERT_TRUE(second.Start(&error)) << error;
    EXPECT_EQ(IsFoundHolterDevice(), 1);
    second.Stop();
}

TEST_F(HotplugTest, RemovalReachesTheHostWindow) {
    if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) GTEST_SKIP() << "libusb without hotplug";
    SimDevice holter;
    holter.recorder = &recorder;
    devices.push_back(holter);
    Serve();
    PexolinHostWindow window{&HotplugTest::Post, this};
    ASSERT_EQ(HolterRegisterDeviceNotification(&window, 0x8001), 1);
    ASSERT_TRUE(pexolin::TheApp().InitInstance());
    server.Unplug(0);
    ASSERT_TRUE(WaitForCodes(1));
    pexolin::TheApp().ExitInstance();
    EXPECT_EQ(codes, std::vector<int>{1});
}

}  // namespace
