// Simulated Holter recorders behind the kernel's usbfs as umockdev emulates
// it: a sysfs tree with a root hub and one USB device (with interface 0) per
// recorder, their descriptors, and device nodes under /dev/bus/usb whose
// usbfs ioctls this server answers. The unmodified libusb backend lists,
// opens, claims and runs bulk transfers on them.
//
// Transfers end as on the wire: a failure is -EPROTO, a short packet a
// short actual length, a time-out a URB that never completes (libusb
// discards it and reaps it with -ENOENT), an unplugged device -ESHUTDOWN.
// A node looks writable only while a completed URB waits to be reaped.
//
// The process must run with umockdev's preload library
// (umockdev-wrapper); under ASan also ASAN_OPTIONS=verify_asan_link_order=0.
#ifndef HOLTERSIM_USBDEVFSSERVER_H
#define HOLTERSIM_USBDEVFSSERVER_H

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "holtersim/SimUsbBridge.h"

namespace holtersim {

// What reached one device's node: its openings and its usbfs requests in order.
struct DeviceUse {
    int opens = 0;
    std::vector<unsigned long> requests;
};

class UsbdevfsServer {
public:
    UsbdevfsServer();
    ~UsbdevfsServer();
    UsbdevfsServer(const UsbdevfsServer&) = delete;
    UsbdevfsServer& operator=(const UsbdevfsServer&) = delete;

    // Adds a device (bus 1, device 2, 3... in the order added); call before
    // Start. The device must outlive the server.
    void AddDevice(SimDevice* device);
    // Builds the testbed and serves it; false (with a reason) when it cannot.
    bool Start(std::string* error);
    // Unplugs a device: its node stops answering and "remove" events of its
    // interface and then of the device go out.
    void Unplug(size_t index);
    // Stops serving and removes the testbed.
    void Stop();

    // Guards the devices while the server runs.
    std::mutex& Lock() { return m_mutex; }
    // What reached the device of that index (in the order added).
    DeviceUse Use(size_t index) const;
    // usbfs requests the server did not know, in order (for diagnosis).
    std::vector<unsigned long> UnknownRequests() const;

    // Called on umockdev's thread.
    struct Node;
    void HandleIoctl(Node& node, void* client);

private:
    std::vector<Node*> m_nodes;
    void* m_testbed = nullptr;  // UMockdevTestbed
    void* m_rootHub = nullptr;  // UMockdevIoctlBase of the root hub's node
    mutable std::mutex m_mutex;
    std::vector<unsigned long> m_unknown;
};

}  // namespace holtersim

#endif
