// The fixed-width records through which the record-file writers and readers
// exchange the patient row and one recording's header with the tables.
#ifndef DRAVABP_RECORDDB_RECORDTYPES_H
#define DRAVABP_RECORDDB_RECORDTYPES_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace drav {

// The patient as DravPatientTable and DravPatientTableEx hold it. Each text
// field holds a NUL-terminated text of at most its width less one byte.
struct PatientRecord {
    // Width of CustomField11: a study instance UID of up to 64 characters
    // (the DICOM limit) and its NUL.
    static constexpr size_t StudyUidWidth = 65;

    char RecordID[32] = {};
    char PatientID[32] = {};
    char ExamID[32] = {};
    char ExtraID[32] = {};
    char PatientName[32] = {};
    int64_t BirthDate = 0;
    int32_t Sex = 0;
    float Height = 0.0f;
    float Weight = 0.0f;
    uint8_t Smoker = 0;
    char Phone[16] = {};
    char MobilePhone[16] = {};
    char Email[32] = {};
    char Address[128] = {};
    char MedicareID[64] = {};
    char InsureID[32] = {};
    char Remarks[128] = {};
    char Reserve1[32] = {};
    char Reserve2[32] = {};
    char Reserve3[32] = {};
    char Reserve4[32] = {};
    char ReqID[32] = {};
    char CustomField0[32] = {};
    char CustomField1[32] = {};
    char CustomField2[64] = {};
    char CustomField3[64] = {};
    char CustomField4[64] = {};
    char CustomField5[64] = {};
    char CustomField6[64] = {};
    char CustomField7[64] = {};
    char CustomField8[64] = {};
    char CustomField9[64] = {};
    char CustomField10[64] = {};
    char CustomField11[StudyUidWidth] = {};  // the study instance UID

    // Sets every field to zero.
    void Zero() { *this = PatientRecord(); }
};

// An optional extension block of a recording: a 256-byte block and a
// companion byte string, each bounded by its own size. The lengths and
// locations written inside the block are never read. Nothing in this
// library builds one.
struct MeasureExtension {
    static constexpr int BlockSize = 256;
    const uint8_t* Block = nullptr;      // BlockSize bytes, or null
    const uint8_t* Companion = nullptr;  // CompanionLength bytes, or null
    size_t CompanionLength = 0;
};

// One recording's header as DravMeasureTable and DravMeasureTable0 hold it.
struct MeasureRecord {
    static constexpr int SysInfoSize = 128;
    static constexpr int Reversed3Size = 128;
    static constexpr int Utf8MarkByte = 6;   // index in Reserve3
    static constexpr char Utf8Mark = 6;      // value meaning UTF-8 patient texts

    // Zero, then the defaults of a new recording: day window 420 to 1320,
    // Reserve1 = 150 130 100 85 100 70, Reserve3 byte 0 = 1.
    MeasureRecord();
    MeasureRecord(MeasureRecord&&) = default;
    MeasureRecord& operator=(MeasureRecord&&) = default;

    // Sets every field to zero (no defaults) and frees the SysInfo copy.
    void Zero();
    // Reserve1 bytes 0 to 5 := 150, 130, 100, 85, 100, 70.
    void SetDefaultReserve1();

    int32_t MeasureID = 0;
    int32_t MeasureLen = 0;
    int64_t MeasureStartTime = 0;
    int64_t MeasureEndTime = 0;
    int32_t DayStart = 0;
    int32_t DayEnd = 0;
    int64_t DeviceTime = 0;
    char DeviceVer[16] = {};
    char DeviceSN[16] = {};
    char DoctorName[32] = {};
    char Reports[1024] = {};
    int32_t RecordLen = 0;
    int64_t RecordStartTime = 0;
    int64_t RecordEndTime = 0;
    std::unique_ptr<uint8_t[]> SysInfo;           // SysInfoSize bytes, or null
    const MeasureExtension* Reversed1 = nullptr;  // not owned, or null
    char Reserve1[32] = {};
    char Reserve2[32] = {};
    char Reserve3[32] = {};
    char Reserve4[512] = {};
    uint8_t Reversed3Head[8] = {};
    uint8_t Reversed3[Reversed3Size] = {};

private:
    struct Blank {};
    explicit MeasureRecord(Blank) {}
};

}  // namespace drav

#endif
