// Known Bluetooth devices on Linux: BlueZ's Device1 objects, read with one
// GetManagedObjects call over a private connection to the system bus.
#include <dbus/dbus.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "dravabp/platform/Bluetooth.h"
#include "dravabp/platform/CodePage.h"

namespace drav {
namespace platform {

namespace {

// Fallback of ListKnownBluetoothDevices when DBUS_SYSTEM_BUS_ADDRESS is unset or empty.
const char* const kDefaultSystemBus = "unix:path=/var/run/dbus/system_bus_socket";
// Limits the wait for the GetManagedObjects answer alone; connecting and registering come before
// it and do not use this value.
const int kCallTimeoutMs = 2000;
// Texts from the bus are taken up to this many bytes.
const size_t kMaxText = 511;

// Gives -1 for a character that is no hexadecimal digit, which ParseAddress takes as a malformed
// address.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The address "AA:BB:CC:DD:EE:FF" as a number; false when it is not one.
bool ParseAddress(const std::string& text, uint64_t* address) {
    // Six pairs of digits and five colons make 17 characters; the fixed length lets the position
    // alone decide what each character must be.
    if (text.size() != 17) return false;
    uint64_t value = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Positions 2, 5, 8, 11 and 14 hold the colons, the others a digit.
        if (i % 3 == 2) {
            if (text[i] != ':') return false;
            continue;
        }
        int v = HexValue(text[i]);
        if (v < 0) return false;
        // The first digit ends up highest: an address of zeros ending in 01:2C gives 0x12C, which
        // is 300. Twelve digits fill 48 bits, so the 64-bit value cannot overflow.
        value = value << 4 | static_cast<uint64_t>(v);
    }
    *address = value;
    return true;
}

// Copies the text, because libdbus lends a pointer into the message that dies with the reply. A
// cut at kMaxText can split a UTF-8 character; Utf8ToWide then puts U+FFFD for the leftover bytes.
std::string BoundedText(const char* text) {
    size_t n = strnlen(text, kMaxText);
    return std::string(text, n);
}

// Reads Name and Address from a Device1 property dictionary (a{sv}).
void ReadDeviceProperties(DBusMessageIter* dict, std::string* name, std::string* address) {
    // The iterator stands on the first entry when called and is used up here. A property that is
    // absent or not a string leaves its output as the caller set it.
    for (; dbus_message_iter_get_arg_type(dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(dict)) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(dict, &entry);
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        // The key must be read before this step, since the iterator moves on to the variant that
        // wraps the value.
        if (!dbus_message_iter_next(&entry) || dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT)
            continue;
        DBusMessageIter value;
        dbus_message_iter_recurse(&entry, &value);
        if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_STRING) continue;
        const char* text = nullptr;
        dbus_message_iter_get_basic(&value, &text);
        if (std::strcmp(key, "Name") == 0) *name = BoundedText(text);
        if (std::strcmp(key, "Address") == 0) *address = BoundedText(text);
    }
}

// Walks the a{oa{sa{sv}}} answer of GetManagedObjects.
int CollectDevices(DBusMessage* reply, std::vector<BluetoothDevice>& devices) {
    // Three levels are unpacked: object path to interfaces, interface name to properties, property
    // name to variant. Returns how many devices were appended, or -1 when the answer is no array;
    // an array without devices gives 0.
    DBusMessageIter top;
    if (!dbus_message_iter_init(reply, &top) || dbus_message_iter_get_arg_type(&top) != DBUS_TYPE_ARRAY)
        return -1;
    int count = 0;
    DBusMessageIter objects;
    dbus_message_iter_recurse(&top, &objects);
    for (; dbus_message_iter_get_arg_type(&objects) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&objects)) {
        DBusMessageIter object;
        dbus_message_iter_recurse(&objects, &object);
        // The object path is stepped over unread, as the address identifies the device.
        if (!dbus_message_iter_next(&object) || dbus_message_iter_get_arg_type(&object) != DBUS_TYPE_ARRAY)
            continue;
        DBusMessageIter interfaces;
        dbus_message_iter_recurse(&object, &interfaces);
        for (; dbus_message_iter_get_arg_type(&interfaces) == DBUS_TYPE_DICT_ENTRY;
             dbus_message_iter_next(&interfaces)) {
            DBusMessageIter iface;
            dbus_message_iter_recurse(&interfaces, &iface);
            if (dbus_message_iter_get_arg_type(&iface) != DBUS_TYPE_STRING) continue;
            const char* interfaceName = nullptr;
            dbus_message_iter_get_basic(&iface, &interfaceName);
            if (std::strcmp(interfaceName, "org.bluez.Device1") != 0) continue;
            if (!dbus_message_iter_next(&iface) || dbus_message_iter_get_arg_type(&iface) != DBUS_TYPE_ARRAY)
                continue;
            DBusMessageIter properties;
            dbus_message_iter_recurse(&iface, &properties);
            std::string name;
            std::string addressText;
            ReadDeviceProperties(&properties, &name, &addressText);
            BluetoothDevice device;
            // A device without a valid address is dropped, while one without a name is kept with
            // an empty name.
            if (!ParseAddress(addressText, &device.address)) continue;
            device.name = Utf8ToWide(name);
            devices.push_back(device);
            ++count;
        }
    }
    return count;
}

}  // namespace

// Returns the number of devices appended, or -1 when the bus, the registration or the call fails.
// The result starts at -1 and changes only once a reply has been walked, so each failure falls
// through to the same cleanup.
int ListKnownBluetoothDevices(std::vector<BluetoothDevice>& devices) {
    const char* env = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const char* address = env && *env ? env : kDefaultSystemBus;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address, &error);
    if (!connection) {
        dbus_error_free(&error);
        return -1;
    }
    // With this flag set, libdbus would end the whole process when the bus drops the connection.
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    int result = -1;
    // The bus accepts no other message from a connection before this handshake, so it has to
    // precede the method call.
    if (dbus_bus_register(connection, &error)) {
        DBusMessage* call = dbus_message_new_method_call(
            "org.bluez", "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects");
        if (call) {
            DBusMessage* reply =
                dbus_connection_send_with_reply_and_block(connection, call, kCallTimeoutMs, &error);
            dbus_message_unref(call);
            if (reply) {
                result = CollectDevices(reply, devices);
                dbus_message_unref(reply);
            }
        }
    }
    // Also valid when no error was set, so the success path needs no branch.
    dbus_error_free(&error);
    // A private connection must be closed by its owner before the last reference goes; a shared
    // one must not be closed.
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return result;
}

}  // namespace platform
}  // namespace drav
