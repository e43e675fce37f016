// A sysfs tree in a temporary folder with every serial port kind; the
// guard for environment variables comes along.
#ifndef TESTS_SUPPORT_SYSFSFIXTURE_H
#define TESTS_SUPPORT_SYSFSFIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/EnvGuard.h"
#include "support/ScratchFolder.h"

// A sysfs tree in a temporary folder.
class SysfsTree {
public:

    void Dir(const std::string& path) { std::filesystem::create_directories(root + "/" + path); }
    void File(const std::string& path, const std::string& text) {
        Dir(path.substr(0, path.rfind('/')));
        std::ofstream(root + "/" + path) << text;
    }
    void Link(const std::string& path, const std::string& target) {
        Dir(path.substr(0, path.rfind('/')));
        EXPECT_EQ(0, symlink(target.c_str(), (root + "/" + path).c_str()));
    }
    // A tty under its parent device, listed in class/tty.
    void Tty(const std::string& parent, const std::string& name, bool deviceLink = true) {
        std::string dir = parent + "/tty/" + name;
        if (parent.compare(0, 15, "devices/virtual") == 0) dir = parent + "/" + name;
        File(dir + "/dev", "4:64\n");
        if (deviceLink) Link(dir + "/device", "../..");
        Link("class/tty/" + name, "../../" + dir);
    }

private:
    ScratchFolder m_folder;

public:
    const std::string root = m_folder.Path();
};

// A USB device's vendor and product ids, on bus 1.
inline void UsbIds(SysfsTree& t, const std::string& device, const char* vendor, const char* product) {
    t.File(device + "/idVendor", std::string(vendor) + "\n");
    t.File(device + "/idProduct", std::string(product) + "\n");
    t.File(device + "/busnum", "1\n");
}

// Every port kind: two plain ports, a USB serial adapter, a cdc_acm port, a
// bound rfcomm port, and ttys that are no serial ports.
inline void BuildEveryKind(SysfsTree& t) {
    t.Dir("bus/usb-serial/drivers/ftdi_sio");
    t.Dir("bus/usb/drivers/cdc_acm");
    t.Dir("bus/platform/drivers/serial8250");
    const std::string ftdi = "devices/pci0000:00/usb1/1-1";
    UsbIds(t, ftdi, "0403", "6001");
    t.File(ftdi + "/serial", "A1b2\n");
    t.File(ftdi + "/1-1:1.0/bInterfaceNumber", "00\n");
    t.Link(ftdi + "/1-1:1.0/ttyUSB0/driver", "../../../../../../bus/usb-serial/drivers/ftdi_sio");
    t.Tty(ftdi + "/1-1:1.0/ttyUSB0", "ttyUSB0");
    const std::string acm = "devices/pci0000:00/usb1/1-2";
    UsbIds(t, acm, "2fe3", "0100");
    t.File(acm + "/1-2:1.0/bInterfaceNumber", "01\n");
    t.Link(acm + "/1-2:1.0/driver", "../../../../../bus/usb/drivers/cdc_acm");
    t.Tty(acm + "/1-2:1.0", "ttyACM0");
    t.Link("devices/platform/serial8250/driver", "../../../bus/platform/drivers/serial8250");
    t.Tty("devices/platform/serial8250", "ttyS1");
    t.Tty("devices/platform/serial8250", "ttyS0");
    t.File("devices/virtual/tty/rfcomm0/address", "00:11:22:aa:bb:cc\n");
    t.File("devices/virtual/tty/rfcomm0/channel", "1\n");
    t.Tty("devices/virtual/tty", "rfcomm0", false);
    t.Tty("devices/virtual/tty", "tty0", false);
    t.Tty("devices/virtual/tty", "console", false);
    t.Tty("devices/virtual/tty", "ttyS", false);
}

#endif
