// Headless dialog backend for the tests and the tools (never part of the
// shipped library). A session keeps, per dialog id, a script of actions
// (type, click, check, select, close, press a key) that run inside the
// modal loop once their condition holds; between actions the loop
// delivers the messages the dialog posted to itself, also from other
// threads. Message boxes are answered from a list of answers and every box
// shown is recorded, as is the final state of every control of every run.
#ifndef TOOLS_HOLTERUI_HEADLESSDIALOGHOST_H
#define TOOLS_HOLTERUI_HEADLESSDIALOGHOST_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pexolin/platform/DialogHost.h"

namespace holterui {

using pexolin::platform::BoxKind;
using pexolin::platform::PickerTime;

// State of one control of a headless dialog.
struct Control {
    pexolin::platform::ControlKind kind{};
    std::u16string text;
    bool checked = false;
    bool visible = true;
    bool enabled = true;
    int textLimit = 0;        // 0: none set
    int selection = -1;
    int progressLow = 0, progressHigh = 100, progressPos = 0;
    std::u16string pickerFormat;
    PickerTime pickerTime;
    int groupStart = 0;       // id of the first radio button of its group
};

class HeadlessDialog;

// One scripted step. It runs once its condition (if any) holds.
struct Action {
    enum class Kind { Type, Click, Key, Check, Select, Close, Call } kind;
    int controlId = 0;
    std::u16string text;
    int value = 0;
    std::function<bool(HeadlessDialog&)> when;
    std::function<void(HeadlessDialog&)> call;
};

// A box that was shown.
struct ShownBox {
    int dialogId;  // the dialog that was running, 0 for none
    std::u16string text;
    BoxKind kind;
    int answer;
};

// The end of one modal run.
struct DialogRun {
    int dialogId;
    int result;
    std::map<int, Control> controls;  // as they were when the dialog ended
    std::vector<int> refusedClicks;   // clicks on hidden or disabled controls
};

class HeadlessSession {
public:
    HeadlessSession() = default;
    HeadlessSession(const HeadlessSession&) = delete;
    HeadlessSession& operator=(const HeadlessSession&) = delete;

    // Script of the next run of a dialog; each call appends one step.
    HeadlessSession& Type(int dialogId, int controlId, const std::u16string& text,
                          std::function<bool(HeadlessDialog&)> when = nullptr);
    HeadlessSession& Click(int dialogId, int controlId, std::function<bool(HeadlessDialog&)> when = nullptr);
    // A key that reaches a button even when it is hidden (return: OK, escape: Cancel).
    HeadlessSession& Key(int dialogId, int controlId, std::function<bool(HeadlessDialog&)> when = nullptr);
    HeadlessSession& Check(int dialogId, int controlId, bool checked,
                           std::function<bool(HeadlessDialog&)> when = nullptr);
    HeadlessSession& Select(int dialogId, int controlId, int index,
                            std::function<bool(HeadlessDialog&)> when = nullptr);
    HeadlessSession& Close(int dialogId, std::function<bool(HeadlessDialog&)> when = nullptr);
    HeadlessSession& Call(int dialogId, std::function<void(HeadlessDialog&)> call,
                          std::function<bool(HeadlessDialog&)> when = nullptr);
    // Answers for the next boxes, in order; without one an OK box is answered
    // with OK and a question with Yes.
    HeadlessSession& Answer(int answer);
    // Makes every run fail at once with -1, as a backend that cannot show it.
    void FailToShow(bool fail) { failToShow_ = fail; }
    // How long a run waits for a posted message when no step is due before it
    // gives up and ends with -1 (a guard against a hung test, not a clock).
    void SetStallLimitMs(int ms) { stallLimitMs_ = ms; }

    // The factory to hand to SetDialogHostFactory.
    pexolin::platform::DialogHostFactory Factory();

    std::vector<ShownBox> Boxes() const;
    std::vector<DialogRun> Runs() const;
    // Steps left over in the scripts (a test may expect none).
    size_t PendingActions() const;

private:
    friend class HeadlessHost;
    HeadlessSession& Add(int dialogId, Action action);
    bool NextAction(int dialogId, HeadlessDialog& dialog, Action& out);
    int TakeAnswer(BoxKind kind);

    mutable std::mutex lock_;
    std::map<int, std::deque<Action>> scripts_;
    std::deque<int> answers_;
    std::vector<ShownBox> boxes_;
    std::vector<DialogRun> runs_;
    bool failToShow_ = false;
    int stallLimitMs_ = 60000;
};

// The running dialog as the script's conditions and calls see it.
class HeadlessDialog {
public:
    virtual ~HeadlessDialog() = default;
    virtual int DialogId() const = 0;
    // nullptr for an id the dialog does not have.
    virtual const Control* Find(int controlId) const = 0;
    // Messages delivered so far (posted to itself), by message number.
    virtual int Delivered(uint32_t message) const = 0;
    // Last wParam/lParam delivered with that message, or -1.
    virtual intptr_t LastWParam(uint32_t message) const = 0;
};

}  // namespace holterui

#endif
