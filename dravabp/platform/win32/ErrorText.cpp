// Error-number texts of the C runtime, whose strerror keeps its text per
// thread.
#include "dravabp/platform/ErrorText.h"

#include <string.h>

namespace drav {
namespace platform {

std::string ErrorText(int code) {
    const char* text = strerror(code);
    if (text == nullptr || text[0] == '\0') return "Unknown error " + std::to_string(code);
    return text;
}

}  // namespace platform
}  // namespace drav
