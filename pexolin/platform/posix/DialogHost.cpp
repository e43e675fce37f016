// Dialog host on Linux: GTK 3. A dialog is a modal top-level window whose
// controls sit at the table's positions (dialog units scaled to pixels),
// owned by the host's active window when there is one. The modal run is a
// nested main loop on the calling thread; messages posted from other
// threads reach it through the main context's idle queue.
#include "pexolin/platform/DialogHost.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace pexolin {
namespace platform {

namespace {

// Builds a GTK window from a control table, runs it modally, and turns GTK signals into calls on
// the dialog's handler. RunModal creates the widgets, lets the handler set them up, then blocks in
// the loop until EndDialog stores a result and quits it. Getters and setters reach controls
// through the id map that Build fills, and an unknown id does nothing or gives an empty value.
// Posted messages take another path: PostToSelf queues them in a locked box shared with the idle
// callback, which passes them to the handler on the loop's thread.
constexpr double kPixelsPerUnitX = 1.75;  // a 10-point font's average width / 4
constexpr double kPixelsPerUnitY = 2.0;   // its height / 8
constexpr const char* kTitle = "Pexolin";

std::string ToUtf8(const std::u16string& text) {
    // The dialogs' texts come from the library and from GTK, so they are
    // well formed; a lone surrogate would be refused and give "".
    gchar* utf8 = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(text.data()), static_cast<glong>(text.size()),
                                  nullptr, nullptr, nullptr);
    std::string out = utf8 != nullptr ? utf8 : "";
    g_free(utf8);
    return out;
}

std::u16string FromUtf8(const char* text) {
    if (text == nullptr) return std::u16string();
    // The count excludes the terminating zero. Invalid UTF-8 makes the conversion return null,
    // which becomes an empty string here.
    glong count = 0;
    gunichar2* units = g_utf8_to_utf16(text, -1, nullptr, &count, nullptr);
    std::u16string out = units != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(units), count) : u"";
    g_free(units);
    return out;
}

// The static is initialised once, so a failed start, for example without a display, is remembered
// and not tried again.
bool EnsureGtk() {
    static bool ready = gtk_init_check(nullptr, nullptr) != FALSE;
    return ready;
}

// Gives null when none of this process's windows is active; the new dialog then has no owner.
GtkWindow* ActiveHostWindow() {
    GtkWindow* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* it = windows; it != nullptr; it = it->next) {
        GtkWindow* window = GTK_WINDOW(it->data);
        if (gtk_window_is_active(window)) found = window;
    }
    // Only the list belongs to the caller; the windows in it are not referenced, so they must not
    // be released here.
    g_list_free(windows);
    return found;
}

// Replaces the known tokens with zero-padded numbers and copies any other character unchanged.
// Case matters: MM is the month and mm the minute. With 2024, 3 and 7, "yyyy-MM-dd" gives
// "2024-03-07".
std::string PickerText(const PickerTime& t, const std::string& format) {
    std::string out;
    for (size_t i = 0; i < format.size();) {
        // On a match this appends the number and moves i past the token; otherwise it leaves both
        // alone, so the next token can be tried at the same place.
        auto take = [&](const char* token, int value, int width) {
            size_t n = std::char_traits<char>::length(token);
            if (format.compare(i, n, token) != 0) return false;
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
            out += buffer;
            i += n;
            return true;
        };
        if (take("yyyy", t.year, 4) || take("MM", t.month, 2) || take("dd", t.day, 2) || take("HH", t.hour, 2) ||
            take("mm", t.minute, 2) || take("ss", t.second, 2))
            continue;
        out.push_back(format[i++]);
    }
    return out;
}

// What posted messages and the idle callback share; it outlives the host
// when a callback is still queued.
struct PostedMessage {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// The lock guards all the other fields. The handler pointer is set only while running is true, so
// running must be checked under the same lock before the pointer is used.
struct PostBox {
    std::mutex lock;
    std::deque<PostedMessage> messages;
    bool running = false;
    DialogHandler* handler = nullptr;
};

class GtkDialogHost : public DialogHost {
public:
    GtkDialogHost() : box_(std::make_shared<PostBox>()) {}

