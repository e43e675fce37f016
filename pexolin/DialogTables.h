// The control tables of the library's two dialogs and their control ids.
// Every dialog backend builds its window from these tables; the resource
// file of the Windows form holds the same dialogs (a test compares them).
#ifndef PEXOLIN_DIALOGTABLES_H
#define PEXOLIN_DIALOGTABLES_H

#include "pexolin/platform/DialogHost.h"

namespace pexolin {

// Dialog resource ids.
constexpr int kDataImportDialog = 101;
constexpr int kInitDialog = 102;

// Control ids shared by both dialogs.
constexpr int kIdcName = 1004;
constexpr int kIdcAge = 1005;
constexpr int kIdcGender = 1006;
constexpr int kIdcPatientId = 1007;
constexpr int kIdcModelName = 1059;
// Data-import dialog.
constexpr int kIdcImportNote = 1029;
constexpr int kIdcRecordFrom = 1042;
constexpr int kIdcDuration = 1043;
constexpr int kIdcProgress = 1044;
constexpr int kIdcChannels = 1045;
constexpr int kIdcStatus = 1046;
constexpr int kIdcPaced = 1047;
constexpr int kIdcConvert = 1048;
// Initialisation dialog.
constexpr int kIdcPaceOff = 1039;
constexpr int kIdcPaceLow = 1040;
constexpr int kIdcPaceHigh = 1041;
constexpr int kIdcSampleRate = 1030;
constexpr int kIdcInitNote = 1058;
constexpr int kIdcNoteLabel = 1028;

// Character limits of the patient fields.
constexpr int kNameChars = 63;
constexpr int kGenderChars = 19;
constexpr int kAgeChars = 19;
constexpr int kPatientIdChars = 39;
constexpr int kNoteChars = 99;

const platform::DialogSpec& DataImportDialogSpec();
const platform::DialogSpec& InitDialogSpec();

}  // namespace pexolin

#endif
