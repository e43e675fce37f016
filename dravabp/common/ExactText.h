// Narrow <-> wide text through the ANSI code page without losing bytes.
//
// NarrowToWide turns bytes that the code page cannot decode into U+FFFD, so
// a name in UTF-8 under a GBK code page may not survive the trip to wide
// text and back. The exact pair gives the same wide text wherever the code
// page carries the bytes through unchanged; every other byte b becomes the
// lone surrogate U+DC00 + b, which WideToNarrowExact turns back into b.
#ifndef DRAVABP_COMMON_EXACTTEXT_H
#define DRAVABP_COMMON_EXACTTEXT_H

#include <string>

namespace drav {

// Wide text from narrow text in the ANSI code page; stops at the first NUL.
std::wstring NarrowToWideExact(const std::string& text);

// Narrow text in the ANSI code page from wide text; escaped bytes are put back
// as they were. Stops at the first NUL.
std::string WideToNarrowExact(const std::wstring& text);

}  // namespace drav

#endif
