// A calendar date and time with a valid/invalid status, as the patient
// record keeps its recording start. Valid dates lie in the years 100 to
// 9999; setting a date that does not exist leaves the value invalid, and an
// invalid value answers -1 for each of its parts.
#ifndef PEXOLIN_BASE_OLEDATE_H
#define PEXOLIN_BASE_OLEDATE_H

namespace pexolin {

class OleDate {
public:
    // 1900-01-01 12:00:00, valid.
    OleDate() = default;
    OleDate(int year, int month, int day, int hour, int minute, int second) {
        SetDateTime(year, month, day, hour, minute, second);
    }

    // Sets the date; the result (and the new status) is whether it is valid.
    bool SetDateTime(int year, int month, int day, int hour, int minute, int second);
    // Marks the value invalid.
    void SetInvalid() { m_valid = false; }
    bool IsValid() const { return m_valid; }

    int GetYear() const { return m_valid ? m_year : -1; }
    int GetMonth() const { return m_valid ? m_month : -1; }
    int GetDay() const { return m_valid ? m_day : -1; }
    int GetHour() const { return m_valid ? m_hour : -1; }
    int GetMinute() const { return m_valid ? m_minute : -1; }
    int GetSecond() const { return m_valid ? m_second : -1; }

    // Whether the fields make a valid date.
    static bool IsValidDate(int year, int month, int day, int hour, int minute, int second);
    static int DaysInMonth(int year, int month);

    bool operator==(const OleDate& other) const;
    bool operator!=(const OleDate& other) const { return !(*this == other); }

private:
    int m_year = 1900;
    int m_month = 1;
    int m_day = 1;
    int m_hour = 12;
    int m_minute = 0;
    int m_second = 0;
    bool m_valid = true;
};

}  // namespace pexolin

#endif
