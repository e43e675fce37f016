// fakebluez: owns org.bluez on the bus at DBUS_SYSTEM_BUS_ADDRESS (or the
// address given with --bus) and answers org.freedesktop.DBus.ObjectManager
// GetManagedObjects on "/" with one adapter and the devices named as
// NAME=AA:BB:CC:DD:EE:FF arguments ("=ADDRESS" leaves the Name out; the
// address text is passed as given). Prints "ready" once the name is owned
// and serves until the bus goes away.
#include <dbus/dbus.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Serves a fixed list of Bluetooth devices over D-Bus. main turns the arguments into Device
// entries, connects, claims the bus name and then answers messages in a loop, where each matching
// call makes ManagedObjects build a fresh reply from the same list. The helpers build that reply
// from the outside in: each container is opened on its parent's iterator and must be closed before
// the parent is used again, so every OpenObject and OpenInterface needs a matching CloseTwo.
struct Device {
    std::string name;
    bool hasName = true;
    std::string address;
};

void AppendStringVariant(DBusMessageIter* dict, const char* key, const char* value) {
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    // libdbus takes the address of the value, which for strings means a pointer to the char
    // pointer.
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &value);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

void AppendBoolVariant(DBusMessageIter* dict, const char* key, bool value) {
    DBusMessageIter entry, variant;
    // libdbus reads a boolean through a pointer to dbus_bool_t, which is wider than bool, so
    // passing the address of the parameter itself would read past it.
    dbus_bool_t b = value ? TRUE : FALSE;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "b", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &b);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

// Opens "object path -> interfaces" and returns the interfaces array.
void OpenObject(DBusMessageIter* objects, const std::string& path, DBusMessageIter* entry,
                DBusMessageIter* interfaces) {
    const char* p = path.c_str();
    dbus_message_iter_open_container(objects, DBUS_TYPE_DICT_ENTRY, nullptr, entry);
    dbus_message_iter_append_basic(entry, DBUS_TYPE_OBJECT_PATH, &p);
    // The signature describes one array element: an interface name with its property dictionary.
    // Entry and array both stay open for the caller to fill and close.
    dbus_message_iter_open_container(entry, DBUS_TYPE_ARRAY, "{sa{sv}}", interfaces);
}

// Opens one interface entry and its property array on an open interfaces array. The array may stay
// empty, which is still a valid entry.
void OpenInterface(DBusMessageIter* interfaces, const char* name, DBusMessageIter* entry,
                   DBusMessageIter* properties) {
    dbus_message_iter_open_container(interfaces, DBUS_TYPE_DICT_ENTRY, nullptr, entry);
    dbus_message_iter_append_basic(entry, DBUS_TYPE_STRING, &name);
    dbus_message_iter_open_container(entry, DBUS_TYPE_ARRAY, "{sv}", properties);
}

// Closes the array before the entry that contains it; libdbus requires the innermost container to
// be closed first.
void CloseTwo(DBusMessageIter* outer, DBusMessageIter* entry, DBusMessageIter* inner) {
    dbus_message_iter_close_container(entry, inner);
    dbus_message_iter_close_container(outer, entry);
}

