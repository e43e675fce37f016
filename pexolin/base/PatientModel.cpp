// Conversions between the patient record and the recorder's patient block,
// the older block layout, the gender names and the date helpers.
#include "pexolin/base/PatientModel.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "pexolin/base/StringTable.h"

namespace pexolin {

namespace {

// The number a text begins with, after leading blanks and an optional sign;
// 0 without leading digits; saturated at the 32-bit limits.
template <typename Char>
int32_t LeadingNumber(const Char* text, size_t length) {
    size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping at 2147483648 after each digit keeps the next multiplication inside 64 bits
        // however long the run of digits is. One above INT_MAX is allowed so that "-2147483648"
        // comes out exact; without the sign it drops to 2147483647 below.
        if (value > static_cast<int64_t>(INT_MAX) + 1) value = static_cast<int64_t>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int32_t>(value);
}

// Keeps the low 16 bits and reads them as signed, so a value outside that range wraps: 40000
// becomes -25536.
int16_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

// The extra-text slot n (1 to 8) of a block.
char* ExtraSlot(PatientBlock& block, int n) { return block.extra[n - 1]; }

// Copies a text field up to its zero, bounded by the source width and by
// destWidth - 1 (cut on a character boundary), and terminates it.
void MoveText(const char* from, size_t fromWidth, char* to, size_t destWidth) {
    const void* zero = std::memchr(from, 0, fromWidth);
    size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - from) : fromWidth;
    length = Utf8BoundaryCut(from, length, destWidth - 1);
    // Clearing the whole destination first supplies both the terminator and the zero padding after
    // it. The two fields must not overlap.
    std::memset(to, 0, destWidth);
    std::memcpy(to, from, length);
}

// Reads a text field after zeroing its last byte.
WideText ReadField(char* field, size_t width) {
    // Writes into the caller's block, which is why BlockToPatientInfo takes it non-const. A
    // 20-byte field filled to the end gives at most 19 bytes of text.
    field[width - 1] = '\0';
    return Utf8FieldToText(field, width);
}

// A decimal piece of a time text: like an atoi of its characters, stopping
// at the text's end.
int TimePiece(const char* text, size_t at, size_t count) {
    const size_t length = std::strlen(text);
    if (at >= length) return 0;
    // A piece cut short by the end of the text is read from what is left: in "2024051" the day
    // piece at 6 has one character and gives 1.
    if (at + count > length) count = length - at;
    return LeadingNumber(text + at, count);
}

WideText TableText(int id) { return Utf8ToCString(StringTableText(id)); }

}  // namespace

WideText& PatientInfo::ExtraText(int n) {
    WideText* texts[] = {&ExtraText1, &ExtraText2, &ExtraText3, &ExtraText4,
                         &ExtraText5, &ExtraText6, &ExtraText7};
    // A number outside 1 to 7 selects the first text instead of indexing past the array.
    return *texts[(n >= 1 && n <= 7 ? n : 1) - 1];
}

const WideText& PatientInfo::ExtraText(int n) const {
    // The non-const overload only picks a reference and writes nothing, so both forms can share
    // its lookup.
    return const_cast<PatientInfo*>(this)->ExtraText(n);
}

WideText& PatientInfo::OptionString(int n) {
    WideText* texts[] = {&OptionString1, &OptionString2, &OptionString3, &OptionString4,
                         &OptionString5, &OptionString6, &OptionString7};
    return *texts[(n >= 1 && n <= 7 ? n : 1) - 1];
}

const WideText& PatientInfo::OptionString(int n) const {
    return const_cast<PatientInfo*>(this)->OptionString(n);
}

void PatientInfo::SetRecordLenFromSamples(int samples, int sampleRate) {
    int hours = 0, minutes = 0, seconds = 0;
    // A rate of zero or less yields "00:00:00"; 921600 samples at 256 per second yield "01:00:00".
    SamplesToHms(samples, sampleRate, hours, minutes, seconds);
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, seconds);
    record_len = WideText(text, text + std::strlen(text));
}

