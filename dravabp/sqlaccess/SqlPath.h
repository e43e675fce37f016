// The path form in which a database file reaches the engine.
#ifndef DRAVABP_SQLACCESS_SQLPATH_H
#define DRAVABP_SQLACCESS_SQLPATH_H

#include <string>

namespace drav {
namespace sqlaccess {

// The UTF-8 form of a path in the ANSI code page, converted without a length
// limit. A relative path gets a leading "./" (or ".\\") so that the engine
// never reads it as a "file:" URI; an empty path stays empty.
std::string EngineFilePath(const char* ansiPath);

}  // namespace sqlaccess
}  // namespace drav

#endif
