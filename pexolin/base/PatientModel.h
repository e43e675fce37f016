// The patient data of a Holter recording in its two forms: PatientInfo, the
// in-memory record of UTF-16 texts that the dialogs edit and the XML files
// store, and PatientBlock, the recorder's 492-byte block of fixed UTF-8
// fields (also stored, encrypted, in the data file). Also the conversion of
// a block in the older field layout, the gender mapping and the small date
// and duration helpers.
#ifndef PEXOLIN_BASE_PATIENTMODEL_H
#define PEXOLIN_BASE_PATIENTMODEL_H

#include <cstddef>
#include <cstdint>

#include "pexolin/base/Bytes.h"
#include "pexolin/base/OleDate.h"
#include "pexolin/base/TextHelpers.h"

namespace pexolin {

struct PatientInfo {
    WideText Name;
    WideText Gender;  // one of the gender names (strings 2001 to 2003)
    WideText ID;
    WideText Age;     // decimal digits
    WideText Note;
    OleDate record_time;  // 1900-01-01 12:00:00, valid
    WideText record_len;  // "hh:mm:ss"
    WideText ExtraText1, ExtraText2, ExtraText3, ExtraText4, ExtraText5, ExtraText6, ExtraText7;
    WideText OptionString1, OptionString2, OptionString3, OptionString4, OptionString5,
        OptionString6, OptionString7;
    int32_t Number1 = 0;
    int32_t Number2 = 0;  // the block holds Number2 / 10

    WideText GetName() const { return Name; }
    void SetName(const WideText& v) { Name = v; }
    WideText GetGender() const { return Gender; }
    void SetGender(const WideText& v) { Gender = v; }
    WideText GetID() const { return ID; }
    void SetID(const WideText& v) { ID = v; }
    WideText GetAge() const { return Age; }
    void SetAge(const WideText& v) { Age = v; }
    WideText GetNote() const { return Note; }
    void SetNote(const WideText& v) { Note = v; }
    WideText GetOptionString1() const { return OptionString1; }
    WideText GetOptionString2() const { return OptionString2; }
    WideText GetOptionString3() const { return OptionString3; }
    WideText GetOptionString4() const { return OptionString4; }
    void SetRecordLen(const WideText& v) { record_len = v; }
    // record_len = "%02d:%02d:%02d" of SamplesToHms(samples, sampleRate).
    void SetRecordLenFromSamples(int samples, int sampleRate);

    // The seven extra texts and seven option texts by number (1 to 7).
    WideText& ExtraText(int n);
    const WideText& ExtraText(int n) const;
    WideText& OptionString(int n);
    const WideText& OptionString(int n) const;
};

// Widths of the text fields of the current layout.
constexpr size_t kPatientIdWidth = 40;
constexpr size_t kPatientShortTextWidth = 20;
constexpr size_t kPatientOption3Width = 40;
constexpr size_t kPatientRecordTimeWidth = 20;
constexpr size_t kPatientNameWidth = 64;
constexpr size_t kPatientExtraSlots = 8;
constexpr size_t kPatientNoteWidth = 100;

// The recorder's patient and settings block, current layout. Numbers are
// 16-bit little-endian; texts are UTF-8, zero-terminated within their field
// and zero after the terminator.
#pragma pack(push, 1)
struct PatientBlock {
    uint8_t detectPace;      //   0: m_nDetectPace, 0 off, 1 low, 2 high
    uint8_t genderIndex;     //   1: 0 male, 1 female, 2 other
    uint8_t age[2];          //   2
    uint8_t number1[2];      //   4
    uint8_t number2Tenths[2];//   6
    char id[kPatientIdWidth];                       //   8
    char option1[kPatientShortTextWidth];           //  48
    char option2[kPatientShortTextWidth];           //  68
    char option4[kPatientShortTextWidth];           //  88
    char option3[kPatientOption3Width];             // 108
    char recordTime[kPatientRecordTimeWidth];       // 148: "YYYYMMDDhhmmss_V001"
    char name[kPatientNameWidth];                   // 168
    char extra[kPatientExtraSlots][kPatientShortTextWidth];  // 232: slot 8 always zero
    char note[kPatientNoteWidth];                   // 392

