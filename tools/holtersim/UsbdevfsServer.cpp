// umockdev testbed and usbfs ioctl handler of the simulated Holter recorders.
#include "holtersim/UsbdevfsServer.h"

#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace holtersim {

namespace {

// Serves simulated USB devices to an unmodified libusb through a umockdev testbed. Start turns the
// nodes collected by AddDevice into sysfs text, attaches an ioctl handler to each device file and
// puts a pseudo-terminal in its place. A submitted URB then runs at once through RunSimTransfer in
// HandleIoctl, and its client address waits in the node's completed or pending list until it is
// reaped or discarded. The server's mutex guards the nodes' lists and counters and the simulated
// devices, since requests arrive on umockdev's thread while a test reads or unplugs. Devices must
// be added before Start, and Stop must run before the nodes are deleted.
constexpr uint16_t kRootHubVendor = 0x1D6B;
constexpr uint16_t kRootHubProduct = 0x0002;
constexpr uint16_t kMaxPacket = 512;
// With these flags libusb need not cut a large bulk transfer into pieces, so one transfer arrives
// as one URB and counts once against the device's planned faults.
constexpr uint32_t kCapabilities = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;

// Two lower-case digits per byte without separators, high half first: the bytes b4 and 04 become
// "b404".
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::string Hex4(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

// Pads to the three digits that usbfs uses in node names: device 2 becomes "002".
std::string Dec3(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%03d", value);
    return text;
}

// Device descriptor, then the configuration with interface 0 and its bulk
// endpoints, as the sysfs "descriptors" attribute holds them.
std::vector<uint8_t> Descriptors(uint16_t vendorId, uint16_t productId, uint8_t deviceClass,
                                 const std::vector<uint8_t>& endpoints) {
    // Two-byte fields go low byte first, as USB requires: vendor 0x04B4 is stored as B4, 04.
    std::vector<uint8_t> d = {18, 1, 0x00, 0x02, deviceClass, 0, 0, 64,
                              static_cast<uint8_t>(vendorId), static_cast<uint8_t>(vendorId >> 8),
                              static_cast<uint8_t>(productId), static_cast<uint8_t>(productId >> 8),
                              0x00, 0x01, 0, 0, 0, 1};
    // The configuration's length covers itself, the interface and its endpoints, but not the
    // 18-byte device descriptor. With two endpoints it is 9 + 9 + 14 = 32, and the whole result is
    // 50 bytes long. A descriptor added below must be counted here too, or a parser stops short.
    const uint16_t total = static_cast<uint16_t>(9 + 9 + 7 * endpoints.size());
    const uint8_t config[9] = {9, 2, static_cast<uint8_t>(total), static_cast<uint8_t>(total >> 8),
                               1, 1, 0, 0x80, 50};
    d.insert(d.end(), config, config + 9);
    // A hub keeps the hub class on its interface; other devices get the vendor-specific class,
    // which matches the bInterfaceClass=ff that DeviceText writes.
    const uint8_t interfaceClass = deviceClass == 9 ? 9 : 0xFF;
    const uint8_t iface[9] = {9, 4, 0, 0, static_cast<uint8_t>(endpoints.size()), interfaceClass, 0, 0, 0};
    d.insert(d.end(), iface, iface + 9);
    for (uint8_t address : endpoints) {
        const uint8_t e[7] = {7, 5, address, 2, static_cast<uint8_t>(kMaxPacket & 0xFF),
                              static_cast<uint8_t>(kMaxPacket >> 8), 0};
        d.insert(d.end(), e, e + 7);
    }
    return d;
}

// umockdev's description of one USB device (and its interface 0).
std::string DeviceText(const std::string& syspath, int devnum, uint16_t vendorId, uint16_t productId,
                       const std::vector<uint8_t>& descriptors, const std::string& interfacePath) {
    // The name is relative to /dev because the N: line expects it so; DEVNAME below carries the
    // full path.
    const std::string node = "bus/usb/001/" + Dec3(devnum);
    std::string text = "P: " + syspath + "\nN: " + node + "\nE: DEVNAME=/dev/" + node +
                       "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: BUSNUM=001\nE: DEVNUM=" +
                       Dec3(devnum) + "\nE: PRODUCT=" + Hex4(vendorId) + "/" + Hex4(productId) +
                       "/100\nA: busnum=1\nA: devnum=" + std::to_string(devnum) +
                       "\nA: speed=480\nA: bConfigurationValue=1\nA: bNumConfigurations=1\nA: idVendor=" +
                       Hex4(vendorId) + "\nA: idProduct=" + Hex4(productId) +
                       "\nH: descriptors=" + Hex(descriptors) + "\n\n";
    // An empty interfacePath leaves out the interface record. The blank line after each record
    // separates it from the next, so texts of several devices can simply be joined.
    if (!interfacePath.empty()) {
        text += "P: " + interfacePath +
                "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nA: bInterfaceNumber=00\nA: bInterfaceClass=ff\n"
                "A: bAlternateSetting=00\n\n";
    }
    return text;
}

gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user);
void OnConnected(UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer user);

}  // namespace

