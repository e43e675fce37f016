// Device watch on Linux: libusb hotplug events for 04B4:8618, handled on a
// thread of the watch's own libusb context.
#include "pexolin/platform/DeviceWatch.h"

#include <libusb.h>

#include <atomic>
#include <thread>

namespace pexolin {
namespace platform {

namespace {

// Turns libusb hotplug events for one vendor and product pair into sink calls, and answers
// presence queries through a separate short-lived context. A watch owns its context from
// construction: Start registers the callback and then runs the event thread, and the destructor
// undoes both before releasing the context.
constexpr int kVendor = 0x04B4;
constexpr int kProduct = 0x8618;
constexpr int kEventWaitMs = 200;  // how soon the thread sees a stop

class UsbHotplugWatch : public DeviceWatch {
public:
    UsbHotplugWatch(libusb_context* context, DeviceEventSink sink) : context_(context), sink_(std::move(sink)) {}

    bool Start() {
        // Without the enumerate flag, a device already plugged in brings no arrival event;
        // IsSystemHolterDevicePresent covers that case.
        int rc = libusb_hotplug_register_callback(
            context_,
            static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            LIBUSB_HOTPLUG_NO_FLAGS, kVendor, kProduct, LIBUSB_HOTPLUG_MATCH_ANY, &UsbHotplugWatch::OnEvent, this,
            &handle_);
        // No thread exists yet on this path, so the destructor skips deregistration and only
        // releases the context.
        if (rc != LIBUSB_SUCCESS) return false;
        thread_ = std::thread([this] {
            while (!stop_) {
                // tv_usec takes microseconds: 200 * 1000 = 200000, below the one-second limit of
                // that field.
                timeval wait{0, kEventWaitMs * 1000};
                libusb_handle_events_timeout_completed(context_, &wait, nullptr);
            }
        });
        return true;
    }

    ~UsbHotplugWatch() override {
        // Set before the wake-up, so the loop sees it on its next test. The join must precede
        // libusb_exit, because the thread still uses the context.
        stop_ = true;
        if (thread_.joinable()) {
            libusb_hotplug_deregister_callback(context_, handle_);  // also wakes the thread
            thread_.join();
        }
        libusb_exit(context_);
    }

private:
    // Runs on the watch's thread, so the sink must not destroy the watch: the destructor would
    // then join its own thread.
    static int LIBUSB_CALL OnEvent(libusb_context*, libusb_device*, libusb_hotplug_event event, void* self) {
        auto* watch = static_cast<UsbHotplugWatch*>(self);
        if (watch->sink_) watch->sink_(event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
        return 0;  // stay registered
    }

    libusb_context* context_;
    DeviceEventSink sink_;
    libusb_hotplug_callback_handle handle_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

}  // namespace

std::unique_ptr<DeviceWatch> StartSystemDeviceWatch(DeviceEventSink sink) {
    if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) return nullptr;
    libusb_context* context = nullptr;
    if (libusb_init(&context) != LIBUSB_SUCCESS) return nullptr;
    auto watch = std::make_unique<UsbHotplugWatch>(context, std::move(sink));
    if (!watch->Start()) return nullptr;  // its destructor releases the context
    return watch;
}

bool IsSystemHolterDevicePresent() {
    libusb_context* context = nullptr;
    if (libusb_init(&context) != LIBUSB_SUCCESS) return false;
    libusb_device** devices = nullptr;
    ssize_t count = libusb_get_device_list(context, &devices);
    bool found = false;
    for (ssize_t i = 0; i < count && !found; ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(devices[i], &descriptor) == LIBUSB_SUCCESS)
            found = descriptor.idVendor == kVendor && descriptor.idProduct == kProduct;
    }
    // A negative count is an error code and leaves no list to free. The 1 also drops the reference
    // held on each device.
    if (count >= 0) libusb_free_device_list(devices, 1);
    libusb_exit(context);
    return found;
}

}  // namespace platform
}  // namespace pexolin
