// Error-number texts through the C runtime's strerror_s.
#include "dravabp/platform/ErrorText.h"

#include <string.h>

namespace drav {
namespace platform {

std::string ErrorText(int code) {
    char buffer[256];
    if (strerror_s(buffer, sizeof buffer, code) != 0 || buffer[0] == '\0')
        return "Unknown error " + std::to_string(code);
    return buffer;
}

}  // namespace platform
}  // namespace drav