// State of one device's node, owned by the server, while `device` stays the caller's. An unreaped
// URB is in exactly one of the two lists: completed if it has ended, pending if it timed out. Both
// hold addresses in the client's memory, which are only compared and handed back, not dereferenced
// here.
struct UsbdevfsServer::Node {
    UsbdevfsServer* server = nullptr;
    SimDevice* device = nullptr;
    int devnum = 0;
    std::string devnode;        // /dev/bus/usb/001/NNN
    std::string syspath;        // the device's sysfs path
    std::string interfacePath;  // its interface 0
    UMockdevIoctlBase* handler = nullptr;
    int master = -1;            // the pseudo-terminal behind the node
    int slave = -1;             // our handle of the client's side, for its flow state
    std::deque<uintptr_t> completed;  // client addresses of URBs to reap
    std::vector<uintptr_t> pending;   // submitted URBs that never complete
    bool writable = false;
    bool unplugged = false;
    DeviceUse use;

    // The node looks writable (poll) exactly while a URB waits to be reaped.
    void SetWritable(bool on) {
        // Does nothing before Start has opened the terminal or after Stop has closed it, and skips
        // a repeated state. `writable` must therefore match the terminal's real flow state, or a
        // needed change is lost.
        if (slave < 0 || on == writable) return;
        // Suspending output on the terminal keeps poll from reporting it writable; resuming it
        // wakes a client that polls for a finished URB.
        tcflow(slave, on ? TCOON : TCOOFF);
        writable = on;
    }
};

namespace {

gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user) {
    UsbdevfsServer::Node* node = static_cast<UsbdevfsServer::Node*>(user);
    node->server->HandleIoctl(*node, client);
    // TRUE tells umockdev that the request has been handled, so its default handling does not run
    // as well.
    return TRUE;
}

// Runs on umockdev's thread, so the count is raised under the same lock that Use takes to read it.
void OnConnected(UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer user) {
    UsbdevfsServer::Node* node = static_cast<UsbdevfsServer::Node*>(user);
    std::lock_guard<std::mutex> lock(node->server->Lock());
    ++node->use.opens;
}

// The client memory behind the argument: size bytes at the address it holds.
UMockdevIoctlData* Resolve(UMockdevIoctlData* data, size_t offset, size_t size) {
    // Only success matters to the callers, so the error is freed here and a null result stands for
    // memory that cannot be reached. What is written into the result reaches the client when the
    // request is completed.
    GError* error = nullptr;
    UMockdevIoctlData* target = umockdev_ioctl_data_resolve(data, offset, size, &error);
    g_clear_error(&error);
    return target;
}

uintptr_t ArgumentAddress(UMockdevIoctlData* arg) {
    uintptr_t address = 0;
    // The smaller of the two sizes is copied, so a short argument leaves the remaining bytes zero
    // instead of reading past its end.
    std::memcpy(&address, arg->data, std::min(sizeof address, static_cast<size_t>(arg->data_len)));
    return address;
}

}  // namespace