    // Blocks until EndDialog is called and returns its result, or -1 when GTK cannot start. The
    // handler must stay alive for the whole call.
    int RunModal(const DialogSpec& spec, DialogHandler& handler) override {
        if (!EnsureGtk()) return -1;
        handler_ = &handler;
        result_ = -1;
        Build(spec);
        {
            // Opened before OnInitDialog, so that work started there can already post messages;
            // they wait in the queue until the loop runs.
            std::lock_guard<std::mutex> guard(box_->lock);
            box_->running = true;
            box_->handler = &handler;
        }
        handler.OnInitDialog();
        // The handler may have called EndDialog in OnInitDialog. No loop existed to quit then, so
        // entering one now would never return.
        if (!ended_) {
            gtk_widget_show(window_);
            loop_ = g_main_loop_new(nullptr, FALSE);
            g_main_loop_run(loop_);
            g_main_loop_unref(loop_);
            loop_ = nullptr;
        }
        {
            // Closes the box before the window goes away. Idle callbacks still queued then find
            // running false and drop out without touching the handler.
            std::lock_guard<std::mutex> guard(box_->lock);
            box_->running = false;
            box_->handler = nullptr;
            box_->messages.clear();
        }
        gtk_widget_destroy(window_);
        window_ = nullptr;
        // From here on, lookups by id find nothing instead of returning destroyed widgets.
        widgets_.clear();
        while (gtk_events_pending()) gtk_main_iteration();
        handler_ = nullptr;
        return result_;
    }

    // Only records the result and asks the loop to stop. RunModal destroys the window after the
    // loop returns, so the handler method that called this can still use the controls.
    void EndDialog(int result) override {
        result_ = result;
        ended_ = true;
        if (loop_ != nullptr) g_main_loop_quit(loop_);
    }

    // Returns false outside a modal run, and the message is then dropped. Otherwise one idle
    // callback is scheduled for each queued message.
    bool PostToSelf(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        std::shared_ptr<PostBox> box = box_;
        {
            std::lock_guard<std::mutex> guard(box->lock);
            if (!box->running) return false;
            // Queued before the callback is added, because the loop's thread may run that callback
            // at once.
            box->messages.push_back(PostedMessage{message, wParam, lParam});
        }
        // The callback gets its own heap-allocated shared pointer, freed by the destroy notifier,
        // so the box survives even if the host is gone first. Default priority replaces the lower
        // idle one, so messages do not wait behind redrawing.
        g_idle_add_full(G_PRIORITY_DEFAULT, &GtkDialogHost::Deliver, new std::shared_ptr<PostBox>(box),
                        [](gpointer data) { delete static_cast<std::shared_ptr<PostBox>*>(data); });
        return true;
    }

    std::u16string GetText(int id) override {
        GtkWidget* w = Find(id);
        if (w == nullptr) return std::u16string();
        // The entry keeps ownership of this string, while the combo box and text buffer calls
        // below return copies that must be freed.
        if (GTK_IS_ENTRY(w)) return FromUtf8(gtk_entry_get_text(GTK_ENTRY(w)));
        if (GTK_IS_COMBO_BOX_TEXT(w)) {
            // Null when nothing is selected, which FromUtf8 turns into an empty string.
            gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(w));
            std::u16string out = FromUtf8(text);
            g_free(text);
            return out;
        }
        if (GTK_IS_TEXT_VIEW(w)) {
            GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
            GtkTextIter start, end;
            gtk_text_buffer_get_bounds(buffer, &start, &end);
            gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
            std::u16string out = FromUtf8(text);
            g_free(text);
            return out;
        }
        if (GTK_IS_LABEL(w)) return FromUtf8(gtk_label_get_text(GTK_LABEL(w)));
        // Check boxes and radio buttons are GTK buttons too, so their captions are read here.
        if (GTK_IS_BUTTON(w)) return FromUtf8(gtk_button_get_label(GTK_BUTTON(w)));
        return std::u16string();
    }

