// Code pages on Windows hosts.
#include "dravabp/platform/CodePage.h"

namespace drav {
namespace platform {

std::string ConsoleCodePage() { return "CP936"; }

}  // namespace platform
}  // namespace drav
