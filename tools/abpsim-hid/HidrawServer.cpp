// umockdev testbed and ioctl handler of the simulated HID recorder.
#include "abpsim-hid/HidrawServer.h"

#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace abpsim {

namespace {

// Vendor collection with report 0x3F: 63 bytes in, 63 bytes out.
const uint8_t kDescriptor[] = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x3F, 0x75, 0x08, 0x95, 0x3F, 0x15, 0x00,
    0x26, 0xFF, 0x00, 0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0xC0,
};

// Tells the C callbacks which server and node they serve. Both signal handlers of a node share one
// instance, which belongs to the handler object's write connection.
struct HandlerContext {
    HidrawServer* server;
    size_t node;
    uint16_t vendorId;
    uint16_t productId;
};

// Copies bytes into the client's memory behind the ioctl argument.
bool FillArgument(UMockdevIoctlClient* client, const void* data, size_t size) {
    // On success this also completes the request, so the caller must not complete it again. On
    // failure the request stays open and the caller has to answer it.
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    GError* error = nullptr;
    UMockdevIoctlData* target = umockdev_ioctl_data_resolve(arg, 0, size, &error);
    if (!target) {
        g_clear_error(&error);
        return false;
    }
    // The bytes must be in place before the completion, which lets the waiting client go on.
    std::memcpy(target->data, data, size);
    umockdev_ioctl_client_complete(client, 0, 0);
    g_object_unref(target);
    return true;
}

// Answers the three hidraw queries from the descriptor and the node's ids. Each request is
// completed exactly once, by FillArgument or by the fallback at the end, because the client's
// ioctl call blocks until then.
gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user) {
    const HandlerContext* context = static_cast<const HandlerContext*>(user);
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    bool done = false;
    if (request == HIDIOCGRDESCSIZE) {
        int size = static_cast<int>(sizeof kDescriptor);
        done = FillArgument(client, &size, sizeof size);
    } else if (request == HIDIOCGRDESC) {
        hidraw_report_descriptor descriptor{};
        descriptor.size = sizeof kDescriptor;
        std::memcpy(descriptor.value, kDescriptor, sizeof kDescriptor);
        done = FillArgument(client, &descriptor, sizeof descriptor);
    } else if (request == HIDIOCGRAWINFO) {
        hidraw_devinfo info{};
        info.bustype = 3;  // USB
        // The kernel structure holds signed 16-bit ids, so an id above 0x7FFF turns negative here
        // but keeps its bits.
        info.vendor = static_cast<__s16>(context->vendorId);
        info.product = static_cast<__s16>(context->productId);
        done = FillArgument(client, &info, sizeof info);
    }
    // Reached for an unknown request and also when the client's memory could not be resolved.
    if (!done) umockdev_ioctl_client_complete(client, -1, ENOTTY);
    return TRUE;
}

gboolean OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user) {
    const HandlerContext* context = static_cast<const HandlerContext*>(user);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // The replies are queued before the write is completed. The client is told that all bytes were
    // written even when the report is ignored.
    context->server->TakeOutputReport(context->node, arg->data, arg->data_len);
    umockdev_ioctl_client_complete(client, static_cast<glong>(arg->data_len), 0);
    return TRUE;
}

