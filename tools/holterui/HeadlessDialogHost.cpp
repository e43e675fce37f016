// The headless dialog backend: control states in a map, the modal loop over
// posted messages and scripted steps.
#include "tools/holterui/HeadlessDialogHost.h"

#include <chrono>
#include <utility>

#include "pexolin/base/TextHelpers.h"

namespace holterui {

using pexolin::platform::ControlKind;
using pexolin::platform::DialogHandler;
using pexolin::platform::DialogSpec;

namespace {

// Runs dialogs without a screen by playing a script against their handlers. A HeadlessSession
// collects steps per dialog and answers for message boxes, and its factory creates hosts that
// share it. RunModal builds the control states, lets the handler initialise and then loops,
// delivering posted messages before it takes the next step, until EndDialog is called or nothing
// happens for the stall limit. Message boxes and finished runs are recorded in the session for the
// test to read. Other threads reach a running dialog by posting, through a queue with its own
// lock; the control states have no lock and belong to the thread that runs the dialog.
struct Posted {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

}  // namespace

// One object with two faces: the dialog's code drives it as a DialogHost, while conditions and
// Call steps look at it as a HeadlessDialog. It keeps a reference to the session, which must
// outlive it.
class HeadlessHost : public pexolin::platform::DialogHost, public HeadlessDialog {
public:
    explicit HeadlessHost(HeadlessSession& session) : session_(session) {}

    int RunModal(const DialogSpec& spec, DialogHandler& handler) override {
        // A dialog that fails to show leaves no trace: the handler is not called and no run is
        // recorded.
        if (session_.failToShow_) return -1;
        Build(spec);
        handler_ = &handler;
        {
            std::lock_guard<std::mutex> guard(queueLock_);
            // Set before OnInitDialog, so that a worker started there can post right away; until
            // then PostToSelf refuses.
            running_ = true;
        }
        handler.OnInitDialog();
        Loop();
        {
            std::lock_guard<std::mutex> guard(queueLock_);
            // Closing the queue and emptying it under one lock means that no message slips in
            // between: later posts return false, and leftovers are dropped undelivered.
            running_ = false;
            queue_.clear();
        }
        handler_ = nullptr;
        std::lock_guard<std::mutex> guard(session_.lock_);
        // Recorded when the dialog ends, with the final state of its controls. A dialog opened
        // from within another on the same session therefore appears before the outer one.
        session_.runs_.push_back(DialogRun{dialogId_, result_, controls_, refused_});
        dialogId_ = 0;
        return result_;
    }

    // Only marks the end. The handler that calls it runs to its finish, and Loop stops before the
    // next message or step; if it is called twice, the last result counts.
    void EndDialog(int result) override {
        result_ = result;
        ended_ = true;
    }

    bool PostToSelf(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        {
            std::lock_guard<std::mutex> guard(queueLock_);
            // Tells a worker that the dialog is not running, instead of queueing a message nobody
            // would deliver.
            if (!running_) return false;
            queue_.push_back(Posted{message, wParam, lParam});
        }
        arrived_.notify_one();
        return true;
    }

