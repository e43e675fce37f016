// The library's start and stop with its loading and unloading. The Windows
// form starts it from its entry point, where a failed start fails the load
// (win32/DllEntry.cpp); the posix form from a static object of the library
// (posix/LoadGuard.cpp), where a failed start changes nothing.
#ifndef PEXOLIN_PLATFORM_LIBRARYLOAD_H
#define PEXOLIN_PLATFORM_LIBRARYLOAD_H

namespace pexolin {
namespace platform {

// The application object's start and stop, which the load entry calls;
// defined with the application object. False when the start failed.
bool StartLibrary();
void StopLibrary();

// Whether a start without the device watch fails: on Windows it does; on
// Linux the library runs without notices when hotplug support is missing.
bool StartNeedsDeviceWatch();

}  // namespace platform
}  // namespace pexolin

#endif