void SetTextField(char* field, const WideText& text, int width) {
    // Must come before the casts to size_t, where a negative width would turn into a huge length.
    if (width <= 0) return;
    std::memset(field, 0, static_cast<size_t>(width));
    if (text.empty()) return;
    const std::string utf8 = ToUtf8(text);
    // For a width of 20, seven three-byte characters (21 bytes) exceed the limit of 19. The cut
    // moves back to 18, so six whole characters and two zero bytes are stored.
    const size_t length = Utf8BoundaryCut(utf8.data(), utf8.size(), static_cast<size_t>(width) - 1);
    std::memcpy(field, utf8.data(), length);
}

void PatientInfoToBlock(const PatientInfo& info, PatientBlock& block) {
    block.genderIndex = static_cast<uint8_t>(GenderToIndex(info.Gender));
    // Only the leading digits count, so "45 years" stores 45. A text without them stores 0, which
    // BlockToPatientInfo takes as no age.
    block.SetAge(Low16(LeadingNumber(info.Age.data(), info.Age.size())));
    block.SetNumber1(Low16(info.Number1));
    // The division drops the last digit: 1234 is stored as 123 and read back as 1230.
    block.SetNumber2Tenths(Low16(info.Number2 / 10));
    SetTextField(block.id, info.ID, sizeof block.id);
    SetTextField(block.option1, info.OptionString1, sizeof block.option1);
    SetTextField(block.option2, info.OptionString2, sizeof block.option2);
    SetTextField(block.option3, info.OptionString3, sizeof block.option3);
    SetTextField(block.option4, info.OptionString4, sizeof block.option4);
    SetTextField(block.name, info.Name, sizeof block.name);
    SetTextField(block.note, info.Note, sizeof block.note);
    // Clears all eight slots, since the loop below fills only the first seven.
    std::memset(block.extra, 0, sizeof block.extra);
    for (int n = 1; n <= 7; ++n) {
        SetTextField(ExtraSlot(block, n), info.ExtraText(n), kPatientShortTextWidth);
    }
    const OleDate& t = info.record_time;
    char text[64];
    // The "_V" in the suffix is what IsCurrentPatientBlock looks for, so it has to stay. Fourteen
    // digits and five suffix characters make 19, which with the terminator exactly fills the
    // 20-byte field.
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d_V001", t.GetYear(), t.GetMonth(),
                  t.GetDay(), t.GetHour(), t.GetMinute(), t.GetSecond());
    std::memset(block.recordTime, 0, sizeof block.recordTime);
    std::memcpy(block.recordTime, text,
                std::min(std::strlen(text), sizeof block.recordTime - 1));
}

void BlockToPatientInfo(PatientBlock& block, PatientInfo& info) {
    // Read as signed, so a byte of 128 or more becomes a negative index and gets the third gender
    // name.
    info.Gender = IndexToGender(static_cast<int8_t>(block.genderIndex));
    // Only positive numbers are taken over. For zero or less, Age, Number1 and Number2 keep what
    // the record held before, so a reused record can carry values from its previous block.
    if (block.Age() > 0) {
        const std::string age = std::to_string(block.Age());
        info.Age = WideText(age.begin(), age.end());
    }
    if (block.Number1() > 0) info.Number1 = block.Number1();
    if (block.Number2Tenths() > 0) info.Number2 = block.Number2Tenths() * 10;
    info.ID = ReadField(block.id, sizeof block.id);
    info.OptionString1 = ReadField(block.option1, sizeof block.option1);
    info.OptionString2 = ReadField(block.option2, sizeof block.option2);
    info.OptionString3 = ReadField(block.option3, sizeof block.option3);
    info.OptionString4 = ReadField(block.option4, sizeof block.option4);
    info.Name = ReadField(block.name, sizeof block.name);
    info.Note = ReadField(block.note, sizeof block.note);
    for (int n = 1; n <= 7; ++n) {
        info.ExtraText(n) = ReadField(ExtraSlot(block, n), kPatientShortTextWidth);
    }
}

bool IsCurrentPatientBlock(const PatientBlock& block) {
    const char* text = block.recordTime;
    // The search is bounded by the end of the block, not by the field's 20 bytes; a time text
    // without a zero is followed into the fields behind it.
    const size_t room = sizeof(PatientBlock) - offsetof(PatientBlock, recordTime);
    const void* zero = std::memchr(text, 0, room);
    const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : room;
    // Written as i + 1 < length because length - 1 would wrap around for an empty text.
    for (size_t i = 0; i + 1 < length; ++i) {
        if (text[i] == '_' && text[i + 1] == 'V') return true;
    }
    return false;
}

