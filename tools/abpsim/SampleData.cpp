// A day of plausible measurements: day and night pressures, page headers and
// deflation pages with their check words.
#include "abpsim/SampleData.h"

#include <cmath>
#include <cstring>

using namespace drav;

namespace abpsim {

namespace {

// Small deterministic generator (numbers from a seed, same on every host).
class Lcg {
public:
    // A seed of 0 is replaced by 1, so both give the same sequence.
    explicit Lcg(uint32_t seed) : m_state(seed ? seed : 1) {}
    uint32_t Next() {
        // Relies on unsigned arithmetic wrapping at 32 bits. The low 8 bits are dropped below
        // because they repeat after short periods in such a generator.
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    // Roughly normal, mean 0, deviation about 1.
    double Normal() {
        // Twelve uniform values have a sum with mean 6 and variance 1. Each call uses twelve
        // draws, so adding or removing a call changes all numbers after it.
        double sum = 0;
        for (int i = 0; i < 12; ++i) sum += (Next() & 0xFFFF) / 65536.0;
        return sum - 6.0;
    }

private:
    uint32_t m_state;
};

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, as it indexes the table directly.
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

struct Clock6 {
    int year, month, day, minuteOfDay;
    // Carries forward only, so minutes must not be negative. 23:50 plus 30 gives 1460, which
    // becomes minute 20 of the next day.
    void AddMinutes(int minutes) {
        minuteOfDay += minutes;
        while (minuteOfDay >= 1440) {
            minuteOfDay -= 1440;
            if (++day > DaysInMonth(year, month)) {
                day = 1;
                if (++month > 12) {
                    month = 1;
                    ++year;
                }
            }
        }
    }
    void Put(uint8_t* out, int second) const {
        out[0] = static_cast<uint8_t>(year % 100);
        out[1] = static_cast<uint8_t>(month);
        out[2] = static_cast<uint8_t>(day);
        out[3] = static_cast<uint8_t>(minuteOfDay / 60);
        out[4] = static_cast<uint8_t>(minuteOfDay % 60);
        out[5] = static_cast<uint8_t>(second);
    }
};

void PutText(uint8_t* field, int width, const char* text) {
    std::memset(field, 0, width);
    size_t n = std::strlen(text);
    // Shorter text stays padded with zeros; text as long as the field or longer fills it without a
    // terminator.
    std::memcpy(field, text, n < static_cast<size_t>(width) ? n : width);
}

const float kSlope = 1.02685f;
const float kOffset = -186.98f;

// Raw pressure sample for a cuff pressure in mmHg.
int RawPressure(double mmHg) {
    // Inverts mmHg * 10 = raw * kSlope + kOffset: 120 mmHg gives 1386.98 / 1.02685, cut to 1350.
    // The clamp keeps the value within 12 bits.
    int raw = static_cast<int>((mmHg * 10.0 - kOffset) / kSlope);
    return raw < 0 ? 0 : raw > 4095 ? 4095 : raw;
}

// Pages of one deflation from above the systolic pressure down to 40 mmHg,
// with the oscillation peaking at the mean pressure.
std::vector<Page> DeflationPages(Lcg& rng, int sbp, int mbp, uint16_t build, int& samples) {
    const bool packed = build > 1030;
    // Samples take 3 bytes when packed and 4 otherwise, so either count fills 252 bytes and leaves
    // the last two for the check word.
    const int perPage = packed ? 84 : 63;
    const double top = sbp + 30.0;
    const double bottom = 40.0;
    // Takes 2.5 samples per mmHg: a systolic pressure of 120 starts at 150 and gives 275 samples,
    // which need 4 packed pages or 5 unpacked ones.
    samples = static_cast<int>((top - bottom) * 2.5);
    int pageCount = (samples + perPage - 1) / perPage;
    std::vector<Page> pages(pageCount);
    for (int k = 0; k < samples; ++k) {
        double p = top - (top - bottom) * k / samples;
        // The amplitude is 180 at the mean pressure and about 66 at 25 mmHg to either side.
        double envelope = 180.0 * std::exp(-std::pow((p - mbp) / 25.0, 2));
        int osc = 2048 + static_cast<int>(envelope * std::sin(k * 0.8) + rng.Normal() * 3.0);
        osc = osc < 0 ? 0 : osc > 4095 ? 4095 : osc;
        int raw = RawPressure(p);
        Page& page = pages[k / perPage];
        int at = k % perPage;
        if (packed) {
            page[at * 3] = static_cast<uint8_t>(raw & 0xFF);
            // The middle byte holds the top four bits of both values: raw 0x546 and osc 0x800 are
            // stored as 46 85 00. This is why both are limited to 12 bits.
            page[at * 3 + 1] = static_cast<uint8_t>(((raw >> 8) & 0x0F) | ((osc >> 8) << 4));
            page[at * 3 + 2] = static_cast<uint8_t>(osc & 0xFF);
        } else {
            PutU16(page.data() + at * 4, static_cast<uint16_t>(raw));
            PutU16(page.data() + at * 4 + 2, static_cast<uint16_t>(osc));
        }
    }
    // Comes last, because the check word covers all samples of the page.
    for (Page& page : pages) PutU16(page.data() + 254, PageCheckWord(page));
    return pages;
}

}  // namespace

uint16_t PageCheckWord(const Page& page) {
    uint16_t sum = 0, odd = 0;
    // Covers the 127 words before the check word itself. Words 3 and 4 with zeros elsewhere give
    // sum 7 and odd 3, hence 7 ^ 3 = 4.
    for (int i = 0; i < 127; ++i) {
        uint16_t w = GetU16(page.data() + 2 * i);
        sum = static_cast<uint16_t>(sum + w);
        if (w & 1) odd = static_cast<uint16_t>(odd + w);
    }
    return static_cast<uint16_t>(sum ^ odd);
}

void FillSystemInfo(Recorder& r, const SampleOptions& o) {
    SystemInfoBlock& b = r.systemInfo;
    b.Clear();
    PutText(b.bytes + SystemInfoBlock::SerialNumber, SystemInfoBlock::SerialNumberLen, "A2403010017");
    std::memcpy(b.bytes + SystemInfoBlock::FirmwareText, "V2.00.15", SystemInfoBlock::FirmwareTextLen);
    const uint8_t identity[6] = {0x24, 0x03, 0x01, 0x17, 0x03, (1 << 5) | 0x02};
    std::memcpy(b.bytes + SystemInfoBlock::Identity, identity, sizeof identity);
    PutText(b.bytes + SystemInfoBlock::PatientName, SystemInfoBlock::PatientTextLen, "Li Wei");
    PutText(b.bytes + SystemInfoBlock::PatientID, SystemInfoBlock::PatientTextLen, "P0001234");
    Clock6 start{o.startYear, o.startMonth, o.startDay, o.startHour * 60 + o.startMinute};
    start.Put(b.bytes + SystemInfoBlock::InitTime, 0);
    b.bytes[SystemInfoBlock::RecordSetting1] = 24;
    b.SetU16(SystemInfoBlock::RecordSetting2, 296);
    b.SetU16(SystemInfoBlock::RecordBase, 0);
    b.bytes[SystemInfoBlock::SampleMode] = 0;
    b.bytes[SystemInfoBlock::SampleInterval] = 15;
    // 420 and 1320 are 07:00 and 22:00 in minutes, the same limits AddSampleRecords uses to tell
    // day from night.
    b.SetU16(SystemInfoBlock::DayStart, 420);
    b.SetU16(SystemInfoBlock::DayEnd, 1320);
    b.bytes[SystemInfoBlock::PatientSex] = 1;
    b.bytes[SystemInfoBlock::PatientAge] = 56;
    // The build also selects the page layout in AddSampleRecords, so both functions need the same
    // options.
    b.SetU16(SystemInfoBlock::FirmwareBuild, o.firmwareBuild);
    // The constants RawPressure inverts, stored so that a reader can turn raw samples back into
    // pressures.
    b.SetF32(SystemInfoBlock::Slope, kSlope);
    b.SetF32(SystemInfoBlock::Offset, kOffset);
    b.SetU16(SystemInfoBlock::RecordCount, static_cast<uint16_t>(r.records.size()));
}

void FillOemInfo(Recorder& r, const char* text) {
    r.oemInfo.Clear();
    size_t n = std::strlen(text);
    if (n > OemInfoBlock::TextMax) n = OemInfoBlock::TextMax;
    // Holds the length after truncation to TextMax, so it matches the bytes copied.
    r.oemInfo.bytes[OemInfoBlock::TextLength] = static_cast<uint8_t>(n);
    std::memcpy(r.oemInfo.bytes + OemInfoBlock::Text, text, n);
}

// Appends to the records already present. The random draws happen in a fixed order, so equal
// options give equal measurements.
void AddSampleRecords(Recorder& r, const SampleOptions& o) {
    Lcg rng(o.seed);
    Clock6 when{o.startYear, o.startMonth, o.startDay, o.startHour * 60 + o.startMinute};
    for (int i = 0; i < o.count; ++i) {
        bool day = when.minuteOfDay >= 7 * 60 && when.minuteOfDay < 22 * 60;
        StoredRecord rec;
        uint8_t* res = rec.result.bytes;
        int second = static_cast<int>(rng.Next() % 60);
        when.Put(res + ResultBlock::Time, second);
        int sbp = static_cast<int>((day ? 134.0 : 114.0) + rng.Normal() * 9.0);
        int dbp = static_cast<int>(sbp * 0.63 + rng.Normal() * 4.0);
        // Diastolic plus a third of the difference: 134 over 84 gives 84 + 16 = 100.
        int mbp = dbp + (sbp - dbp) / 3;
        int pr = static_cast<int>((day ? 76.0 : 62.0) + rng.Normal() * 5.0);
        uint8_t code = 0;
        // Hits the 17th, 34th and so on. The values are zeroed after their random draws.
        if (i % 17 == 16) {  // now and then a failed measurement
            code = 3;
            sbp = dbp = mbp = pr = 0;
        }
        PutI16(res + ResultBlock::SBP, static_cast<int16_t>(sbp));
        PutI16(res + ResultBlock::DBP, static_cast<int16_t>(dbp));
        PutI16(res + ResultBlock::MBP, static_cast<int16_t>(mbp));
        PutI16(res + ResultBlock::PR, static_cast<int16_t>(pr));
        res[ResultBlock::Voltage] = static_cast<uint8_t>(44 - i / 16);
        res[ResultBlock::Quality] = static_cast<uint8_t>(rng.Next() % 4);
        res[ResultBlock::Code] = code;
        res[ResultBlock::Extra] = day ? 1 : 0;

        int samples = 0;
        // A failed measurement still gets pages, shaped by 120 and 90 in place of its zeros.
        rec.pages = DeflationPages(rng, sbp ? sbp : 120, mbp ? mbp : 90, o.firmwareBuild, samples);
        PageInfo& info = rec.pageInfo;
        // The number this record will have once AddRecord has appended it below.
        info.SetU16(PageInfo::RecordNumber, static_cast<uint16_t>(r.records.size() + 1));
        std::memcpy(info.bytes + PageInfo::Time, res + ResultBlock::Time, 6);
        info.bytes[PageInfo::PageCount] = static_cast<uint8_t>(rec.pages.size());
        info.SetU16(PageInfo::SampleCount, static_cast<uint16_t>(samples));
        info.bytes[PageInfo::ResultCode] = code;
        // Eight bytes are four 16-bit values, so this counts on SBP, DBP, MBP and PR lying side by
        // side in both blocks.
        std::memcpy(info.bytes + PageInfo::SBP, res + ResultBlock::SBP, 8);
        info.SetU16(PageInfo::SkipCount, 2);
        r.AddRecord(std::move(rec));
        when.AddMinutes(day ? o.dayIntervalMin : o.nightIntervalMin);
    }
}

}  // namespace abpsim
