// Conversion of host paths to the engine's UTF-8 file names.
#include "dravabp/sqlaccess/SqlPath.h"

#include "dravabp/platform/CodePage.h"
#include "dravabp/platform/FileSystem.h"

namespace drav {
namespace sqlaccess {

std::string EngineFilePath(const char* ansiPath) {
    if (!ansiPath || !*ansiPath) return std::string();
    std::string utf8 = drav::platform::WideToUtf8(drav::platform::AnsiToWide(ansiPath));
    if (utf8.empty() || !drav::platform::IsRelativePath(utf8)) return utf8;
    std::string plain(".");
    plain += drav::platform::PathSeparator();
    return plain + utf8;
}

}  // namespace sqlaccess
}  // namespace drav