// Answers one usbfs request. A failed request gives result -1 with a positive errno, while a
// failed transfer is a successful request whose URB carries a negative status. Each case must
// leave by break, because the client waits until the completion call at the end.
void UsbdevfsServer::HandleIoctl(Node& node, void* clientPointer) {
    UMockdevIoctlClient* client = static_cast<UMockdevIoctlClient*>(clientPointer);
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // Held until the request is completed, so RunSimTransfer runs under it and must not take the
    // server's lock itself.
    std::lock_guard<std::mutex> lock(m_mutex);
    node.use.requests.push_back(request);
    int result = 0;
    int error = 0;
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData* caps = Resolve(arg, 0, sizeof(uint32_t));
        if (caps) {
            std::memcpy(caps->data, &kCapabilities, sizeof kCapabilities);
        } else {
            result = -1, error = EFAULT;
        }
        break;
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_DISCONNECT_CLAIM:
    case USBDEVFS_SETINTERFACE:
    case USBDEVFS_CLEAR_HALT:
        // There is nothing to track for these requests: they succeed on a plugged device without
        // checking the interface or endpoint they name.
        if (node.unplugged) result = -1, error = ENODEV;
        break;
    case USBDEVFS_GETDRIVER:
    case USBDEVFS_IOCTL:
        result = -1, error = ENODATA;  // no kernel driver bound
        break;
    case USBDEVFS_SUBMITURB: {
        if (node.unplugged) {
            result = -1, error = ENODEV;
            break;
        }
        // Taken from the argument before it is resolved, so that the client's own URB address is
        // queued. Reaping must return that very value, because the client recognises its URB by
        // it.
        const uintptr_t address = ArgumentAddress(arg);
        UMockdevIoctlData* urbData = Resolve(arg, 0, sizeof(usbdevfs_urb));
        if (!urbData) {
            result = -1, error = EFAULT;
            break;
        }
        usbdevfs_urb urb;
        std::memcpy(&urb, urbData->data, sizeof urb);
        const std::vector<uint8_t>& endpoints = node.device->endpoints;
        // Only bulk URBs on an endpoint the device declares are accepted. The length is checked
        // here because a negative one would turn into a huge vector size below.
        if (urb.type != USBDEVFS_URB_TYPE_BULK ||
            std::find(endpoints.begin(), endpoints.end(), urb.endpoint) == endpoints.end() ||
            urb.buffer_length < 0) {
            result = -1, error = EINVAL;
            break;
        }
        // A zero-length URB has no buffer to resolve; it still runs and counts as a transfer.
        UMockdevIoctlData* buffer =
            urb.buffer_length > 0 ? Resolve(urbData, offsetof(usbdevfs_urb, buffer), urb.buffer_length) : nullptr;
        std::vector<uint8_t> bytes(static_cast<size_t>(urb.buffer_length));
        // Bit 7 of the endpoint marks IN. Only OUT data is fetched before the transfer; IN data is
        // copied back after it.
        if (buffer && !(urb.endpoint & 0x80)) std::memcpy(bytes.data(), buffer->data, bytes.size());
        const SimTransfer t = RunSimTransfer(*node.device, urb.endpoint, bytes.data(), urb.buffer_length);
        urb.actual_length = 0;
        switch (t.outcome) {
        case TransferOutcome::Done:
            urb.status = 0;
            urb.actual_length = t.length;
            // Relies on RunSimTransfer reporting no more bytes than the length it was given. A
            // short packet copies just its own bytes, and actual_length tells the client how many.
            if (buffer && (urb.endpoint & 0x80)) std::memcpy(buffer->data, bytes.data(), static_cast<size_t>(t.length));
            break;
        case TransferOutcome::Failed:
        case TransferOutcome::Thrown:
            urb.status = -EPROTO;
            break;
        case TransferOutcome::Gone:
            // A device that went away through a planned fault ends up here, with the submission
            // itself succeeding. The ENODEV answer above needs `unplugged`, which Unplug sets.
            urb.status = -ESHUTDOWN;
            break;
        case TransferOutcome::TimedOut:
            urb.status = -EINPROGRESS;
            break;
        }
        // The whole URB is written back now, because reaping later returns only its address and no
        // status.
        std::memcpy(urbData->data, &urb, sizeof urb);
        if (t.outcome == TransferOutcome::TimedOut) {
            // Nothing wakes the client for a timed-out URB; it stays here until the client
            // discards it or the device is unplugged.
            node.pending.push_back(address);
        } else {
            node.completed.push_back(address);
            node.SetWritable(true);
        }
        break;
    }
    case USBDEVFS_DISCARDURB: {
        const uintptr_t address = ArgumentAddress(arg);
        auto it = std::find(node.pending.begin(), node.pending.end(), address);
        if (it == node.pending.end()) {
            result = -1, error = EINVAL;  // already completed
            break;
        }
        // Discarding ends the URB but does not hand it back: it moves to the completed list with
        // its new status, and the client still has to reap it.
        node.pending.erase(it);
        UMockdevIoctlData* urbData = Resolve(arg, 0, sizeof(usbdevfs_urb));
        if (urbData) {
            usbdevfs_urb urb;
            std::memcpy(&urb, urbData->data, sizeof urb);
            urb.status = -ENOENT;
            urb.actual_length = 0;
            std::memcpy(urbData->data, &urb, sizeof urb);
        }
        node.completed.push_back(address);
        node.SetWritable(true);
        break;
    }
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
        // Neither form of reaping blocks here. Completed URBs are handed out first even after
        // unplugging, and only an empty list gives ENODEV. This is also where the node stops
        // looking writable: taking the last URB leaves it writable until one more reap finds
        // nothing.
        if (node.completed.empty()) {
            node.SetWritable(false);
            result = -1, error = node.unplugged ? ENODEV : EAGAIN;
            break;
        }
        // Resolved before the URB leaves the list, so a bad argument does not lose it.
        UMockdevIoctlData* target = Resolve(arg, 0, sizeof(void*));
        if (!target) {
            result = -1, error = EFAULT;
            break;
        }
        const uintptr_t address = node.completed.front();
        node.completed.pop_front();
        std::memcpy(target->data, &address, sizeof address);
        break;
    }
    default:
        // Kept apart from the node's own request list, so a test can spot a request that libusb
        // makes and this switch lacks.
        m_unknown.push_back(request);
        result = -1, error = ENOTTY;
        break;
    }
    umockdev_ioctl_client_complete(client, result, error);
}

