// Dialog host: the small interface through which the two dialogs of the
// library (the presenters CSampleInfoWnd and CPrepareDeviceWnd) run modally,
// read and change their controls and show message boxes. A dialog is
// described by a control table (DialogSpec); every backend builds its
// window from that table: real dialogs from the resource file on Windows,
// GTK 3 on Linux, and a headless backend in the tests and tools that keeps
// control states and answers scripted actions. Tests put theirs in place
// with SetDialogHostFactory.
#ifndef PEXOLIN_PLATFORM_DIALOGHOST_H
#define PEXOLIN_PLATFORM_DIALOGHOST_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pexolin {
namespace platform {

// Results of a modal run and of message boxes, with the system's values.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;
// First message number a dialog may post to itself.
constexpr uint32_t kUserMessage = 0x400;

// Kinds of controls a dialog table holds.
enum class ControlKind {
    GroupBox,
    Label,        // static text
    Edit,
    ComboBox,     // editable drop-down combo box
    DropList,     // drop-down list without editing
    PushButton,
    DefaultButton,
    RadioButton,  // automatic radio button
    CheckBox,     // automatic check box
    DatePicker,   // date and time picker
    ProgressBar,
};

// Style bits of a control (the Windows styles they stand for are in the
// resource file; the test of the resource file maps one to the other).
enum ControlStyle : uint32_t {
    kStyleHidden = 1u << 0,
    kStyleDisabled = 1u << 1,
    kStyleBorder = 1u << 2,
    kStyleAutoHScroll = 1u << 3,
    kStyleAutoVScroll = 1u << 4,
    kStyleMultiLine = 1u << 5,
    kStyleVScroll = 1u << 6,
    kStyleWantReturn = 1u << 7,
    kStyleGroup = 1u << 8,
    kStyleTabStop = 1u << 9,
    kStyleSmooth = 1u << 10,       // progress bar
    kStyleRightAlign = 1u << 11,   // date picker's calendar
};

// One control of a dialog: positions are dialog units; texts are UTF-8.
struct ControlSpec {
    int id;                     // -1: a label or group box no code refers to
    ControlKind kind;
    const char* caption;
    int x, y, width, height;
    uint32_t style;             // ControlStyle bits
    const char* const* items;   // combo-box list, or nullptr
    int itemCount;
};

// One dialog: its resource id, caption, size in dialog units, font and controls.
struct DialogSpec {
    int id;
    const char* caption;
    int width, height;
    const char* fontName;
    int fontPoints;
    const ControlSpec* controls;
    int controlCount;
};

// Date and time of a picker, broken down.
struct PickerTime {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};

// Kinds of message boxes: an OK box (the platform's exclamation icon) or a
// Yes/No question (its question icon). The title is the library's name.
enum class BoxKind { Ok, YesNo };

// What a backend calls back; every call runs on the thread that runs the
// dialog, inside RunModal.
class DialogHandler {
public:
    virtual ~DialogHandler() = default;
    // The controls exist; fill them. The result is not used.
    virtual bool OnInitDialog() = 0;
    // A push button was pressed (also OK by the return key and Cancel by
    // the escape key).
    virtual void OnCommand(int controlId) = 0;
    // The window's close box (or the system menu) asks the dialog to close.
    virtual void OnCloseRequest() = 0;
    // A message the dialog posted to itself (kUserMessage and above).
    virtual intptr_t OnPostedMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

// One modal dialog, or message boxes outside any dialog.
class DialogHost {
public:
    virtual ~DialogHost() = default;

    // Builds the dialog from the table, calls OnInitDialog and runs until
    // EndDialog; returns the code given to EndDialog, -1 when the dialog
    // cannot be shown.
    virtual int RunModal(const DialogSpec& spec, DialogHandler& handler) = 0;
    // Ends the modal run once the current handler returns.
    virtual void EndDialog(int result) = 0;
    // Queues a message for OnPostedMessage; callable from any thread; false
    // when no dialog runs. Only numbers posted this way reach the handler:
    // the system's own messages to the dialog keep their meaning.
    virtual bool PostToSelf(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;

    // Controls of the running dialog, by id. Texts are UTF-16.
    virtual std::u16string GetText(int controlId) = 0;
    virtual void SetText(int controlId, const std::u16string& text) = 0;
    virtual void SetTextLimit(int controlId, int maxChars) = 0;
    virtual bool GetCheck(int controlId) = 0;
    virtual void SetCheck(int controlId, bool checked) = 0;
    virtual void Show(int controlId, bool visible) = 0;
    virtual void Enable(int controlId, bool enabled) = 0;
    // Index of the selected item of a list, -1 for none.
    virtual int GetSelection(int controlId) = 0;
    virtual void SetProgressRange(int controlId, int low, int high) = 0;
    virtual void SetProgressPos(int controlId, int pos) = 0;
    virtual void SetPickerFormat(int controlId, const std::u16string& format) = 0;
    virtual PickerTime GetPickerTime(int controlId) = 0;
    virtual void SetPickerTime(int controlId, const PickerTime& time) = 0;

    // Shows a modal box owned by the running dialog, or by the host's active
    // window when no dialog runs; kIdOk, kIdYes or kIdNo.
    virtual int MessageBox(const std::u16string& text, BoxKind kind) = 0;
};

// A new host of the backend in force.
std::unique_ptr<DialogHost> NewDialogHost();
// The system's backend (platform implementation).
std::unique_ptr<DialogHost> NewSystemDialogHost();

// Replaces the backend; an empty function puts the system's back. Not
// thread-safe: set it while no library call runs.
using DialogHostFactory = std::function<std::unique_ptr<DialogHost>()>;
void SetDialogHostFactory(DialogHostFactory factory);

}  // namespace platform
}  // namespace pexolin

#endif