std::string Hex4(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

// umockdev's description of one recorder: USB device and interface, HID
// device with its descriptor, hidraw node.
std::string DeviceText(size_t index, uint16_t vendorId, uint16_t productId) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string descriptor;
    // High digit first, so the byte 0x3F becomes the text 3F.
    for (uint8_t b : kDescriptor) {
        descriptor += kHex[b >> 4];
        descriptor += kHex[b & 15];
    }
    const std::string n = std::to_string(index);
    // The port is the index plus one, while the HID instance, serial, hidraw name and minor number
    // use the index itself. Index 0 gives port 1-1 and hidraw0.
    const std::string usb = "/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(index + 1);
    const std::string iface = usb + "/1-" + std::to_string(index + 1) + ":1.0";
    const std::string hid = iface + "/0003:" + Hex4(vendorId) + ":" + Hex4(productId) + ".000" + n;
    // A blank line ends each device's block, and each path extends the one before it, from the USB
    // device down to the hidraw node.
    return "P: " + usb + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=" + Hex4(vendorId) +
           "\nA: idProduct=" + Hex4(productId) + "\nA: manufacturer=Drav\nA: product=ABP Recorder\n"
           "A: serial=SIM" + n + "\nA: bcdDevice=0100\nA: busnum=1\n\n"
           "P: " + iface + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nA: bInterfaceNumber=00\n\n"
           "P: " + hid + "\nE: SUBSYSTEM=hid\nE: HID_ID=0003:0000" + Hex4(vendorId) + ":0000" +
           Hex4(productId) + "\nE: HID_NAME=Drav ABP Recorder\nE: HID_UNIQ=SIM" + n +
           "\nH: report_descriptor=" + descriptor + "\n\n"
           "P: " + hid + "/hidraw/hidraw" + n + "\nN: hidraw" + n + "\nL: device=../../\nE: DEVNAME=/dev/hidraw" +
           n + "\nE: SUBSYSTEM=hidraw\nA: dev=241:" + n + "\n\n";
}

}  // namespace

HidrawServer::HidrawServer() = default;

HidrawServer::~HidrawServer() { Stop(); }

void HidrawServer::AddDevice(Recorder* recorder, uint16_t vendorId, uint16_t productId) {
    Node node;
    node.recorder = recorder;
    node.vendorId = vendorId;
    node.productId = productId;
    // The position in m_nodes is the node's identity: it names /dev/hidrawN and also indexes
    // m_handlers and m_masterFds.
    m_nodes.push_back(node);
}

void HidrawServer::AddDevice(ReportResponder responder, uint16_t vendorId, uint16_t productId) {
    // nullptr selects the Recorder overload, because a pointer conversion ranks above building a
    // std::function. TakeOutputReport tests the responder first, so the null recorder is not used.
    AddDevice(nullptr, vendorId, productId);
    m_nodes.back().responder = std::move(responder);
}

int64_t HidrawServer::NowMs() const {
    // The steady clock keeps due times valid when the system time is changed.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool HidrawServer::Start(std::string* error) {
    UMockdevTestbed* testbed = umockdev_testbed_new();
    // Stored before anything can fail: an early return leaves the partly built testbed to Stop,
    // which the destructor also calls.
    m_testbed = testbed;
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        GError* gerror = nullptr;
        std::string text = DeviceText(i, m_nodes[i].vendorId, m_nodes[i].productId);
        if (!umockdev_testbed_add_from_string(testbed, text.c_str(), &gerror)) {
            if (error) *error = gerror ? gerror->message : "cannot add the device";
            g_clear_error(&gerror);
            return false;
        }
        const std::string node = "/dev/hidraw" + std::to_string(i);
        UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
        HandlerContext* context = new HandlerContext{this, i, m_nodes[i].vendorId, m_nodes[i].productId};
        g_signal_connect_data(handler, "handle-ioctl", G_CALLBACK(OnIoctl), context, nullptr, GConnectFlags(0));
        // Only this connection carries the delete callback, so the shared context is freed once,
        // when the handler object drops its connections.
        g_signal_connect_data(handler, "handle-write", G_CALLBACK(OnWrite), context,
                              [](gpointer data, GClosure*) { delete static_cast<HandlerContext*>(data); },
                              GConnectFlags(0));
        // Recorded before the attach, so that Stop releases the handler if the attach fails.
        m_handlers.push_back(handler);
        if (!umockdev_testbed_attach_ioctl(testbed, node.c_str(), handler, &gerror)) {
            if (error) *error = gerror ? gerror->message : "cannot attach to the device node";
            g_clear_error(&gerror);
            return false;
        }
        int master = umockdev_testbed_get_dev_fd(testbed, node.c_str());
        if (master < 0) {
            if (error) *error = "no device node for " + node;
            return false;
        }
        // Whole 64-byte reports only: a reader wakes when one is complete.
        termios t{};
        tcgetattr(master, &t);
        // Raw mode keeps the terminal layer from echoing or translating report bytes that look
        // like control characters. It may also set VMIN itself, so the 64 has to be assigned after
        // it.
        cfmakeraw(&t);
        t.c_cc[VMIN] = 64;
        t.c_cc[VTIME] = 0;
        tcsetattr(master, TCSANOW, &t);
        m_masterFds.push_back(master);
    }
    // Stop leaves the flag set, so it is cleared before the thread first tests it. The sender
    // starts last because it indexes m_masterFds, which is complete only now.
    m_stopping = false;
    m_sender = std::thread([this] { SendLoop(); });
    return true;
}

