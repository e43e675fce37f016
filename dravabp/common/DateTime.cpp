// DateTime over the C runtime's local-time rules, DigitChar and the ANSI
// text conversions.
#include "dravabp/common/DateTime.h"

#include <cstring>

#include "dravabp/platform/Clock.h"
#include "dravabp/platform/CodePage.h"
#include "dravabp/platform/LocalTime.h"

namespace drav {

namespace {

// Latest count the local-time conversion is asked for: the end of the year 3000.
constexpr int64_t kMaxSeconds = 32535215999LL;

}  // namespace

DateTime::DateTime() { SetSeconds(drav::platform::CurrentClock().WallSeconds()); }

DateTime::DateTime(int64_t seconds) { SetSeconds(seconds); }

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    int64_t seconds = drav::platform::FromLocalTime(tm);
    SetSeconds(seconds < 0 ? 0 : seconds);
}

DateTime DateTime::Now() { return DateTime(); }

// Stores a count and derives its local time; counts the runtime cannot
// convert become 0, like dates before 1970.
void DateTime::SetSeconds(int64_t seconds) {
    if (seconds < 0 || seconds > kMaxSeconds) seconds = 0;
    m_seconds = seconds;
    std::memset(&m_local, 0, sizeof m_local);
    if (!drav::platform::ToLocalTime(m_seconds, m_local)) {
        m_seconds = 0;
        drav::platform::ToLocalTime(0, m_local);
    }
}

bool DateTime::Equals(const DateTime& other) const { return m_seconds == other.m_seconds; }

int DateTime::CompareTo(const DateTime& other) const {
    if (m_seconds == other.m_seconds) return 0;
    return m_seconds > other.m_seconds ? 1 : -1;
}

std::string DateTime::ToString() const { return ToString("%Y-%m-%d %H:%M:%S"); }

// Formats into a zeroed 256-byte buffer; a text that does not fit gives "".
std::string DateTime::ToString(const char* format) const {
    char buffer[256] = {0};
    if (!format) return std::string();
    std::tm local = m_local;
    if (std::strftime(buffer, sizeof buffer, format, &local) == 0) return std::string();
    return std::string(buffer);
}

unsigned char DigitChar(unsigned char b) {
    int c = static_cast<signed char>(b);
    if (c >= 0 && c <= 9) return static_cast<unsigned char>(c + 48);
    if (c >= 10 && c <= 15) return static_cast<unsigned char>(c + 55);
    if (c >= 16) return static_cast<unsigned char>(c);
    return static_cast<unsigned char>((c + 48) & 0xFF);
}

std::string WideToNarrow(const std::wstring& text) { return drav::platform::WideToAnsi(text); }

std::wstring NarrowToWide(const std::string& text) { return drav::platform::AnsiToWide(text); }

}  // namespace drav