void UpgradePatientBlock(const PatientBlock& older, PatientBlock& current) {
    OlderPatientBlock from;
    // Both sides are worked on as local copies and current is assigned last; this is what lets the
    // caller pass one block for both.
    std::memcpy(&from, &older, sizeof from);
    PatientBlock to;
    std::memset(&to, 0, sizeof to);
    // The first eight bytes, from the pace setting to the tenths, mean the same in both layouts
    // and are copied raw.
    std::memcpy(&to, from.numbers, sizeof from.numbers);
    // Each text is moved by name because the offsets differ: id and option3 grow from 20 to 40
    // bytes, pushing name from 128 to 168. The 40 unused older bytes absorb the growth, so note
    // stays at 392.
    MoveText(from.id, sizeof from.id, to.id, sizeof to.id);
    MoveText(from.option1, sizeof from.option1, to.option1, sizeof to.option1);
    MoveText(from.option2, sizeof from.option2, to.option2, sizeof to.option2);
    MoveText(from.option4, sizeof from.option4, to.option4, sizeof to.option4);
    MoveText(from.option3, sizeof from.option3, to.option3, sizeof to.option3);
    // The time text is carried over as it is, with no "_V001" added, so the presence of "_V" in
    // the result depends on the source text alone.
    MoveText(from.recordTime, sizeof from.recordTime, to.recordTime, sizeof to.recordTime);
    MoveText(from.name, sizeof from.name, to.name, sizeof to.name);
    for (size_t n = 0; n < kPatientExtraSlots; ++n) {
        MoveText(from.extra[n], sizeof from.extra[n], to.extra[n], sizeof to.extra[n]);
    }
    MoveText(from.note, sizeof from.note, to.note, sizeof to.note);
    current = to;
}

int GenderToIndex(const WideText& text) {
    // "Female" does not match here because its "male" is in lower case, so it reaches the second
    // test.
    if (text.find(TableText(kStrMale)) != WideText::npos) return 0;
    if (text.find(TableText(kStrFemale)) != WideText::npos) return 1;
    return 2;
}

WideText IndexToGender(int index) {
    if (index == 0) return TableText(kStrMale);
    if (index == 1) return TableText(kStrFemale);
    return TableText(kStrOther);
}

bool ParseRecordTimeText(const char* text, OleDate& date) {
    // A null text acts as an empty one: every piece is 0, which is no valid year or month, so date
    // becomes invalid.
    if (!text) text = "";
    const int year = TimePiece(text, 0, 4);
    const int month = TimePiece(text, 4, 2);
    const int day = TimePiece(text, 6, 2);
    const int hour = TimePiece(text, 8, 2);
    const int minute = TimePiece(text, 10, 2);
    const int second = TimePiece(text, 12, 2);
    // Characters from position 14 on are not read, so a "_V001" suffix does no harm to the result.
    return date.SetDateTime(year, month, day, hour, minute, second);
}

bool DateBytesToTime(const uint8_t* bytes, OleDate& date) {
    bool noStamp = true;
    for (int i = 0; i < 5; ++i) noStamp = noStamp && bytes[i] == 0xFF;
    if (noStamp) return false;
    // The bytes are plain binary numbers: 24, 5, 1, 8, 30, 0 give 2024-05-01 08:30:00. Unlike the
    // missing stamp above, a nonexistent date also marks date invalid.
    return date.SetDateTime(2000 + bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]);
}

void SamplesToHms(int samples, double rate, int& hours, int& minutes, int& seconds) {
    int whole = 0;
    if (rate > 0) {
        const double s = static_cast<double>(samples) / rate;
        // Limits the quotient before the cast, as converting a double outside the int range is
        // undefined. The cast drops fractions: 1000 samples at 256 per second count as 3 seconds.
        whole = s >= INT_MAX ? INT_MAX : s <= INT_MIN ? INT_MIN : static_cast<int>(s);
    }
    // Hours are not wrapped at 24, so long recordings keep their full length; 90000 seconds give
    // 25, 0, 0.
    hours = whole / 3600;
    minutes = (whole % 3600) / 60;
    seconds = whole % 60;
}

}  // namespace pexolin
