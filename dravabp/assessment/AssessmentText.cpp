// The numbered assessment text and its conversion for the host.
#include "dravabp/assessment/AssessmentText.h"

#include <charconv>
#include <cstring>

#include "dravabp/common/DateTime.h"
#include "dravabp/platform/CodePage.h"

namespace drav {
namespace assessment {

namespace {

// Turns assessment results into numbered lines of wide text and then into bytes for a caller's
// buffer. The composer formats each line through FormatText, which scans the format once and
// passes each value to an integer or fixed-point writer built on std::to_chars, so the locale has
// no say in the digits. ToAnsiText converts the finished text and appends the terminator, and
// CopyTextOut limits the copy to the buffer's length.
void AppendAscii(std::wstring& out, const char* begin, const char* end) {
    for (const char* p = begin; p < end; ++p) out += static_cast<wchar_t>(static_cast<unsigned char>(*p));
}

// An int with at least 'digits' digits (zero-padded), sign in front.
void AppendInt(std::wstring& out, int value, int digits) {
    char buffer[16];
    // Widened first, because negating the smallest int would overflow an int.
    const long long v = value;
    const unsigned long long magnitude = v < 0 ? static_cast<unsigned long long>(-v) : static_cast<unsigned long long>(v);
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
    const int length = static_cast<int>(r.ptr - buffer);
    if (v < 0) out += L'-';
    // The sign is not counted as a digit: -5 with two digits gives -05.
    for (int i = length; i < digits; ++i) out += L'0';
    AppendAscii(out, buffer, r.ptr);
}

// A double with 'decimals' digits after the point, rounded from its exact
// binary value (ties to even), as the C library's %f does.
void AppendFixed(std::wstring& out, double value, int decimals) {
    // The largest double has 309 digits before the point, so sign, point and the default six
    // decimals still fit.
    char buffer[400];
    std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // A number that does not fit adds nothing to the text.
    if (r.ec != std::errc()) return;
    AppendAscii(out, buffer, r.ptr);
}

}  // namespace

std::wstring FormatText(const wchar_t* format, std::initializer_list<FormatArg> args) {
    std::wstring out;
    const FormatArg* next = args.begin();
    for (const wchar_t* p = format; *p; ++p) {
        if (*p != L'%') {
            out += *p;
            continue;
        }
        if (p[1] == L'%') {
            out += L'%';
            ++p;
            continue;
        }
        const wchar_t* q = p + 1;
        int precision = -1;
        if (*q == L'.') {
            precision = 0;
            for (++q; *q >= L'0' && *q <= L'9'; ++q) precision = precision * 10 + (*q - L'0');
        }
        const bool isInt = *q == L'd';
        const bool isFixed = *q == L'f';
        // Only the percent sign is copied here. p stays on it, so the next passes copy the rest as
        // plain characters, and the argument remains available to a later conversion.
        if ((!isInt && !isFixed) || next == args.end() || next->isInt != isInt) {
            out += *p;
            continue;
        }
        // For %d the precision is the minimum digit count, so %.2d prints 5 as 05.
        if (isInt)
            AppendInt(out, next->i, precision < 0 ? 1 : precision);
        else
            AppendFixed(out, next->d, precision < 0 ? 6 : precision);
        ++next;
        // q stands on the conversion letter, and the loop's own increment steps past it.
        p = q;
    }
    return out;
}

std::wstring ComposeAssessmentText(const DiagnoseResults& results, const DiagnoseSettings& settings) {
    std::wstring text;
    int number = 0;
    auto line = [&text, &number](const std::wstring& item) {
        // Counting happens only when a line is written, so an omitted line leaves no gap in the
        // numbers.
        text += FormatText(L"%d. ", {++number});
        text += item;
        text += L"\r\n";
    };

    line(FormatText(L"血压晨峰：%d mmHg (参考值：<%d mmHg)。",
                    {results.MorningSurge, settings.SurgeReference}));

    const DateTime riseTime(static_cast<int64_t>(results.RiseTime));
    if (results.RiseFound == 1) {
        // The duration is split into hours and minutes: 95 minutes print as 01:35.
        line(FormatText(L"清晨血压升高最快时间发生在：%.2d:%.2d，血压最大升高值：%.1f mmHg，持续时间：%.2d:%.2d。",
                        {riseTime.Hour(), riseTime.Minute(), results.RiseSize,
                         results.RiseMinutes / 60, results.RiseMinutes % 60}));
    } else if (results.RiseTime > 0 && results.RiseSize > 0) {
        line(FormatText(L"清晨血压升高最快时间发生在：%.2d:%.2d，血压最大升高值：%.1f mmHg。",
                        {riseTime.Hour(), riseTime.Minute(), results.RiseSize}));
    }

    const float index = results.ArteriosclerosisIndex;
    // A zero, negative or NaN index fails this test and gets no line.
    if (index > 0.0f) {
        std::wstring item = FormatText(L"动脉硬化指数（%.2f，参考值：<%.2f）",
                                       {static_cast<double>(index), static_cast<double>(settings.IndexReference)});
        // The unrounded values are compared, and equality counts as high. With a reference of
        // 0.50, an index of 0.499 prints as 0.50 yet reads as normal.
        item += index >= settings.IndexReference ? L"偏高，提示可能存在动脉硬化。" : L"正常。";
        line(item);
    }
    return text;
}

void ToAnsiText(const std::wstring& text, std::string& narrow) {
    narrow = platform::WideToAnsi(text);
    narrow.push_back('\0');
}

int CopyTextOut(const std::wstring& text, char* buffer, int length) {
    if (!buffer || length <= 0) return 0;
    std::memset(buffer, 0, static_cast<size_t>(length));
    std::string narrow;
    ToAnsiText(text, narrow);
    // The size includes the terminator, so a text of 10 bytes that fits returns 11.
    const size_t copied = narrow.size() < static_cast<size_t>(length) ? narrow.size() : static_cast<size_t>(length);
    std::memcpy(buffer, narrow.data(), copied);
    return static_cast<int>(copied);
}

}  // namespace assessment
}  // namespace drav
