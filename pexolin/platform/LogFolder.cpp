// Selection of the log folder in force.
#include "pexolin/platform/LogFolder.h"

#include <utility>

namespace pexolin {
namespace platform {

namespace {
LogFolderFinder& InstalledFinder() {
    static LogFolderFinder finder;
    return finder;
}
}  // namespace

std::string FindLogFolder() {
    const LogFolderFinder& finder = InstalledFinder();
    return finder ? finder() : FindSystemLogFolder();
}

void SetLogFolderFinder(LogFolderFinder finder) { InstalledFinder() = std::move(finder); }

}  // namespace platform
}  // namespace pexolin
