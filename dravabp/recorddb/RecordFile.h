// The record file (.zpk) as the rest of the library uses it: writing one
// read-out of the recorder, and reading a record file's summary.
#ifndef DRAVABP_RECORDDB_RECORDFILE_H
#define DRAVABP_RECORDDB_RECORDFILE_H

#include <map>
#include <string>

#include "dravabp/device/BpResultRecord.h"
#include "dravabp/device/RecorderBlocks.h"

namespace drav {

// Ordered map from wide key to wide value: the summary of a record file.
using RecordInfoMap = std::map<std::wstring, std::wstring>;

// Writes one read-out into the record file named after the recorder
// identity and initialisation time, in outputFolder (an empty folder is
// the current folder).
//   block            the recorder's system information; its initialisation
//                    time is repaired in place
//   records          the measurements, in read order (the caller passes a
//                    non-empty list)
//   fileName         receives the file name ("YWJJZA23ABCDE.zpk") before
//                    the file is opened, whatever the result
//   outputFolder     the folder, without a trailing separator
//   studyInstanceUid kept whole up to 64 characters
//   utf8             the patient texts are UTF-8
// Returns 0 written; 1 the file was missing and could not be created, or a
// writer failed; 5 the existing file could not be opened or upgraded; 6 the
// existing file holds triggers, views, virtual tables or generated columns
// (not a record file the library wrote) and was left untouched; 7 a
// rollback journal beside the file disagrees with it (not the journal of an
// interrupted write of this file), and both were left untouched.
int WriteRecordFile(SystemInfoBlock& block, const BpResultList& records, std::string& fileName,
                    const std::wstring& outputFolder, const std::wstring& studyInstanceUid, bool utf8);

// Reads the summary of the record file at path (narrow text in the ANSI
// code page) into info: "PatientID", "PatientName" (UTF-8), "RecordExtID"
// (DeviceTime in hexadecimal), "RecordID" and "StudyInstanceUID".
// The file is opened read-only and never changed; only the fields the
// summary holds are read, each up to its field's width.
// Returns 0 read; 1 empty path or missing file (nothing is created); 5 the
// file cannot be opened as a record file (a hot journal beside it included);
// kRecordInfoUnreadable a field of the summary could not be read. info is
// empty unless 0.
int ReadRecordInfo(const std::string& path, RecordInfoMap& info);
constexpr int kRecordInfoUnreadable = 6;

}  // namespace drav

#endif