UsbdevfsServer::UsbdevfsServer() = default;

UsbdevfsServer::~UsbdevfsServer() {
    // The handlers carry node pointers as their user data, so they must be detached and released
    // before the nodes are deleted.
    Stop();
    for (Node* n : m_nodes) delete n;
}

void UsbdevfsServer::AddDevice(SimDevice* device) {
    Node* node = new Node;
    node->server = this;
    node->device = device;
    // Device 1 is the root hub, so numbering starts at 2 while ports start at 1. The first device
    // added gets port 1-1, interface 1-1:1.0 and /dev/bus/usb/001/002. Both numbers depend on the
    // node not being in the list yet.
    node->devnum = static_cast<int>(m_nodes.size()) + 2;
    const std::string port = std::to_string(m_nodes.size() + 1);
    node->syspath = "/devices/pci0000:00/0000:00:14.0/usb1/1-" + port;
    node->interfacePath = node->syspath + "/1-" + port + ":1.0";
    node->devnode = "/dev/bus/usb/001/" + Dec3(node->devnum);
    m_nodes.push_back(node);
}

DeviceUse UsbdevfsServer::Use(size_t index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy made under the lock, so the caller can examine it while requests go on. An
    // unknown index gives an empty record, and the counts remain readable after Stop.
    return index < m_nodes.size() ? m_nodes[index]->use : DeviceUse();
}

std::vector<unsigned long> UsbdevfsServer::UnknownRequests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_unknown;
}

