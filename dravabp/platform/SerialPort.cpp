// Selection of the serial-port opener in force.
#include "dravabp/platform/SerialPort.h"

#include <utility>

namespace drav {
namespace platform {

namespace {
SerialPortFactory& Factory() {
    static SerialPortFactory factory;
    return factory;
}
}  // namespace

std::unique_ptr<SerialPort> OpenSerialPort(int portNumber) {
    SerialPortFactory& factory = Factory();
    if (factory) return factory(portNumber);
    return OpenSystemSerialPort(portNumber);
}

void SetSerialPortFactory(SerialPortFactory factory) { Factory() = std::move(factory); }

}  // namespace platform
}  // namespace drav
