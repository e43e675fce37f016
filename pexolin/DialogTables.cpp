// Dialogs 101 ("Holter Data Import Dialog") and 102 ("Holter
// Initialization Dialog"): ids, kinds, captions, positions in dialog units,
// styles and combo-box lists. The hidden, unbound fields of the original
// templates are not carried: no code reads them.
#include "pexolin/DialogTables.h"

namespace pexolin {

namespace {

using platform::ControlKind;
using platform::ControlSpec;
using platform::DialogSpec;

// Describes both dialogs as constant data: an array of control rows for each, wrapped in a
// DialogSpec with title, size, font and row count. A row gives id, kind, caption, x, y, width,
// height, styles, and a list with its length. Rows with id -1 are fixed decoration that cannot be
// addressed singly, while the named ids are the handles for exchanging values. The two accessors
// at the end hand out references to these objects, which last as long as the library is loaded.
constexpr const char* kFont = "微软雅黑";
constexpr int kFontPoints = 10;

// The rows that use this list repeat its length by hand (3), so a new entry needs the count
// changed in both control tables.
const char* const kGenders[] = {"Male", "Female", "Other"};
// Its length is also repeated by hand, in the sample-rate row.
const char* const kRates[] = {"500", "250", "125"};

// Used by the name field of the import dialog and by the name, age and ID fields of the
// initialisation dialog. The import dialog's age and ID fields carry the tab stop alone.
constexpr uint32_t kEditStyle = platform::kStyleBorder | platform::kStyleAutoHScroll | platform::kStyleTabStop;
constexpr uint32_t kComboStyle = platform::kStyleVScroll | platform::kStyleTabStop;

// The progress bar starts hidden because it lies on the same strip as the buttons: it spans x 6 to
// 269 at y 179, while OK spans 167 to 217 and Cancel 219 to 269. Showing it with the buttons
// visible would overlap them. The gender box at y 30 is 45 high and seems to run over the age row
// at y 45; as in Windows dialog templates, a combo box's height includes its opened list.
const ControlSpec kDataImportControls[] = {
    {-1, ControlKind::GroupBox, "Patient Information", 6, 4, 263, 76, 0, nullptr, 0},
    {-1, ControlKind::Label, "Name", 13, 16, 45, 8, 0, nullptr, 0},
    {-1, ControlKind::Label, "Gender", 13, 32, 45, 8, 0, nullptr, 0},
    {-1, ControlKind::Label, "Age", 13, 47, 45, 8, 0, nullptr, 0},
    {-1, ControlKind::Label, "ID", 13, 64, 45, 8, 0, nullptr, 0},
    {kIdcName, ControlKind::Edit, "", 63, 14, 200, 12, kEditStyle, nullptr, 0},
    {kIdcGender, ControlKind::ComboBox, "", 63, 30, 200, 45, platform::kStyleTabStop, kGenders, 3},
    {kIdcAge, ControlKind::Edit, "", 63, 45, 200, 12, platform::kStyleTabStop, nullptr, 0},
    {kIdcPatientId, ControlKind::Edit, "", 63, 62, 200, 12, platform::kStyleTabStop, nullptr, 0},
    {-1, ControlKind::GroupBox, "Record Information", 6, 84, 263, 40, 0, nullptr, 0},
    {-1, ControlKind::Label, "Record from", 13, 97, 27, 8, 0, nullptr, 0},
    {kIdcRecordFrom, ControlKind::DatePicker, "", 47, 95, 87, 12, platform::kStyleRightAlign | platform::kStyleTabStop,
     nullptr, 0},
    {-1, ControlKind::Label, "Duration", 141, 97, 30, 8, 0, nullptr, 0},
    {kIdcDuration, ControlKind::Label, "Static", 177, 97, 41, 8, 0, nullptr, 0},
    {kIdcChannels, ControlKind::Label, "Static", 224, 97, 40, 8, 0, nullptr, 0},
    {-1, ControlKind::Label, "Model", 13, 111, 27, 8, 0, nullptr, 0},
    {kIdcModelName, ControlKind::Label, "VT05 PLUS", 47, 111, 87, 8, 0, nullptr, 0},
    {kIdcPaced, ControlKind::CheckBox, "Paced", 142, 111, 30, 8, platform::kStyleTabStop, nullptr, 0},
    {kIdcConvert, ControlKind::CheckBox, "12Channels To 3Channels", 177, 111, 90, 8,
     platform::kStyleHidden | platform::kStyleTabStop, nullptr, 0},
    {-1, ControlKind::GroupBox, "Note", 6, 127, 263, 50, 0, nullptr, 0},
    {kIdcImportNote, ControlKind::Edit, "", 12, 137, 250, 35,
     platform::kStyleMultiLine | platform::kStyleVScroll | platform::kStyleWantReturn | platform::kStyleTabStop,
     nullptr, 0},
    {platform::kIdOk, ControlKind::DefaultButton, "OK", 167, 179, 50, 14, platform::kStyleTabStop, nullptr, 0},
    {platform::kIdCancel, ControlKind::PushButton, "Cancel", 219, 179, 50, 14, platform::kStyleTabStop, nullptr, 0},
    {kIdcProgress, ControlKind::ProgressBar, "", 6, 179, 263, 14,
     platform::kStyleHidden | platform::kStyleSmooth | platform::kStyleBorder, nullptr, 0},
    {kIdcStatus, ControlKind::Label, "", 4, 193, 102, 8, 0, nullptr, 0},
};

// The pace buttons have consecutive ids in the order OFF, LOW, HIGH, which DataExchange::Radio
// relies on: counted from 1039, a checked HIGH (1041) gives index 2. Only OFF carries the group
// style, as the first button of the group. The sample-rate label and its list are both hidden, but
// the list keeps its id, so code can still address it. Row order matters too, since Windows
// dialogs tab through controls in the order they are created.
const ControlSpec kInitControls[] = {
    {-1, ControlKind::GroupBox, "Patient Information", 6, 2, 263, 74, 0, nullptr, 0},
    {-1, ControlKind::Label, "Name", 11, 13, 45, 8, 0, nullptr, 0},
    {kIdcName, ControlKind::Edit, "", 60, 11, 200, 12, kEditStyle, nullptr, 0},
    {-1, ControlKind::Label, "Gender", 11, 29, 45, 8, 0, nullptr, 0},
    {kIdcGender, ControlKind::ComboBox, "", 60, 27, 200, 45, kComboStyle, kGenders, 3},
    {-1, ControlKind::Label, "Age", 11, 45, 45, 8, 0, nullptr, 0},
    {kIdcAge, ControlKind::Edit, "", 60, 42, 200, 12, kEditStyle, nullptr, 0},
    {-1, ControlKind::Label, "ID", 11, 61, 45, 8, 0, nullptr, 0},
    {kIdcPatientId, ControlKind::Edit, "", 60, 59, 200, 12, kEditStyle, nullptr, 0},
    {-1, ControlKind::GroupBox, "Paced", 6, 77, 263, 23, 0, nullptr, 0},
    {kIdcPaceOff, ControlKind::RadioButton, "OFF", 35, 86, 30, 10, platform::kStyleGroup | platform::kStyleTabStop,
     nullptr, 0},
    {kIdcPaceLow, ControlKind::RadioButton, "LOW", 120, 86, 30, 10, 0, nullptr, 0},
    {kIdcPaceHigh, ControlKind::RadioButton, "HIGH", 204, 86, 30, 10, 0, nullptr, 0},
    {kIdcNoteLabel, ControlKind::Label, "Note", 9, 102, 18, 8, 0, nullptr, 0},
    {kIdcInitNote, ControlKind::Edit, "", 6, 112, 263, 27,
     platform::kStyleBorder | platform::kStyleMultiLine | platform::kStyleVScroll | platform::kStyleAutoVScroll |
         platform::kStyleWantReturn | platform::kStyleTabStop,
     nullptr, 0},
    {kIdcModelName, ControlKind::Label, "Name", 6, 146, 58, 8, 0, nullptr, 0},
    {-1, ControlKind::Label, "Sample frequency", 66, 146, 57, 8, platform::kStyleHidden, nullptr, 0},
    {kIdcSampleRate, ControlKind::DropList, "", 127, 145, 38, 45,
     platform::kStyleHidden | platform::kStyleVScroll | platform::kStyleTabStop, kRates, 3},
    {platform::kIdOk, ControlKind::DefaultButton, "OK", 172, 142, 45, 15, platform::kStyleTabStop, nullptr, 0},
    {platform::kIdCancel, ControlKind::PushButton, "Cancel", 224, 142, 45, 15, platform::kStyleTabStop, nullptr, 0},
};

// The row count is computed from the array, so adding a row needs no change here. The height of
// 201 leaves no spare room: the status label starts at 193 and is 8 high.
const DialogSpec kDataImport = {kDataImportDialog,
                                "Holter Data Import Dialog",
                                276,
                                201,
                                kFont,
                                kFontPoints,
                                kDataImportControls,
                                static_cast<int>(sizeof(kDataImportControls) / sizeof(kDataImportControls[0]))};

const DialogSpec kInit = {kInitDialog,
                          "Holter Initialization Dialog",
                          276,
                          164,
                          kFont,
                          kFontPoints,
                          kInitControls,
                          static_cast<int>(sizeof(kInitControls) / sizeof(kInitControls[0]))};

}  // namespace

// Returns a reference to constant data, so the pointers inside the spec stay usable after the
// call.
const platform::DialogSpec& DataImportDialogSpec() { return kDataImport; }
const platform::DialogSpec& InitDialogSpec() { return kInit; }

}  // namespace pexolin
