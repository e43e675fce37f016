// Text side of the assessment: locale-independent number formatting, the
// numbered lines and their copy into the host's buffer in the ANSI code page.
#ifndef DRAVABP_ASSESSMENT_ASSESSMENTTEXT_H
#define DRAVABP_ASSESSMENT_ASSESSMENTTEXT_H

#include <initializer_list>
#include <string>

#include "DravABPDevice.h"

namespace drav {
namespace assessment {

// One argument of FormatText: an int for %d / %.Nd, a double for %.Nf.
struct FormatArg {
    FormatArg(int v) : isInt(true), i(v), d(0.0) {}
    FormatArg(double v) : isInt(false), i(0), d(v) {}
    bool isInt;
    int i;
    double d;
};

// printf-style formatting of %d, %.Nd, %.Nf and %% into wide text, with '.'
// as the decimal point whatever the host's locale. Other characters are
// copied; a conversion without a matching argument is copied as it stands.
std::wstring FormatText(const wchar_t* format, std::initializer_list<FormatArg> args);

// The numbered assessment text of the results, lines ending in CR LF.
std::wstring ComposeAssessmentText(const DiagnoseResults& results, const DiagnoseSettings& settings);

// The wide text in the ANSI code page, its terminating NUL included.
void ToAnsiText(const std::wstring& text, std::string& narrow);

// Zero-fills the buffer and copies as much of the ANSI text (NUL included) as
// fits; the number of bytes copied, 0 for a null buffer or length <= 0.
int CopyTextOut(const std::wstring& text, char* buffer, int length);

}  // namespace assessment
}  // namespace drav

#endif
