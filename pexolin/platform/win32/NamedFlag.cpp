// Named flags on Windows: named manual-reset events in the session's own
// namespace, so a process of another session cannot reach them.
#include "pexolin/platform/NamedFlag.h"

#include <windows.h>

namespace pexolin {
namespace platform {

namespace {

class EventFlag : public NamedFlag {
public:
    explicit EventFlag(HANDLE event) : event_(event) {}
    ~EventFlag() override { CloseHandle(event_); }
    bool Set() override { return SetEvent(event_) != FALSE; }
    bool Reset() override { return ResetEvent(event_) != FALSE; }
    bool IsSet() override { return WaitForSingleObject(event_, 0) == WAIT_OBJECT_0; }

private:
    HANDLE event_;
};

}  // namespace

std::unique_ptr<NamedFlag> OpenNamedFlag(const std::string& name) {
    if (!IsValidFlagName(name)) return nullptr;
    std::wstring wide = L"Local\\";
    for (char c : name) wide.push_back(static_cast<wchar_t>(c));
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, wide.c_str());
    if (event == nullptr) return nullptr;
    return std::make_unique<EventFlag>(event);
}

}  // namespace platform
}  // namespace pexolin
