// Writing one read-out of the recorder into its record file.
#include <cstdio>
#include <cstring>

#include "dravabp/common/DateTime.h"
#include "dravabp/platform/FileSystem.h"
#include "dravabp/recorddb/RecordFile.h"
#include "dravabp/recorddb/RecordName.h"
#include "dravabp/recorddb/RecordSchema.h"
#include "dravabp/recorddb/RecordSql.h"
#include "dravabp/recorddb/RecordTypes.h"
#include "dravabp/recorddb/RecordWriters.h"

namespace drav {

namespace {

// The base name: six identity characters, the year (two digits) and five
// base-36 digits of the initialisation time.
std::string BaseName(const char* idText, unsigned yearByte, int64_t deviceTime) {
    char year[8];
    // The remainder keeps the year to two digits, so 24 gives "24", and 7 and 107 both give "07".
    std::snprintf(year, sizeof year, "%.2u", yearByte % 100u);
    // Six characters are copied without looking for a NUL, so idText must hold at least six. The
    // cast passes on only the low 32 bits of the time.
    return std::string(idText, 6) + year + ToBase36(static_cast<uint32_t>(deviceTime), 5);
}

// A text of the block from offset on: its bytes up to the first NUL, at most 31.
void CopyBlockText(char (&field)[32], const SystemInfoBlock& block, int offset) {
    char text[32] = {0};
    std::memcpy(text, block.bytes + offset, sizeof text - 1);
    CopyTextField(field, text);
}

void FillMeasure(MeasureRecord& m, const SystemInfoBlock& block, const BpResultList& records,
                 int64_t deviceTime, const char* idText, bool utf8) {
    m.SysInfo.reset(new uint8_t[MeasureRecord::SysInfoSize]);
    std::memcpy(m.SysInfo.get(), block.bytes, MeasureRecord::SysInfoSize);
    m.DeviceTime = deviceTime;
    CopyTextField(m.DeviceSN, idText);
    m.DayStart = block.U16(SystemInfoBlock::DayStart);
    m.DayEnd = block.U16(SystemInfoBlock::DayEnd);
    // The start is the time of the first record, not the smallest one, while the end is the
    // largest. Times 100, 400, 250 give start 100, end 400 and length 300; an empty list gives 0
    // for all three.
    int64_t start = records.empty() ? 0 : records.front().MeasureTime;
    int64_t end = start;
    for (const BpResultRecord& r : records) {
        if (r.MeasureTime > end) end = r.MeasureTime;
    }
    m.MeasureStartTime = m.RecordStartTime = start;
    m.MeasureEndTime = m.RecordEndTime = end;
    // Subtracting as unsigned avoids signed overflow; the length keeps the low 32 bits of the
    // difference.
    m.MeasureLen = m.RecordLen =
        static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(end) - static_cast<uint64_t>(start)));
    // The loop includes Utf8MarkByte itself, so the mark has to be written after it or the 1 would
    // replace it.
    for (int i = 0; i <= MeasureRecord::Utf8MarkByte; ++i) m.Reserve3[i] = 1;
    if (utf8) m.Reserve3[MeasureRecord::Utf8MarkByte] = MeasureRecord::Utf8Mark;
}

}  // namespace

// Returns 0 when all rows are stored, 1 when a writer fails, or the code of OpenRecordFile.
// fileName is set before the file is opened, so the caller gets it even on failure.
int WriteRecordFile(SystemInfoBlock& block, const BpResultList& records, std::string& fileName,
                    const std::wstring& outputFolder, const std::wstring& studyInstanceUid, bool utf8) {
    std::string folder = WideToNarrow(outputFolder);
    PatientRecord patient;
    char idText[10];
    DeviceIdText(idText, block.bytes + SystemInfoBlock::Identity, 0, SystemInfoBlock::IdentityLen, true);

    // t points into the caller's block, so whatever FixDateTime changes also shows in the file
    // name, the device time and the stored SysInfo copy.
    uint8_t* t = block.bytes + SystemInfoBlock::InitTime;
    FixDateTime(t);
    DateTime initTime(t[0] + 2000, t[1], t[2], t[3], t[4], t[5]);
    int64_t deviceTime = initTime.GetTime();

    std::string baseName = BaseName(idText, t[0], deviceTime);
    fileName = baseName + ".zpk";

    CopyTextField(patient.RecordID, baseName.c_str());
    CopyBlockText(patient.PatientName, block, SystemInfoBlock::PatientName);
    CopyBlockText(patient.PatientID, block, SystemInfoBlock::PatientID);
    patient.Sex = block.bytes[SystemInfoBlock::PatientSex];

    std::string path = platform::JoinPath(folder, fileName);
    sqlaccess::CppSQLite3DB db;
    int rc = OpenRecordFile(path, db, 1);
    if (rc != 0) return rc;

    CopyTextField(patient.CustomField11, WideToNarrow(studyInstanceUid).c_str());

    MeasureRecord measure;
    FillMeasure(measure, block, records, deviceTime, idText, utf8);

    // The order matters: WriteMeasureRows sets measure.MeasureID, which is read for
    // WriteResultRows only afterwards. The first failure skips the later writers, but rows of
    // earlier ones stay, as each commits by itself. An empty record list therefore returns 1 with
    // patient and measure rows stored.
    int written = WritePatientRows(patient, db) && WriteMeasureRows(measure, db) &&
                  WriteResultRows(records, measure.MeasureID, db);
    measure.SysInfo.reset();
    CloseQuietly(db);
    return written ? 0 : 1;
}

}  // namespace drav