DBusMessage* ManagedObjects(DBusMessage* call, const std::vector<Device>& devices) {
    // The caller owns this message and has to unref it.
    DBusMessage* reply = dbus_message_new_method_return(call);
    DBusMessageIter top, objects;
    dbus_message_iter_init_append(reply, &top);
    dbus_message_iter_open_container(&top, DBUS_TYPE_ARRAY, "{oa{sa{sv}}}", &objects);

    // One set of iterators serves all objects, which works because each object is fully closed
    // before the next is opened.
    DBusMessageIter object, interfaces, iface, properties;
    OpenObject(&objects, "/org/bluez/hci0", &object, &interfaces);
    OpenInterface(&interfaces, "org.bluez.Adapter1", &iface, &properties);
    AppendStringVariant(&properties, "Address", "00:1A:7D:DA:71:13");
    AppendStringVariant(&properties, "Name", "host");
    CloseTwo(&interfaces, &iface, &properties);
    CloseTwo(&objects, &object, &interfaces);

    int index = 0;
    for (const Device& d : devices) {
        // The path uses a running number, dev_0, dev_1 and so on, and not the address. Object
        // paths allow only letters, digits and underscores between slashes, so address text of any
        // form, or given twice, still yields a valid and unique path.
        std::string path = "/org/bluez/hci0/dev_" + std::to_string(index++);
        OpenObject(&objects, path, &object, &interfaces);
        // This empty interface precedes Device1, so a client has to look interfaces up by name and
        // not take the first.
        OpenInterface(&interfaces, "org.freedesktop.DBus.Properties", &iface, &properties);
        CloseTwo(&interfaces, &iface, &properties);
        OpenInterface(&interfaces, "org.bluez.Device1", &iface, &properties);
        AppendBoolVariant(&properties, "Paired", true);
        AppendStringVariant(&properties, "Address", d.address.c_str());
        // Alias is left out together with Name, so a nameless device shows only its address and
        // paired state.
        if (d.hasName) {
            AppendStringVariant(&properties, "Alias", d.name.c_str());
            AppendStringVariant(&properties, "Name", d.name.c_str());
        }
        CloseTwo(&interfaces, &iface, &properties);
        CloseTwo(&objects, &object, &interfaces);
    }
    dbus_message_iter_close_container(&top, &objects);
    return reply;
}

}  // namespace

int main(int argc, char** argv) {
    const char* bus = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::vector<Device> devices;
    for (int i = 1; i < argc; ++i) {
        // A --bus in last place has no value, falls through to the device parsing and is rejected
        // there for lack of an equals sign.
        if (std::strcmp(argv[i], "--bus") == 0 && i + 1 < argc) {
            bus = argv[++i];
            continue;
        }
        std::string arg(argv[i]);
        // Splits at the last equals sign, so a name may contain one itself: A=B=00:11 gives the
        // name A=B and the address 00:11.
        size_t eq = arg.rfind('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "fakebluez: expected NAME=ADDRESS, got %s\n", argv[i]);
            return 2;
        }
        Device d;
        d.name = arg.substr(0, eq);
        d.hasName = eq > 0;
        d.address = arg.substr(eq + 1);
        devices.push_back(d);
    }
    if (!bus) {
        std::fprintf(stderr, "fakebluez: no bus address\n");
        return 2;
    }
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(bus, &error);
    // A connection opened by address is not yet known to the bus; it must register before it can
    // request a name.
    if (!connection || !dbus_bus_register(connection, &error)) {
        std::fprintf(stderr, "fakebluez: %s\n", error.message ? error.message : "cannot connect");
        return 1;
    }
    // Without queueing, a name that already has an owner fails at once. Waiting in the queue would
    // leave the program running without serving the name.
    if (dbus_bus_request_name(connection, "org.bluez", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
        DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        std::fprintf(stderr, "fakebluez: cannot own org.bluez\n");
        return 1;
    }
    std::printf("ready\n");
    // Output to a pipe is normally buffered, so without the flush a waiting parent process would
    // not see the line while the loop runs.
    std::fflush(stdout);
    // Blocks without a time-out until there is traffic, and returns false once the connection is
    // lost, which ends the program. One read can bring in several messages, so the inner loop
    // empties the queue before blocking again.
    while (dbus_connection_read_write(connection, -1)) {
        while (DBusMessage* message = dbus_connection_pop_message(connection)) {
            if (dbus_message_is_method_call(message, "org.freedesktop.DBus.ObjectManager",
                                            "GetManagedObjects") &&
                std::strcmp(dbus_message_get_path(message), "/") == 0) {
                DBusMessage* reply = ManagedObjects(message, devices);
                dbus_connection_send(connection, reply, nullptr);
                // Sending takes its own reference, so this one can be released at once.
                dbus_message_unref(reply);
            } else if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
                // Any other method call, including GetManagedObjects on another path, gets an
                // error so that its caller does not wait for a time-out. Signals and other
                // messages are just released.
                DBusMessage* reply = dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_METHOD, "not served");
                dbus_connection_send(connection, reply, nullptr);
                dbus_message_unref(reply);
            }
            dbus_message_unref(message);
        }
    }
    // A private connection is not shared, so its owner must close it before dropping the last
    // reference.
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return 0;
}