    void SetText(int id, const std::u16string& text) override {
        GtkWidget* w = Find(id);
        if (w == nullptr) return;
        std::string utf8 = ToUtf8(text);
        // A combo box with an entry takes the text in its child entry. A list without one matches
        // no branch, so its text is left unchanged.
        if (GTK_IS_COMBO_BOX_TEXT(w) && gtk_combo_box_get_has_entry(GTK_COMBO_BOX(w))) {
            gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(w))), utf8.c_str());
        } else if (GTK_IS_ENTRY(w)) {
            gtk_entry_set_text(GTK_ENTRY(w), utf8.c_str());
        } else if (GTK_IS_TEXT_VIEW(w)) {
            gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)), utf8.c_str(), -1);
        } else if (GTK_IS_LABEL(w)) {
            gtk_label_set_text(GTK_LABEL(w), utf8.c_str());
        } else if (GTK_IS_BUTTON(w)) {
            gtk_button_set_label(GTK_BUTTON(w), utf8.c_str());
        }
    }

    // Applies to single-line entries and the entry inside a combo box; multi-line text views are
    // left without a limit.
    void SetTextLimit(int id, int maxChars) override {
        GtkWidget* w = Find(id);
        if (w != nullptr && GTK_IS_COMBO_BOX_TEXT(w) && gtk_combo_box_get_has_entry(GTK_COMBO_BOX(w)))
            w = gtk_bin_get_child(GTK_BIN(w));
        if (w != nullptr && GTK_IS_ENTRY(w)) gtk_entry_set_max_length(GTK_ENTRY(w), maxChars);
    }

    bool GetCheck(int id) override {
        GtkWidget* w = Find(id);
        return w != nullptr && GTK_IS_TOGGLE_BUTTON(w) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
    }

    // Radio buttons are toggle buttons as well: checking one makes GTK clear the others in its
    // group.
    void SetCheck(int id, bool checked) override {
        GtkWidget* w = Find(id);
        if (w != nullptr && GTK_IS_TOGGLE_BUTTON(w)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), checked);
    }

    // Works on the outer widget, so a multi-line edit appears and disappears together with its
    // scrolled window.
    void Show(int id, bool visible) override {
        GtkWidget* w = Outer(id);
        if (w == nullptr) return;
        if (visible)
            gtk_widget_show_all(w);
        else
            gtk_widget_hide(w);
    }

    void Enable(int id, bool enabled) override {
        GtkWidget* w = Outer(id);
        if (w != nullptr) gtk_widget_set_sensitive(w, enabled);
    }

    // -1 stands for no selection, and also for an unknown id or a control that is not a combo box.
    int GetSelection(int id) override {
        GtkWidget* w = Find(id);
        return w != nullptr && GTK_IS_COMBO_BOX(w) ? gtk_combo_box_get_active(GTK_COMBO_BOX(w)) : -1;
    }

    // Also moves the bar back to the low end, so a position must be set after the range.
    void SetProgressRange(int id, int low, int high) override {
        progressLow_[id] = low;
        progressHigh_[id] = high;
        SetProgressPos(id, low);
    }

    void SetProgressPos(int id, int pos) override {
        GtkWidget* w = Find(id);
        if (w == nullptr || !GTK_IS_PROGRESS_BAR(w)) return;
        // Doubles avoid integer division. In a range of 0 to 200, position 50 gives 0.25, and 250
        // gives 1.25, which is cut to 1. An empty or reversed range shows 0 instead of dividing by
        // zero.
        double low = progressLow_[id], high = progressHigh_[id];
        double fraction = high > low ? (pos - low) / (high - low) : 0.0;
        if (fraction < 0) fraction = 0;
        if (fraction > 1) fraction = 1;
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w), fraction);
    }

    void SetPickerFormat(int id, const std::u16string& format) override {
        pickerFormat_[id] = ToUtf8(format);
        // Writes the stored time again so that the entry shows the new format at once.
        SetPickerTime(id, pickerTime_[id]);
    }

    // The entry's text counts only when all six numbers can be read, in the order year, month,
    // day, hour, minute, second. Otherwise the time last set is returned.
    PickerTime GetPickerTime(int id) override {
        PickerTime t = pickerTime_[id];
        GtkWidget* w = Find(id);
        if (w != nullptr && GTK_IS_ENTRY(w)) {
            PickerTime typed;
            if (std::sscanf(gtk_entry_get_text(GTK_ENTRY(w)), "%d-%d-%d %d:%d:%d", &typed.year, &typed.month,
                            &typed.day, &typed.hour, &typed.minute, &typed.second) == 6)
                t = typed;
        }
        return t;
    }

    void SetPickerTime(int id, const PickerTime& time) override {
        pickerTime_[id] = time;
        GtkWidget* w = Find(id);
        std::string format = pickerFormat_.count(id) ? pickerFormat_[id] : "yyyy-MM-dd";
        if (w != nullptr && GTK_IS_ENTRY(w)) gtk_entry_set_text(GTK_ENTRY(w), PickerText(time, format).c_str());
    }

    // Without GTK no box is shown and a question is answered No, so nothing is confirmed that the
    // user never saw.
    int MessageBox(const std::u16string& text, BoxKind kind) override {
        if (!EnsureGtk()) return kind == BoxKind::YesNo ? kIdNo : kIdOk;
        GtkWindow* owner = window_ != nullptr ? GTK_WINDOW(window_) : ActiveHostWindow();
        std::string utf8 = ToUtf8(text);
        // The text is passed as an argument to "%s", so percent signs in it are not taken as
        // format directives.
        GtkWidget* box = gtk_message_dialog_new(owner, GTK_DIALOG_MODAL,
                                                kind == BoxKind::YesNo ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_WARNING,
                                                kind == BoxKind::YesNo ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
                                                utf8.c_str());
        gtk_window_set_title(GTK_WINDOW(box), kTitle);
        // Runs its own nested loop, so posted messages can still reach the dialog's handler while
        // the box is open.
        gint answer = gtk_dialog_run(GTK_DIALOG(box));
        gtk_widget_destroy(box);
        while (gtk_events_pending()) gtk_main_iteration();
        // Closing the box without a button is not a Yes response, so it counts as No.
        if (kind == BoxKind::YesNo) return answer == GTK_RESPONSE_YES ? kIdYes : kIdNo;
        return kIdOk;
    }

