// Code pages on Windows: the system's ANSI code page and conversions with
// MultiByteToWideChar and WideCharToMultiByte.
#include "dravabp/platform/CodePage.h"

#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <vector>

namespace drav {
namespace platform {

namespace {

// Converts text between byte encodings by way of UTF-16, with code page names resolved to Windows
// numbers first. One process-wide name, when set, takes the place of the system's ANSI page in the
// ANSI conversions; the UTF-8 ones ignore it. Number 0 stands for an unknown page throughout, and
// conversions answer it with an empty string. Failed conversions also give an empty string, so
// callers cannot tell them from empty input.
std::string& ForcedCodePage() {
    static std::string name;
    return name;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Number of a code page name ("UTF-8", "GBK", "CP936", "windows-1252");
// 0 when it names none this host knows.
UINT CodePageNumber(const std::string& name) {
    struct Alias {
        const char* name;
        UINT number;
    };
    static const Alias kAliases[] = {
        {"UTF-8", CP_UTF8},       {"UTF8", CP_UTF8},           {"GBK", 936},
        {"GB2312", 936},          {"GB18030", 54936},          {"BIG5", 950},
        {"ISO-8859-1", 28591},    {"LATIN1", 28591},           {"ISO8859-1", 28591},
        {"ASCII", 20127},         {"US-ASCII", 20127},         {"ANSI_X3.4-1968", 20127},
        {"SHIFT_JIS", 932},       {"EUC-KR", 949},
    };
    std::string upper = Upper(name);
    // Aliases are compared in upper case, so "gbk" finds 936 as well.
    for (const Alias& a : kAliases)
        if (upper == a.name) return a.number;
    for (const char* prefix : {"CP", "WINDOWS-"}) {
        std::string p(prefix);
        if (upper.compare(0, p.size(), p) != 0 || upper.size() == p.size()) continue;
        std::string digits = upper.substr(p.size());
        // Code page numbers have at most five digits, which also keeps atoi in range. "CP936"
        // leaves "936" and gives 936 if the system has that page; "CP93x" gives 0.
        if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
        UINT number = static_cast<UINT>(std::atoi(digits.c_str()));
        return IsValidCodePage(number) ? number : 0;
    }
    return 0;
}

UINT AnsiCodePageNumber() {
    if (!ForcedCodePage().empty()) {
        UINT forced = CodePageNumber(ForcedCodePage());
        // A forced name that resolves to no page falls through to the system's ANSI page.
        if (forced != 0) return forced;
    }
    return GetACP();
}

// Wide text of bytes in a code page; undecodable bytes become U+FFFD.
std::wstring ToWide(const char* text, size_t length, UINT codePage) {
    // Windows would take page 0 as its default ANSI page, so an unknown page has to be stopped
    // here.
    if (length == 0 || codePage == 0) return std::wstring();
    // The first call only measures. With an explicit length no terminator is counted, so n is
    // exactly the size of the result.
    int n = MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), &wide[0], n);
    return wide;
}

// Bytes in a code page of wide text; characters it lacks become '?'.
std::string FromWide(const wchar_t* text, size_t length, UINT codePage) {
    if (length == 0 || codePage == 0) return std::string();
    // UTF-8 and the UTF-7 page take no default character.
    bool utf = codePage == CP_UTF8 || codePage == CP_UTF7;
    // WideCharToMultiByte fails with an invalid parameter if a default character is passed for
    // these pages.
    const char* defaultChar = utf ? nullptr : "?";
    int n = WideCharToMultiByte(codePage, 0, text, static_cast<int>(length), nullptr, 0, defaultChar, nullptr);
    if (n <= 0) return std::string();
    std::string narrow(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text, static_cast<int>(length), &narrow[0], n, defaultChar, nullptr);
    return narrow;
}

// Measures up to the first NUL rather than using size(), so text holding "ab", a NUL and "cd"
// converts as "ab".
std::wstring ToWideUntilNul(const std::string& text, UINT codePage) {
    return ToWide(text.c_str(), std::char_traits<char>::length(text.c_str()), codePage);
}

std::string FromWideUntilNul(const std::wstring& text, UINT codePage) {
    return FromWide(text.c_str(), std::char_traits<wchar_t>::length(text.c_str()), codePage);
}

}  // namespace

std::string SetAnsiCodePage(const std::string& name) {
    std::string before = ForcedCodePage();
    // An empty name lifts the override. Returning the earlier name lets a caller put it back
    // afterwards.
    ForcedCodePage() = name;
    return before;
}

std::string AnsiCodePage() {
    if (!ForcedCodePage().empty()) return ForcedCodePage();
    UINT number = GetACP();
    if (number == CP_UTF8) return "UTF-8";
    return "CP" + std::to_string(number);
}

std::string ConsoleCodePage() { return "CP936"; }

std::wstring AnsiToWide(const std::string& text) { return ToWideUntilNul(text, AnsiCodePageNumber()); }

std::string WideToAnsi(const std::wstring& text) { return FromWideUntilNul(text, AnsiCodePageNumber()); }

// Works on the full size, so embedded NULs are converted too, unlike in the ANSI and UTF-8
// functions. Both names are resolved before any conversion, and one unknown name makes the result
// empty.
std::string ConvertText(const std::string& text, const std::string& from, const std::string& to) {
    UINT fromNumber = CodePageNumber(from);
    UINT toNumber = CodePageNumber(to);
    if (fromNumber == 0 || toNumber == 0) return std::string();
    std::wstring wide = ToWide(text.data(), text.size(), fromNumber);
    return FromWide(wide.data(), wide.size(), toNumber);
}

std::wstring Utf8ToWide(const std::string& text) { return ToWideUntilNul(text, CP_UTF8); }

std::string WideToUtf8(const std::wstring& text) { return FromWideUntilNul(text, CP_UTF8); }

}  // namespace platform
}  // namespace drav
