// The simulated recorder behind the kernel's hidraw interface as umockdev
// emulates it: a sysfs tree with the recorder's USB, HID and hidraw
// devices, its report descriptor, and a device node whose output reports
// feed a Recorder and whose input reports carry its replies at their real
// times. The unmodified hidapi code enumerates, opens, writes and reads it.
//
// The process must run with umockdev's preload library
// (umockdev-wrapper); under ASan also ASAN_OPTIONS=verify_asan_link_order=0.
#ifndef ABPSIM_HID_HIDRAWSERVER_H
#define ABPSIM_HID_HIDRAWSERVER_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "abpsim-hid/HidReports.h"

namespace abpsim {

class HidrawServer {
public:
    // Another device's answer to one output report's payload: the payloads
    // of the input reports it sends at once.
    using ReportResponder = std::function<std::vector<Bytes>(const Bytes& payload)>;

    // One emulated device node.
    struct Node {
        Recorder* recorder = nullptr;  // nullptr: a device that never answers
        ReportResponder responder;     // answers in place of a recorder
        uint16_t vendorId = 0x2047;
        uint16_t productId = 0x0301;
        int outputReports = 0;         // output reports it received
    };

    HidrawServer();
    ~HidrawServer();
    HidrawServer(const HidrawServer&) = delete;
    HidrawServer& operator=(const HidrawServer&) = delete;

    // Adds a device node (hidraw0, hidraw1... in the order added); call
    // before Start.
    void AddDevice(Recorder* recorder, uint16_t vendorId = 0x2047, uint16_t productId = 0x0301);
    void AddDevice(ReportResponder responder, uint16_t vendorId, uint16_t productId);
    // Builds the testbed and serves it; false (with a reason) when it cannot.
    bool Start(std::string* error);
    // Stops serving and removes the testbed.
    void Stop();

    // Guards the recorders and counters while the server runs.
    std::mutex& Lock() { return m_mutex; }
    HidFramingOptions framing;                  // under Lock()
    const Node& NodeAt(size_t index) const { return m_nodes[index]; }

    // Called on umockdev's thread.
    void TakeOutputReport(size_t node, const uint8_t* data, size_t size);

private:
    struct Pending {
        int64_t atMs;
        size_t node;
        TimedReport report;
    };
    void SendLoop();
    int64_t NowMs() const;

    std::vector<Node> m_nodes;
    std::vector<int> m_masterFds;
    std::vector<void*> m_handlers;  // UMockdevIoctlBase per node
    void* m_testbed = nullptr;      // UMockdevTestbed
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Pending> m_pending;
    bool m_stopping = false;
    std::thread m_sender;
};

}  // namespace abpsim

#endif