private:
    static gboolean Deliver(gpointer data) {
        std::shared_ptr<PostBox> box = *static_cast<std::shared_ptr<PostBox>*>(data);
        PostedMessage m{};
        DialogHandler* handler = nullptr;
        {
            std::lock_guard<std::mutex> guard(box->lock);
            // The queue can be empty: a callback left from an earlier run may already have taken
            // the message of a newer one.
            if (!box->running || box->messages.empty()) return G_SOURCE_REMOVE;
            m = box->messages.front();
            box->messages.pop_front();
            handler = box->handler;
        }
        // Called with the lock released, because the handler may call PostToSelf, which takes the
        // same non-recursive lock.
        handler->OnPostedMessage(m.message, m.wParam, m.lParam);
        return G_SOURCE_REMOVE;
    }

    GtkWidget* Find(int id) {
        auto it = widgets_.find(id);
        return it == widgets_.end() ? nullptr : it->second.inner;
    }
    GtkWidget* Outer(int id) {
        auto it = widgets_.find(id);
        return it == widgets_.end() ? nullptr : it->second.outer;
    }

    void Build(const DialogSpec& spec) {
        ended_ = false;
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), spec.caption);
        gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
        gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
        // Looked up before the new window is shown, so the dialog cannot find itself as its owner.
        if (GtkWindow* owner = ActiveHostWindow()) gtk_window_set_transient_for(GTK_WINDOW(window_), owner);
        gtk_window_set_default_size(GTK_WINDOW(window_), Px(spec.width), Py(spec.height));
        g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkDialogHost::OnDelete), this);
        g_signal_connect(window_, "key-press-event", G_CALLBACK(&GtkDialogHost::OnKey), this);
        GtkWidget* fixed = gtk_fixed_new();
        gtk_widget_set_size_request(fixed, Px(spec.width), Py(spec.height));
        gtk_container_add(GTK_CONTAINER(window_), fixed);
        GSList* radioGroup = nullptr;
        // Controls to hide are collected first, since the show-all call at the end would make them
        // visible again.
        std::vector<GtkWidget*> hidden;
        for (int i = 0; i < spec.controlCount; ++i) {
            const ControlSpec& c = spec.controls[i];
            GtkWidget* inner = nullptr;
            GtkWidget* outer = nullptr;
            switch (c.kind) {
            case ControlKind::GroupBox: inner = gtk_frame_new(c.caption); break;
            case ControlKind::Label:
                inner = gtk_label_new(c.caption);
                gtk_label_set_xalign(GTK_LABEL(inner), 0.0f);
                break;
            case ControlKind::Edit:
                if (c.style & kStyleMultiLine) {
                    inner = gtk_text_view_new();
                    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(inner), GTK_WRAP_WORD_CHAR);
                    // Here inner holds the text and outer is what is placed, shown and disabled.
                    // For other kinds both are the same widget.
                    outer = gtk_scrolled_window_new(nullptr, nullptr);
                    gtk_container_add(GTK_CONTAINER(outer), inner);
                } else {
                    inner = gtk_entry_new();
                    gtk_entry_set_activates_default(GTK_ENTRY(inner), TRUE);
                }
                break;
            case ControlKind::ComboBox:
            case ControlKind::DropList:
                inner = c.kind == ControlKind::ComboBox ? gtk_combo_box_text_new_with_entry() : gtk_combo_box_text_new();
                for (int k = 0; k < c.itemCount; ++k)
                    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(inner), c.items[k]);
                break;
            case ControlKind::PushButton:
            case ControlKind::DefaultButton:
                inner = gtk_button_new_with_label(c.caption);
                // The id travels on the button itself, so one OnClicked serves all push buttons.
                g_object_set_data(G_OBJECT(inner), "control-id", GINT_TO_POINTER(c.id));
                g_signal_connect(inner, "clicked", G_CALLBACK(&GtkDialogHost::OnClicked), this);
                if (c.kind == ControlKind::DefaultButton) {
                    // GTK accepts a widget as the window's default only after it has been marked
                    // as able to be one.
                    gtk_widget_set_can_default(inner, TRUE);
                    gtk_window_set_default(GTK_WINDOW(window_), inner);
                }
                break;
            case ControlKind::RadioButton:
                // The group style starts a new set and later radio buttons join it. With the style
                // on the first and third of three, the first two exclude each other and the third
                // stands apart.
                if (c.style & kStyleGroup) radioGroup = nullptr;
                inner = gtk_radio_button_new_with_label(radioGroup, c.caption);
                // Read again after each button, because adding a member changes the head of GTK's
                // group list.
                radioGroup = gtk_radio_button_get_group(GTK_RADIO_BUTTON(inner));
                break;
            case ControlKind::CheckBox: inner = gtk_check_button_new_with_label(c.caption); break;
            case ControlKind::DatePicker: inner = gtk_entry_new(); break;
            case ControlKind::ProgressBar: inner = gtk_progress_bar_new(); break;
            }
            if (outer == nullptr) outer = inner;
            // Combo boxes take the table's width but keep their natural height, which -1 requests.
            gtk_widget_set_size_request(outer, Px(c.width), c.kind == ControlKind::ComboBox || c.kind == ControlKind::DropList ? -1 : Py(c.height));
            gtk_fixed_put(GTK_FIXED(fixed), outer, Px(c.x), Py(c.y));
            if (c.style & kStyleDisabled) gtk_widget_set_sensitive(outer, FALSE);
            if (c.style & kStyleHidden) hidden.push_back(outer);
            // Controls with id -1 are shown but cannot be looked up. If an id repeats, the last
            // control with it wins.
            if (c.id != -1) widgets_[c.id] = Widget{inner, outer};
        }
        gtk_widget_show_all(fixed);
        for (GtkWidget* w : hidden) gtk_widget_hide(w);
    }

    // Adding 0.5 before the cut rounds to the nearest pixel: 10 units across are 17.5, which
    // becomes 18.
    static int Px(int units) { return static_cast<int>(units * kPixelsPerUnitX + 0.5); }
    static int Py(int units) { return static_cast<int>(units * kPixelsPerUnitY + 0.5); }

    static void OnClicked(GtkButton* button, gpointer self) {
        int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "control-id"));
        static_cast<GtkDialogHost*>(self)->handler_->OnCommand(id);
    }

    // Returning TRUE keeps GTK from destroying the window itself, which RunModal does once the
    // loop has ended.
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
        static_cast<GtkDialogHost*>(self)->handler_->OnCloseRequest();
        return TRUE;  // the handler decides whether the dialog ends
    }

    // Escape counts as the cancel command even if the table has no such button. FALSE lets every
    // other key go on to the focused control.
    static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer self) {
        if (event->keyval != GDK_KEY_Escape) return FALSE;
        static_cast<GtkDialogHost*>(self)->handler_->OnCommand(kIdCancel);
        return TRUE;
    }

    struct Widget {
        GtkWidget* inner;
        GtkWidget* outer;
    };

    std::shared_ptr<PostBox> box_;
    DialogHandler* handler_ = nullptr;
    GtkWidget* window_ = nullptr;
    // Set only while the loop runs, which is how EndDialog knows whether there is one to quit.
    GMainLoop* loop_ = nullptr;
    bool ended_ = false;
    int result_ = -1;
    std::map<int, Widget> widgets_;
    // A missing entry reads as 0, so a bar without a range stays empty.
    std::map<int, int> progressLow_, progressHigh_;
    std::map<int, std::string> pickerFormat_;
    std::map<int, PickerTime> pickerTime_;
};

}  // namespace

std::unique_ptr<DialogHost> NewSystemDialogHost() { return std::make_unique<GtkDialogHost>(); }

}  // namespace platform
}  // namespace pexolin
