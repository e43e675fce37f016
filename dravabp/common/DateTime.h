// Object, DateTime, DigitChar and the ANSI text conversions.
#ifndef DRAVABP_COMMON_DATETIME_H
#define DRAVABP_COMMON_DATETIME_H

#include <cstdint>
#include <ctime>
#include <string>

namespace drav {

class DateTime;

// Abstract base of the library's value classes.
class Object {
public:
    virtual ~Object() = default;
    virtual bool Equals(const DateTime& other) const = 0;
    virtual int CompareTo(const DateTime& other) const = 0;
    virtual std::string ToString() const = 0;
};

// An instant: seconds since 1970-01-01 00:00:00 UTC and its local time.
class DateTime : public Object {
public:
    DateTime();                                   // the current time
    explicit DateTime(int64_t seconds);
    DateTime(int year, int month, int day, int hour, int minute, int second);
    DateTime(const DateTime&) = default;
    DateTime& operator=(const DateTime&) = default;

    static DateTime Now();

    int64_t GetTime() const { return m_seconds; }
    int Year() const { return m_local.tm_year + 1900; }
    int Month() const { return m_local.tm_mon + 1; }
    int Day() const { return m_local.tm_mday; }
    int Hour() const { return m_local.tm_hour; }
    int Minute() const { return m_local.tm_min; }
    int Second() const { return m_local.tm_sec; }
    const std::tm& LocalTime() const { return m_local; }

    bool Equals(const DateTime& other) const override;
    int CompareTo(const DateTime& other) const override;
    std::string ToString() const override;             // "%Y-%m-%d %H:%M:%S"
    std::string ToString(const char* format) const;    // any strftime format

private:
    void SetSeconds(int64_t seconds);

    int64_t m_seconds;
    std::tm m_local;
};

// Display character of one identity byte of the recorder.
unsigned char DigitChar(unsigned char b);

// Narrow text in the ANSI code page <-> wide text; both stop at the first NUL.
std::string WideToNarrow(const std::wstring& text);
std::wstring NarrowToWide(const std::string& text);

}  // namespace drav

#endif