    std::u16string GetText(int id) override {
        // Throughout these accessors an id the dialog does not have is tolerated: reading gives a
        // neutral value and writing does nothing.
        Control* c = Get(id);
        return c ? c->text : std::u16string();
    }
    void SetText(int id, const std::u16string& text) override {
        if (Control* c = Get(id)) c->text = text;
    }
    void SetTextLimit(int id, int maxChars) override {
        // Only recorded; neither SetText nor a Type step cuts its text to this limit.
        if (Control* c = Get(id)) c->textLimit = maxChars;
    }
    bool GetCheck(int id) override {
        Control* c = Get(id);
        return c != nullptr && c->checked;
    }
    void SetCheck(int id, bool checked) override {
        // Sets just this control. Clearing the other radio buttons of a group happens only for a
        // Click step.
        if (Control* c = Get(id)) c->checked = checked;
    }
    void Show(int id, bool visible) override {
        if (Control* c = Get(id)) c->visible = visible;
    }
    void Enable(int id, bool enabled) override {
        if (Control* c = Get(id)) c->enabled = enabled;
    }
    int GetSelection(int id) override {
        Control* c = Get(id);
        return c ? c->selection : -1;
    }
    void SetProgressRange(int id, int low, int high) override {
        if (Control* c = Get(id)) {
            c->progressLow = low;
            c->progressHigh = high;
        }
    }
    void SetProgressPos(int id, int pos) override {
        if (Control* c = Get(id)) c->progressPos = pos;
    }
    void SetPickerFormat(int id, const std::u16string& format) override {
        if (Control* c = Get(id)) c->pickerFormat = format;
    }
    PickerTime GetPickerTime(int id) override {
        Control* c = Get(id);
        return c ? c->pickerTime : PickerTime();
    }
    void SetPickerTime(int id, const PickerTime& time) override {
        if (Control* c = Get(id)) c->pickerTime = time;
    }

    int MessageBox(const std::u16string& text, BoxKind kind) override {
        // TakeAnswer locks the session itself, so it must be called before the guard below; the
        // mutex is not recursive and would deadlock.
        int answer = session_.TakeAnswer(kind);
        std::lock_guard<std::mutex> guard(session_.lock_);
        session_.boxes_.push_back(ShownBox{dialogId_, text, kind, answer});
        return answer;
    }

    int DialogId() const override { return dialogId_; }
    const Control* Find(int id) const override {
        auto it = controls_.find(id);
        return it == controls_.end() ? nullptr : &it->second;
    }
    int Delivered(uint32_t message) const override {
        auto it = delivered_.find(message);
        return it == delivered_.end() ? 0 : it->second;
    }
    // Gives -1 for a message not delivered in this run, so Delivered is the surer test for whether
    // it came.
    intptr_t LastWParam(uint32_t message) const override {
        auto it = lastWParam_.find(message);
        return it == lastWParam_.end() ? -1 : static_cast<intptr_t>(it->second);
    }

private:
    Control* Get(int id) {
        auto it = controls_.find(id);
        return it == controls_.end() ? nullptr : &it->second;
    }

    // Resets all that a former run left behind, so one host can run several dialogs in turn. The
    // counts in Delivered thus cover the current run only.
    void Build(const DialogSpec& spec) {
        dialogId_ = spec.id;
        controls_.clear();
        refused_.clear();
        delivered_.clear();
        lastWParam_.clear();
        ended_ = false;
        result_ = -1;
        int group = 0;
        for (int i = 0; i < spec.controlCount; ++i) {
            const pexolin::platform::ControlSpec& s = spec.controls[i];
            // A radio button with the group style opens a group, and those after it join until the
            // next such button. Buttons 10 (group), 11, 12 (group) and 13 get the group starts 10,
            // 10, 12 and 12. The check comes before the id test, so a button without an id of its
            // own can still open a group.
            if (s.kind == ControlKind::RadioButton && (s.style & pexolin::platform::kStyleGroup)) group = s.id;
            // Controls with id -1 share that id and cannot be addressed, so no state is kept for
            // them.
            if (s.id == -1) continue;
            Control c;
            c.kind = s.kind;
            c.text = pexolin::Utf8ToCString(s.caption);
            c.visible = (s.style & pexolin::platform::kStyleHidden) == 0;
            c.enabled = (s.style & pexolin::platform::kStyleDisabled) == 0;
            c.groupStart = s.kind == ControlKind::RadioButton ? group : 0;
            controls_[s.id] = c;
        }
    }

