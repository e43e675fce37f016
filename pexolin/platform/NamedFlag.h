// Named flags: the manual-reset events "ReadDevice" and "StopEvent" through
// which a read is seen and stopped by other processes of the same user.
// On Windows a flag is a named event in the session's namespace; on Linux a
// one-byte file of mode 0600 in the user's runtime folder that exists while
// some process holds it. Tests open the same names from a child process.
#ifndef PEXOLIN_PLATFORM_NAMEDFLAG_H
#define PEXOLIN_PLATFORM_NAMEDFLAG_H

#include <memory>
#include <string>

namespace pexolin {
namespace platform {

// One holder's handle of a named flag. Destroying it lets go of the flag;
// the last holder's release removes it, so its state starts clear again.
// A holder that ends without letting go (a killed process) holds nothing
// either: a state counts only while some process holds the flag.
class NamedFlag {
public:
    virtual ~NamedFlag() = default;
    // Sets or clears the flag for every holder.
    virtual bool Set() = 0;
    virtual bool Reset() = 0;
    // Whether the flag is set, tested without waiting.
    virtual bool IsSet() = 0;
};

// Opens the flag of the given name (letters, digits, '_' and '-'), creating
// it clear when no one holds it and leaving its state as it is otherwise.
// nullptr when the name is refused or the flag cannot be made or is not the
// caller's own, or when another program keeps it locked (given up after
// about a second: no flag operation waits without bound).
std::unique_ptr<NamedFlag> OpenNamedFlag(const std::string& name);

// Whether the name is one a flag may have (1 to 64 letters, digits, '_', '-').
bool IsValidFlagName(const std::string& name);

}  // namespace platform
}  // namespace pexolin

#endif