    int16_t Age() const { return Get16(age); }
    void SetAge(int16_t v) { Set16(age, v); }
    int16_t Number1() const { return Get16(number1); }
    void SetNumber1(int16_t v) { Set16(number1, v); }
    int16_t Number2Tenths() const { return Get16(number2Tenths); }
    void SetNumber2Tenths(int16_t v) { Set16(number2Tenths, v); }
    int8_t DetectPace() const { return static_cast<int8_t>(detectPace); }

    static int16_t Get16(const uint8_t* p) { return static_cast<int16_t>(GetLe16(p)); }
    static void Set16(uint8_t* p, int16_t v) { PutLe16(p, static_cast<uint16_t>(v)); }
};

// The same 492 bytes in the older layout (no "_V" in the time text).
struct OlderPatientBlock {
    uint8_t numbers[8];    //   0: as in the current layout
    char id[20];           //   8
    char option1[20];      //  28
    char option2[20];      //  48
    char option4[20];      //  68
    char option3[20];      //  88
    char recordTime[20];   // 108: "YYYYMMDDhhmmss"
    char name[64];         // 128
    char extra[8][20];     // 192
    uint8_t unused[40];    // 352
    char note[100];        // 392
};
#pragma pack(pop)

static_assert(sizeof(PatientBlock) == 492, "PatientBlock is 492 bytes");
static_assert(offsetof(PatientBlock, id) == 8, "PatientBlock id");
static_assert(offsetof(PatientBlock, option1) == 48, "PatientBlock option1");
static_assert(offsetof(PatientBlock, option2) == 68, "PatientBlock option2");
static_assert(offsetof(PatientBlock, option4) == 88, "PatientBlock option4");
static_assert(offsetof(PatientBlock, option3) == 108, "PatientBlock option3");
static_assert(offsetof(PatientBlock, recordTime) == 148, "PatientBlock recordTime");
static_assert(offsetof(PatientBlock, name) == 168, "PatientBlock name");
static_assert(offsetof(PatientBlock, extra) == 232, "PatientBlock extra");
static_assert(offsetof(PatientBlock, note) == 392, "PatientBlock note");
static_assert(sizeof(OlderPatientBlock) == 492, "OlderPatientBlock is 492 bytes");
static_assert(offsetof(OlderPatientBlock, recordTime) == 108, "OlderPatientBlock recordTime");
static_assert(offsetof(OlderPatientBlock, name) == 128, "OlderPatientBlock name");
static_assert(offsetof(OlderPatientBlock, extra) == 192, "OlderPatientBlock extra");
static_assert(offsetof(OlderPatientBlock, note) == 392, "OlderPatientBlock note");

// Fills every byte of the block except byte 0 (the caller's pace setting).
void PatientInfoToBlock(const PatientInfo& info, PatientBlock& block);
// Fills the record from the block; zeroes the last byte of every text field
// of the block first. record_time, record_len and OptionString5 to 7 keep
// their values.
void BlockToPatientInfo(PatientBlock& block, PatientInfo& info);
// Whether the block's time text (offset 148) contains "_V".
bool IsCurrentPatientBlock(const PatientBlock& block);
// Converts a block of the older layout. older and current may be the same
// block.
void UpgradePatientBlock(const PatientBlock& older, PatientBlock& current);
// Writes one zero-padded UTF-8 text field of width bytes; a text too long
// for it is cut on a character boundary to at most width - 1 bytes.
void SetTextField(char* field, const WideText& text, int width);

// 0 when the text contains the name of string 2001 ("Male"), else 1 when
// it contains that of string 2002 ("Female"), else 2; case-sensitive.
int GenderToIndex(const WideText& text);
// The text of string 2001, 2002 or (any other index) 2003.
WideText IndexToGender(int index);

// Reads "YYYYMMDDhhmmss..." into date; whether that is a valid date.
bool ParseRecordTimeText(const char* text, OleDate& date);
// Six bytes year-2000, month, day, hour, minute, second; false (date
// unchanged) when the first five are all 0xFF.
bool DateBytesToTime(const uint8_t* bytes, OleDate& date);
void SamplesToHms(int samples, double rate, int& hours, int& minutes, int& seconds);

}  // namespace pexolin

#endif