    // Delivers one posted message if there is one; waits for one when asked.
    bool DeliverOne(bool wait) {
        Posted m{};
        {
            std::unique_lock<std::mutex> guard(queueLock_);
            if (wait && queue_.empty()) {
                // The predicate keeps a spurious wake-up from looking like a stall.
                arrived_.wait_for(guard, std::chrono::milliseconds(session_.stallLimitMs_),
                                  [&] { return !queue_.empty(); });
            }
            if (queue_.empty()) return false;
            m = queue_.front();
            queue_.pop_front();
        }
        // Counted before the handler runs, so a message box or condition evaluated from within it
        // already sees this message.
        ++delivered_[m.message];
        lastWParam_[m.message] = m.wParam;
        handler_->OnPostedMessage(m.message, m.wParam, m.lParam);
        return true;
    }

    void Loop() {
        while (!ended_) {
            // Queued messages go before steps: with two messages waiting and a step due, both are
            // delivered first. Each round checks ended_ again, so steps left after the dialog has
            // ended stay in the script.
            if (DeliverOne(false)) continue;
            Action action;
            if (session_.NextAction(dialogId_, *this, action)) {
                Perform(action);
                continue;
            }
            // Nothing due: a step waits for a message, or the dialog for one.
            if (!DeliverOne(true)) EndDialog(-1);
        }
    }

    // Type, Select and Check steps set the state directly, even on a hidden or disabled control,
    // and do not notify the handler. Unknown ids are ignored, except that a Click is noted as
    // refused and a Key is passed on.
    void Perform(const Action& a) {
        Control* c = Get(a.controlId);
        switch (a.kind) {
        case Action::Kind::Type:
            if (c) c->text = a.text;
            break;
        case Action::Kind::Select:
            if (c) c->selection = a.value;
            break;
        case Action::Kind::Check:
            if (c) c->checked = a.value != 0;
            break;
        case Action::Kind::Click:
            if (c == nullptr || !c->visible || !c->enabled) {
                // A user could not click such a control, so the handler hears nothing and the
                // attempt is kept for the run's record.
                refused_.push_back(a.controlId);
                break;
            }
            if (c->kind == ControlKind::CheckBox) {
                c->checked = !c->checked;
            } else if (c->kind == ControlKind::RadioButton) {
                // Clears only the clicked button's group: with the groups 10, 11 and 12, 13, a
                // click on 13 clears 12 and leaves 10 and 11 alone.
                for (auto& entry : controls_)
                    if (entry.second.kind == ControlKind::RadioButton && entry.second.groupStart == c->groupStart)
                        entry.second.checked = false;
                c->checked = true;
            } else {
                handler_->OnCommand(a.controlId);
            }
            break;
        // Goes straight to the handler without the visibility and enabled checks that Click makes.
        case Action::Kind::Key: handler_->OnCommand(a.controlId); break;
        case Action::Kind::Close: handler_->OnCloseRequest(); break;
        case Action::Kind::Call:
            if (a.call) a.call(*this);
            break;
        }
    }