void HidrawServer::Stop() {
    {
        // Setting the flag under the lock keeps the sender from missing the wake-up between its
        // test and its wait. The lock is released before the join, since SendLoop needs it to
        // leave its loop.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_pending.clear();
    }
    m_wake.notify_all();
    // The sender must have ended before the testbed goes, because it writes to the testbed's
    // descriptors. A second call to Stop finds nothing joinable and no testbed.
    if (m_sender.joinable()) m_sender.join();
    if (m_testbed) {
        UMockdevTestbed* testbed = static_cast<UMockdevTestbed*>(m_testbed);
        for (size_t i = 0; i < m_handlers.size(); ++i) {
            const std::string node = "/dev/hidraw" + std::to_string(i);
            umockdev_testbed_detach_ioctl(testbed, node.c_str(), nullptr);
            g_object_unref(m_handlers[i]);
        }
        m_handlers.clear();
        g_object_unref(testbed);
        m_testbed = nullptr;
    }
    // The descriptors are only forgotten, not closed: they belong to the testbed.
    m_masterFds.clear();
}

void HidrawServer::TakeOutputReport(size_t node, const uint8_t* data, size_t size) {
    // The lock is held while the responder or recorder runs, so neither may take Lock() itself;
    // the mutex is not recursive.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (node >= m_nodes.size()) return;
    Node& n = m_nodes[node];
    // Counted before parsing, so malformed and empty reports are included.
    ++n.outputReports;
    Bytes payload = OutputReportPayload(data, size);
    if (payload.empty()) return;
    const int64_t now = NowMs();
    if (n.responder) {
        for (const Bytes& reply : n.responder(payload)) {
            TimedReport r;
            r.bytes[0] = 0x3F;
            // A longer reply is cut, not split: 70 bytes give one report with the first 62. An
            // empty reply still gives a report, with length 0.
            r.bytes[1] = static_cast<uint8_t>(std::min<size_t>(reply.size(), 62));
            std::copy(reply.begin(), reply.begin() + r.bytes[1], r.bytes.begin() + 2);
            m_pending.push_back({now, node, r});
        }
        m_wake.notify_all();
        return;
    }
    if (!n.recorder) return;
    // Cut times count from the request, so a report at 30 ms for a request taken at 5000 is due at
    // 5030.
    for (const TimedReport& r : CutIntoReports(n.recorder->Feed(payload.data(), payload.size()), framing))
        m_pending.push_back({now + r.atMs, node, r});
    m_wake.notify_all();
}

// Writes each pending report to its node when its time has come.
void HidrawServer::SendLoop() {
    // The lock is held except while waiting and while writing. Every wake-up goes back to the
    // loop's start, so a spurious or early one only repeats the tests.
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        if (m_pending.empty()) {
            m_wake.wait(lock);
            continue;
        }
        // Only the front entry is looked at, so reports leave in queue order for all nodes
        // together, and an entry behind a later one waits for it.
        const int64_t wait = m_pending.front().atMs - NowMs();
        if (wait > 0) {
            m_wake.wait_for(lock, std::chrono::milliseconds(wait));
            continue;
        }
        // Copied and removed before unlocking, because Stop may clear the queue during the write.
        Pending p = m_pending.front();
        m_pending.pop_front();
        int fd = m_masterFds[p.node];
        // A write can block, and holding the lock meanwhile would stall TakeOutputReport and Stop.
        lock.unlock();
        ssize_t written = write(fd, p.report.bytes.data(), p.report.bytes.size());
        (void)written;
        lock.lock();
    }
}

}  // namespace abpsim
