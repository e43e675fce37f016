// Error-number texts through the thread-safe strerror_r.
#include "dravabp/platform/ErrorText.h"

#include <string.h>

namespace drav {
namespace platform {

namespace {

// The GNU form returns the text, which may or may not be the buffer.
[[maybe_unused]] const char* PickText(const char* result, const char*) { return result; }

// The XSI form returns 0 when it filled the buffer.
[[maybe_unused]] const char* PickText(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }

}  // namespace

std::string ErrorText(int code) {
    char buffer[256];
    buffer[0] = '\0';
    const char* text = PickText(strerror_r(code, buffer, sizeof buffer), buffer);
    if (text == nullptr || text[0] == '\0') return "Unknown error " + std::to_string(code);
    return text;
}

}  // namespace platform
}  // namespace drav
