// The names named flags may have, on every system.
#include "pexolin/platform/NamedFlag.h"

namespace pexolin {
namespace platform {

bool IsValidFlagName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace platform
}  // namespace pexolin