    HeadlessSession& session_;
    DialogHandler* handler_ = nullptr;
    int dialogId_ = 0;
    bool ended_ = false;
    int result_ = -1;
    std::map<int, Control> controls_;
    std::vector<int> refused_;
    std::map<uint32_t, int> delivered_;
    std::map<uint32_t, uintptr_t> lastWParam_;
    std::mutex queueLock_;
    std::condition_variable arrived_;
    std::deque<Posted> queue_;
    bool running_ = false;
};

// Steps with the same dialog id form one first-in, first-out script, which continues over repeated
// runs of that dialog. Returning the session lets calls be chained.
HeadlessSession& HeadlessSession::Add(int dialogId, Action action) {
    std::lock_guard<std::mutex> guard(lock_);
    scripts_[dialogId].push_back(std::move(action));
    return *this;
}

HeadlessSession& HeadlessSession::Type(int dialogId, int controlId, const std::u16string& text,
                                       std::function<bool(HeadlessDialog&)> when) {
    return Add(dialogId, Action{Action::Kind::Type, controlId, text, 0, std::move(when), nullptr});
}

HeadlessSession& HeadlessSession::Click(int dialogId, int controlId, std::function<bool(HeadlessDialog&)> when) {
    return Add(dialogId, Action{Action::Kind::Click, controlId, u"", 0, std::move(when), nullptr});
}

HeadlessSession& HeadlessSession::Key(int dialogId, int controlId, std::function<bool(HeadlessDialog&)> when) {
    return Add(dialogId, Action{Action::Kind::Key, controlId, u"", 0, std::move(when), nullptr});
}

HeadlessSession& HeadlessSession::Check(int dialogId, int controlId, bool checked,
                                        std::function<bool(HeadlessDialog&)> when) {
    // The flag travels as 1 or 0 in the step's value, which Perform turns back with a test against
    // zero.
    return Add(dialogId, Action{Action::Kind::Check, controlId, u"", checked ? 1 : 0, std::move(when), nullptr});
}

HeadlessSession& HeadlessSession::Select(int dialogId, int controlId, int index,
                                         std::function<bool(HeadlessDialog&)> when) {
    return Add(dialogId, Action{Action::Kind::Select, controlId, u"", index, std::move(when), nullptr});
}

HeadlessSession& HeadlessSession::Close(int dialogId, std::function<bool(HeadlessDialog&)> when) {
    return Add(dialogId, Action{Action::Kind::Close, 0, u"", 0, std::move(when), nullptr});
}

HeadlessSession& HeadlessSession::Call(int dialogId, std::function<void(HeadlessDialog&)> call,
                                       std::function<bool(HeadlessDialog&)> when) {
    return Add(dialogId, Action{Action::Kind::Call, 0, u"", 0, std::move(when), std::move(call)});
}

// Answers form a single queue for all dialogs, used in the order the boxes appear, whichever
// dialog shows them.
HeadlessSession& HeadlessSession::Answer(int answer) {
    std::lock_guard<std::mutex> guard(lock_);
    answers_.push_back(answer);
    return *this;
}

// Looks only at the first step, so one whose condition is not met holds back those behind it.
// False means either that no step is left or that the next one is not due yet.
bool HeadlessSession::NextAction(int dialogId, HeadlessDialog& dialog, Action& out) {
    std::function<bool(HeadlessDialog&)> when;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = scripts_.find(dialogId);
        if (it == scripts_.end() || it->second.empty()) return false;
        // The condition is copied out and called without the lock, so it can itself use the
        // session's locking methods.
        when = it->second.front().when;
    }
    if (when && !when(dialog)) return false;
    std::lock_guard<std::mutex> guard(lock_);
    // Takes the front again after the lock was released. Add only appends, so this is still the
    // step that was tested, provided just one running dialog uses this script at a time.
    out = std::move(scripts_[dialogId].front());
    scripts_[dialogId].pop_front();
    return true;
}

int HeadlessSession::TakeAnswer(BoxKind kind) {
    std::lock_guard<std::mutex> guard(lock_);
    // Without a prepared answer a box is agreed to: Yes for a yes/no question, OK otherwise.
    if (answers_.empty()) return kind == BoxKind::YesNo ? pexolin::platform::kIdYes : pexolin::platform::kIdOk;
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

pexolin::platform::DialogHostFactory HeadlessSession::Factory() {
    // Each call makes a new host that refers to this session, so the session must outlive both the
    // factory and its hosts.
    return [this]() -> std::unique_ptr<pexolin::platform::DialogHost> { return std::make_unique<HeadlessHost>(*this); };
}

std::vector<ShownBox> HeadlessSession::Boxes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return boxes_;
}

std::vector<DialogRun> HeadlessSession::Runs() const {
    std::lock_guard<std::mutex> guard(lock_);
    return runs_;
}

// A count above zero after the dialogs have closed means that the script was not played to its
// end.
size_t HeadlessSession::PendingActions() const {
    std::lock_guard<std::mutex> guard(lock_);
    size_t n = 0;
    for (const auto& entry : scripts_) n += entry.second.size();
    return n;
}

}  // namespace holterui
