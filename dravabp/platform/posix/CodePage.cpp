// Code-page conversions with iconv.
#include "dravabp/platform/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace drav {
namespace platform {

namespace {

// The character set part of a locale name ("zh_CN.GB18030@x" -> "GB18030").
std::string CharsetOfLocale(const char* name) {
    // A name without a dot counts as UTF-8, so "de_DE" gives "UTF-8" and "ru_RU.KOI8-R" gives
    // "KOI8-R". An empty part after the dot also falls back to UTF-8.
    std::string locale(name);
    if (locale == "C" || locale == "POSIX") return "ANSI_X3.4-1968";
    std::string::size_type dot = locale.find('.');
    if (dot == std::string::npos) return "UTF-8";
    std::string charset = locale.substr(dot + 1);
    std::string::size_type at = charset.find('@');
    if (at != std::string::npos) charset.erase(at);
    if (charset == "utf8") charset = "UTF-8";
    return charset.empty() ? "UTF-8" : charset;
}

// Holds the name that SetAnsiCodePage stores and AnsiCodePage consults first; empty means nothing
// is forced.
std::string& ForcedCodePage() {
    static std::string name;
    return name;
}

// Treats an empty variable as unset, so that the lookup in AnsiCodePage moves on to the next one.
const char* EnvValue(const char* name) {
    const char* value = std::getenv(name);
    return (value && *value) ? value : nullptr;
}

// iconv over the whole input; unconvertible or undecodable input is replaced.
std::string Iconv(const std::string& input, const std::string& from, const std::string& to,
                  const std::string& replacement, size_t inputUnit = 1) {
    // The replacement is appended as raw bytes and so must already be in the target encoding. When
    // iconv does not know the pair of encodings the result is empty, just as for empty input.
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
    std::string out;
    char buffer[1024];
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    while (inLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        out.append(buffer, sizeof buffer - dstLeft);
        if (rc == static_cast<size_t>(-1)) {
            // The 1024-byte buffer is full, which is no fault of the input: what was converted is
            // already appended, and the next round goes on from the advanced input pointer.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: skip one input byte and emit the replacement.
            out += replacement;
            // Wide input is skipped by a whole wchar_t, since a single byte would misalign
            // everything after it. The minimum keeps a short remainder from wrapping inLeft below
            // zero.
            size_t skip = inLeft < inputUnit ? inLeft : inputUnit;
            in += skip;
            inLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    // A null input makes iconv write the closing shift sequence that stateful encodings need at
    // the end of a text.
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, sizeof buffer - dstLeft);
    iconv_close(cd);
    return out;
}

std::string WideReplacement(wchar_t c) {
    return std::string(reinterpret_cast<const char*>(&c), sizeof c);
}

std::string UntilNul(const std::string& text) { return std::string(text.c_str()); }

// Copying with memcpy avoids reading the byte buffer through a wchar_t pointer; bytes short of a
// whole character at the end are dropped.
std::wstring BytesToWide(const std::string& bytes) {
    std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
    if (!wide.empty()) std::memcpy(&wide[0], bytes.data(), wide.size() * sizeof(wchar_t));
    return wide;
}

// The text ends at its first NUL, as UntilNul does for narrow text.
std::string WideToBytes(const std::wstring& text) {
    std::wstring until(text.c_str());
    return std::string(reinterpret_cast<const char*>(until.data()), until.size() * sizeof(wchar_t));
}

}  // namespace

// Returns the name forced before, so a caller can restore it by passing it back; an empty name
// lifts the override.
std::string SetAnsiCodePage(const std::string& name) {
    std::string before = ForcedCodePage();
    ForcedCodePage() = name;
    return before;
}

// The forced name wins, then DRAVABP_CODEPAGE, both used as they stand. Only a locale variable
// goes through CharsetOfLocale, in the C library's order LC_ALL, LC_CTYPE, LANG.
std::string AnsiCodePage() {
    if (!ForcedCodePage().empty()) return ForcedCodePage();
    if (const char* forced = EnvValue("DRAVABP_CODEPAGE")) return forced;
    const char* name = EnvValue("LC_ALL");
    if (!name) name = EnvValue("LC_CTYPE");
    if (!name) name = EnvValue("LANG");
    if (!name) return "UTF-8";
    return CharsetOfLocale(name);
}

std::string ConsoleCodePage() { return AnsiCodePage(); }

std::wstring AnsiToWide(const std::string& text) {
    return BytesToWide(Iconv(UntilNul(text), AnsiCodePage(), "WCHAR_T", WideReplacement(L'\xFFFD')));
}

std::string WideToAnsi(const std::wstring& text) {
    return Iconv(WideToBytes(text), "WCHAR_T", AnsiCodePage(), "?", sizeof(wchar_t));
}

// Unlike its neighbours this does not stop at a NUL; the whole string is converted.
std::string ConvertText(const std::string& text, const std::string& from, const std::string& to) {
    return Iconv(text, from, to, "?");
}

std::wstring Utf8ToWide(const std::string& text) {
    return BytesToWide(Iconv(UntilNul(text), "UTF-8", "WCHAR_T", WideReplacement(L'\xFFFD')));
}

std::string WideToUtf8(const std::wstring& text) {
    return Iconv(WideToBytes(text), "WCHAR_T", "UTF-8", "?", sizeof(wchar_t));
}

}  // namespace platform
}  // namespace drav
