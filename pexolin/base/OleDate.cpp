// Validity rules and comparison of the record's date type.
#include "pexolin/base/OleDate.h"

namespace pexolin {

// Checks calendar dates and times part by part, stores them and compares them. SetDateTime keeps
// the six parts only once IsValidDate accepts them, and IsValidDate takes the month's last day
// from DaysInMonth, so 29 February passes in 2000 but not in 1900.
int OleDate::DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return kDays[month - 1];
}

bool OleDate::IsValidDate(int year, int month, int day, int hour, int minute, int second) {
    return year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
           minute <= 59 && second >= 0 && second <= 59;
}

bool OleDate::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    m_valid = IsValidDate(year, month, day, hour, minute, second);
    // A rejected date changes only the status; the parts of the earlier date stay stored behind
    // the getters' -1.
    if (m_valid) {
        m_year = year;
        m_month = month;
        m_day = day;
        m_hour = hour;
        m_minute = minute;
        m_second = second;
    }
    return m_valid;
}

bool OleDate::operator==(const OleDate& other) const {
    if (m_valid != other.m_valid) return false;
    // Two invalid values are equal whatever parts they still hold.
    if (!m_valid) return true;
    return m_year == other.m_year && m_month == other.m_month && m_day == other.m_day &&
           m_hour == other.m_hour && m_minute == other.m_minute && m_second == other.m_second;
}

}  // namespace pexolin
