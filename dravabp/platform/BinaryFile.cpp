// Size of an open stream, the same on every platform.
#include "dravabp/platform/BinaryFile.h"

namespace drav {
namespace platform {

int64_t FileSize(std::FILE* file) {
    if (!file || std::fseek(file, 0, SEEK_END) != 0) return -1;
    long size = std::ftell(file);
    if (std::fseek(file, 0, SEEK_SET) != 0) return -1;
    return size < 0 ? -1 : static_cast<int64_t>(size);
}

}  // namespace platform
}  // namespace drav
