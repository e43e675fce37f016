// Message texts of the C library's error numbers.
#ifndef DRAVABP_PLATFORM_ERRORTEXT_H
#define DRAVABP_PLATFORM_ERRORTEXT_H

#include <string>

namespace drav {
namespace platform {

// The C library's whole message text for the error number code (its strerror
// text), e.g. "Numerical argument out of domain" for EDOM with glibc.
std::string ErrorText(int code);

}  // namespace platform
}  // namespace drav

#endif