// Builds everything in the order umockdev needs: devices first, then handlers on their nodes, then
// the terminals. A failure returns at once and leaves what exists so far in the members, where
// Stop finds and releases it.
bool UsbdevfsServer::Start(std::string* error) {
    UMockdevTestbed* testbed = umockdev_testbed_new();
    m_testbed = testbed;
    // Takes over the GError and frees it; steps that fail without one pass nullptr.
    auto fail = [error](const std::string& why, GError* gerror) {
        if (error) *error = why + (gerror ? std::string(": ") + gerror->message : std::string());
        g_clear_error(&gerror);
        return false;
    };
    // The root hub: libusb finds no usbfs without a node at 001/001.
    std::string text = DeviceText("/devices/pci0000:00/0000:00:14.0/usb1", 1, kRootHubVendor, kRootHubProduct,
                                  Descriptors(kRootHubVendor, kRootHubProduct, 9, {0x81}), "");
    for (const Node* n : m_nodes) {
        text += DeviceText(n->syspath, n->devnum, n->device->vendorId, n->device->productId,
                           Descriptors(n->device->vendorId, n->device->productId, 0, n->device->endpoints),
                           n->interfacePath);
    }
    GError* gerror = nullptr;
    if (!umockdev_testbed_add_from_string(testbed, text.c_str(), &gerror)) {
        return fail("cannot add the devices", gerror);
    }
    UMockdevIoctlBase* hub = umockdev_ioctl_base_new();
    m_rootHub = hub;
    if (!umockdev_testbed_attach_ioctl(testbed, "/dev/bus/usb/001/001", hub, &gerror)) {
        return fail("cannot attach to the root hub's node", gerror);
    }
    for (Node* n : m_nodes) {
        n->handler = umockdev_ioctl_base_new();
        // Connected before the handler is attached, so no request can reach the node while nobody
        // answers it.
        g_signal_connect(n->handler, "handle-ioctl", G_CALLBACK(OnIoctl), n);
        g_signal_connect(n->handler, "client-connected", G_CALLBACK(OnConnected), n);
        if (!umockdev_testbed_attach_ioctl(testbed, n->devnode.c_str(), n->handler, &gerror)) {
            return fail("cannot attach to " + n->devnode, gerror);
        }
        // umockdev makes usbfs nodes plain files, which always poll
        // writable; a pseudo-terminal in their place lets the node's flow
        // state say when a URB waits to be reaped.
        n->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (n->master < 0 || grantpt(n->master) != 0 || unlockpt(n->master) != 0) {
            return fail("no pseudo-terminal for " + n->devnode, nullptr);
        }
        // Raw mode switches off echo and line processing, so the terminal does not alter or answer
        // anything by itself.
        termios t{};
        tcgetattr(n->master, &t);
        cfmakeraw(&t);
        tcsetattr(n->master, TCSANOW, &t);
        // ptsname returns a static buffer that its next call overwrites, so the name is used up
        // within this round of the loop.
        const char* slaveName = ptsname(n->master);
        n->slave = slaveName ? open(slaveName, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
        if (n->slave < 0) return fail("cannot hold the client side of " + n->devnode, nullptr);
        // The emulated /dev lies below the testbed's root directory, so the real file to replace
        // is that root followed by the node's path.
        gchar* root = umockdev_testbed_get_root_dir(testbed);
        const std::string path = std::string(root) + n->devnode;
        g_free(root);
        if (unlink(path.c_str()) != 0 || symlink(slaveName, path.c_str()) != 0) {
            return fail("cannot replace " + path, nullptr);
        }
        // A new terminal is writable, but the field starts as false. Without this line
        // SetWritable(false) would see no change, and the node would poll writable with nothing to
        // reap.
        n->writable = true;
        n->SetWritable(false);
    }
    return true;
}

// Has no effect for an unknown index, before Start, or on a device already unplugged.
void UsbdevfsServer::Unplug(size_t index) {
    if (index >= m_nodes.size() || !m_testbed) return;
    UMockdevTestbed* testbed = static_cast<UMockdevTestbed*>(m_testbed);
    Node* n = m_nodes[index];
    {
        // Covers only the state change. The testbed calls below run without the lock, so a handler
        // waiting for it on umockdev's thread can finish.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (n->unplugged) return;
        n->unplugged = true;
        n->device->gone = true;
        // URBs in flight end with the device.
        for (uintptr_t address : n->pending) n->completed.push_back(address);
        n->pending.clear();
        // Wakes a polling client even if no URB was in flight; a reap that finds the list empty
        // then answers ENODEV.
        n->SetWritable(true);
    }
    umockdev_testbed_detach_ioctl(testbed, n->devnode.c_str(), nullptr);
    // The events go out while the sysfs entries still exist, because umockdev sends them for a
    // present device. The interface comes before its parent in both steps, and the stored paths
    // lack the /sys prefix that these calls want.
    umockdev_testbed_uevent(testbed, ("/sys" + n->interfacePath).c_str(), "remove");
    umockdev_testbed_uevent(testbed, ("/sys" + n->syspath).c_str(), "remove");
    umockdev_testbed_remove_device(testbed, ("/sys" + n->interfacePath).c_str());
    umockdev_testbed_remove_device(testbed, ("/sys" + n->syspath).c_str());
}

// Does nothing before Start or when called again, which lets the destructor call it after a test
// already has.
void UsbdevfsServer::Stop() {
    if (!m_testbed) return;
    UMockdevTestbed* testbed = static_cast<UMockdevTestbed*>(m_testbed);
    for (Node* n : m_nodes) {
        if (n->handler) {
            // Unplug has already detached the handler of an unplugged node.
            if (!n->unplugged) umockdev_testbed_detach_ioctl(testbed, n->devnode.c_str(), nullptr);
            g_object_unref(n->handler);
            n->handler = nullptr;
        }
        if (n->slave >= 0) close(n->slave);
        if (n->master >= 0) close(n->master);
        // The value -1 makes any later SetWritable a no-op instead of acting on a reused
        // descriptor.
        n->slave = n->master = -1;
    }
    if (m_rootHub) {
        umockdev_testbed_detach_ioctl(testbed, "/dev/bus/usb/001/001", nullptr);
        g_object_unref(m_rootHub);
        m_rootHub = nullptr;
    }
    // Released last, because the detach calls above still need it.
    g_object_unref(testbed);
    m_testbed = nullptr;
}

}  // namespace holtersim
