// Dialog host on Linux: GTK 3. A dialog is a modal top-level window whose
// controls sit at the table's positions, owned by the host's active window
// when there is one. The modal run is a nested main loop on the calling
// thread; messages posted from other threads reach it through the main
// context's idle queue.
//
// Positions are dialog units, but the theme's widgets need more room than
// the boxes a Windows dialog gives them: an entry is taller than 12 units,
// a label's text can be wider than its box. So each axis is mapped through
// one increasing function of dialog units (DialogAxis): edges keep their
// order, so controls apart in the table stay apart on screen, a control
// inside a group box stays inside it, and the dialog grows to hold them.
#include "pexolin/platform/DialogHost.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "pexolin/base/TextHelpers.h"

namespace pexolin {
namespace platform {

namespace {

// Builds a GTK window from a control table, runs it modally and translates between control ids and
// widgets. RunModal drives the order: Build creates the widgets, Layout places them with one
// DialogAxis across and one down, the handler fills them, and then a main loop runs until
// EndDialog. Signals of the widgets go straight to the handler. Posted messages take a longer
// path, through a locked PostBox and an idle callback, because they may come from another thread
// and may outlast the run. The widget and layout members have no lock and belong to the dialog's
// thread.
constexpr double kPixelsPerUnitX = 1.75;  // a 10-point font's average width / 4
constexpr double kPixelsPerUnitY = 2.0;   // its height / 8
constexpr const char* kTitle = "Pexolin";
// A closed combo box is as tall as an edit box; the table's height also
// holds its drop-down list.
constexpr int kClosedComboUnits = 12;
// Room kept between the lowest and rightmost controls and the dialog's edge.
constexpr int kEdgePixels = 6;

// One axis of a dialog: the least increasing map from dialog units to
// pixels that gives every stretch between two edges at least its scaled
// length and every span (a control's extent) at least the pixels its widget
// needs. Spans are settled in the order of their ends, so one pass over the
// sorted edges finds it.
class DialogAxis {
public:
    explicit DialogAxis(double pixelsPerUnit) : scale_(pixelsPerUnit) {}

    void AddSpan(int start, int end, int needPixels) { spans_.push_back(Span{start, end, needPixels}); }

    // Call after the last AddSpan and before At or Last. Example at 1.75 pixels per unit: a span
    // 10 to 50 that needs 100 pixels starts at 17.5; its scaled end would be 87.5, so the end
    // moves to 117.5, and an edge at 60 follows at 135.
    void Solve() {
        // Starts with 0 so that the dialog's own origin is an edge even when no control begins
        // there.
        edges_.assign(1, 0);
        for (const Span& s : spans_) {
            edges_.push_back(s.start);
            edges_.push_back(s.end);
        }
        std::sort(edges_.begin(), edges_.end());
        edges_.erase(std::unique(edges_.begin(), edges_.end()), edges_.end());
        // The order of ends lets the loop below walk edges and spans together with the single
        // index next.
        std::sort(spans_.begin(), spans_.end(), [](const Span& a, const Span& b) { return a.end < b.end; });
        pixels_.assign(edges_.size(), edges_.front() * scale_);
        size_t next = 0;
        for (size_t i = 1; i < edges_.size(); ++i) {
            // The scaled distance is added to the already settled previous edge, so widening one
            // stretch pushes all later edges along and never makes them overlap.
            pixels_[i] = pixels_[i - 1] + scale_ * (edges_[i] - edges_[i - 1]);
            for (; next < spans_.size() && spans_[next].end == edges_[i]; ++next)
                pixels_[i] = std::max(pixels_[i], pixels_[Index(spans_[next].start)] + spans_[next].needPixels);
        }
    }

    // The pixel of an edge of a span (or of 0).
    int At(int units) const { return static_cast<int>(std::lround(pixels_[Index(units)])); }
    // Pixel of the greatest edge, which Layout uses as the least size of the dialog.
    int Last() const { return static_cast<int>(std::lround(pixels_.back())); }

private:
    struct Span {
        int start, end, needPixels;
    };
    // Position of the value in the sorted edges. It must be one that was added as a start or end,
    // or 0: for a value in between, the next greater edge would be found.
    size_t Index(int units) const {
        return static_cast<size_t>(std::lower_bound(edges_.begin(), edges_.end(), units) - edges_.begin());
    }

    double scale_;
    std::vector<Span> spans_;
    std::vector<int> edges_;
    // pixels_[i] belongs to edges_[i]. The values stay fractional until At or Last rounds them, so
    // rounding does not add up along the axis.
    std::vector<double> pixels_;
};

// gtk_init_check reports a missing display instead of ending the process as gtk_init would. The
// static keeps the first answer, so a failure stays in force for the life of the process.
bool EnsureGtk() {
    static bool ready = gtk_init_check(nullptr, nullptr) != FALSE;
    return ready;
}

// Searches the GTK top-level windows of this process; null when none is active. The caller owns
// the list but not the windows in it, so only the list is freed.
GtkWindow* ActiveHostWindow() {
    GtkWindow* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* it = windows; it != nullptr; it = it->next) {
        GtkWindow* window = GTK_WINDOW(it->data);
        if (gtk_window_is_active(window)) found = window;
    }
    g_list_free(windows);
    return found;
}

// Replaces the tokens of a picker format by zero-padded numbers and copies everything else. With
// "yyyy-MM-dd", year 2024, month 3 and day 7 give "2024-03-07". Tokens are case-sensitive: MM is
// the month, mm the minute.
std::string PickerText(const PickerTime& t, const std::string& format) {
    std::string out;
    for (size_t i = 0; i < format.size();) {
        // Tries one token at position i; on a match it writes the number and moves i past the
        // token. The chain of calls below therefore stops at the first match.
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

// The lock guards all the other members. The handler is set exactly while running is true, so a
// callback that sees running may use it.
struct PostBox {
    std::mutex lock;
    std::deque<PostedMessage> messages;
    bool running = false;
    DialogHandler* handler = nullptr;
};

class GtkDialogHost : public DialogHost {
public:
    GtkDialogHost() : box_(std::make_shared<PostBox>()) {}

    // Returns -1 when GTK cannot start. The table and the handler are kept by pointer and must
    // stay valid until this returns.
    int RunModal(const DialogSpec& spec, DialogHandler& handler) override {
        if (!EnsureGtk()) return -1;
        handler_ = &handler;
        result_ = -1;
        Build(spec);
        {
            std::lock_guard<std::mutex> guard(box_->lock);
            // Opened before OnInitDialog so that the handler, or a thread it starts, can post at
            // once. Such messages wait until a main loop runs.
            box_->running = true;
            box_->handler = &handler;
        }
        handler.OnInitDialog();
        // A handler may call EndDialog from within OnInitDialog, before there is a loop to quit.
        // The window is then never shown and the result is returned directly.
        if (!ended_) {
            gtk_widget_show(window_);
            loop_ = g_main_loop_new(nullptr, FALSE);
            g_main_loop_run(loop_);
            g_main_loop_unref(loop_);
            loop_ = nullptr;
        }
        {
            std::lock_guard<std::mutex> guard(box_->lock);
            // From here PostToSelf answers false, and idle callbacks still queued find nothing to
            // deliver. This comes before the window is destroyed, so no posted message reaches the
            // handler while its controls go away.
            box_->running = false;
            box_->handler = nullptr;
            box_->messages.clear();
        }
        // Destroys the child widgets too, so the pointers to them are dropped right after; lookups
        // by id then find null.
        gtk_widget_destroy(window_);
        window_ = nullptr;
        fixed_ = nullptr;
        spec_ = nullptr;
        placed_.clear();
        widgets_.clear();
        while (gtk_events_pending()) gtk_main_iteration();
        // Cleared only after the pending events are drained, because the signal functions use
        // handler_ without testing it.
        handler_ = nullptr;
        return result_;
    }

    // Quitting the loop only marks it, so the calling handler still runs to its end. With no loop
    // yet, ended_ alone carries the request to RunModal. Both members are unlocked, so call this
    // on the dialog's thread.
    void EndDialog(int result) override {
        result_ = result;
        ended_ = true;
        if (loop_ != nullptr) g_main_loop_quit(loop_);
    }

    // True means queued, not handled. The message goes into the box under the lock, and one idle
    // callback is added for it.
    bool PostToSelf(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        std::shared_ptr<PostBox> box = box_;
        {
            std::lock_guard<std::mutex> guard(box->lock);
            if (!box->running) return false;
            box->messages.push_back(PostedMessage{message, wParam, lParam});
        }
        // The callback owns a heap copy of the shared pointer, which keeps the box alive even if
        // the host is gone by then. GLib runs the deleter when the source is removed, whether or
        // not the callback ran. The default priority ranks above ordinary idle work and GTK's
        // redraws.
        g_idle_add_full(G_PRIORITY_DEFAULT, &GtkDialogHost::Deliver, new std::shared_ptr<PostBox>(box),
                        [](gpointer data) { delete static_cast<std::shared_ptr<PostBox>*>(data); });
        return true;
    }

    // The text of the inner widget as its kind holds it; empty for an unknown id or a kind without
    // text, such as a progress bar. An entry's text belongs to the widget, while the combo box and
    // the text buffer return copies that must be freed.
    std::u16string GetText(int id) override {
        GtkWidget* w = Find(id);
        if (w == nullptr) return std::u16string();
        if (GTK_IS_ENTRY(w)) return Utf8ToCString(gtk_entry_get_text(GTK_ENTRY(w)));
        if (GTK_IS_COMBO_BOX_TEXT(w)) {
            // Null when a list has no selection; the conversion turns that into an empty text, and
            // g_free accepts null.
            gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(w));
            std::u16string out = Utf8ToCString(text);
            g_free(text);
            return out;
        }
        if (GTK_IS_TEXT_VIEW(w)) {
            GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
            GtkTextIter start, end;
            gtk_text_buffer_get_bounds(buffer, &start, &end);
            gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
            std::u16string out = Utf8ToCString(text);
            g_free(text);
            return out;
        }
        if (GTK_IS_LABEL(w)) return Utf8ToCString(gtk_label_get_text(GTK_LABEL(w)));
        if (GTK_IS_BUTTON(w)) return Utf8ToCString(gtk_button_get_label(GTK_BUTTON(w)));
        return std::u16string();
    }

    // A drop-down list without an entry matches no branch and stays unchanged. A new label on a
    // label or button also triggers Layout through its notify signal.
    void SetText(int id, const std::u16string& text) override {
        GtkWidget* w = Find(id);
        if (w == nullptr) return;
        std::string utf8 = ToUtf8(text);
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

    // For an editable combo box the limit belongs to the entry inside it. GTK counts characters,
    // cuts a longer text already there, and takes 0 as no limit.
    void SetTextLimit(int id, int maxChars) override {
        GtkWidget* w = Find(id);
        if (w != nullptr && GTK_IS_COMBO_BOX_TEXT(w) && gtk_combo_box_get_has_entry(GTK_COMBO_BOX(w)))
            w = gtk_bin_get_child(GTK_BIN(w));
        if (w != nullptr && GTK_IS_ENTRY(w)) gtk_entry_set_max_length(GTK_ENTRY(w), maxChars);
    }

    // Check boxes and radio buttons are both toggle buttons in GTK, so one test serves both; other
    // kinds and unknown ids read as unchecked.
    bool GetCheck(int id) override {
        GtkWidget* w = Find(id);
        return w != nullptr && GTK_IS_TOGGLE_BUTTON(w) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
    }

    void SetCheck(int id, bool checked) override {
        GtkWidget* w = Find(id);
        if (w != nullptr && GTK_IS_TOGGLE_BUTTON(w)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), checked);
    }

    // Works on the outer widget, so a multi-line edit appears and disappears with its scroll
    // frame; show_all brings back the text view inside it as well.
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

    int GetSelection(int id) override {
        GtkWidget* w = Find(id);
        return w != nullptr && GTK_IS_COMBO_BOX(w) ? gtk_combo_box_get_active(GTK_COMBO_BOX(w)) : -1;
    }

    // Keeps the range, since GTK's bar knows only a fraction, and moves the bar to its low end.
    void SetProgressRange(int id, int low, int high) override {
        progressLow_[id] = low;
        progressHigh_[id] = high;
        SetProgressPos(id, low);
    }

    void SetProgressPos(int id, int pos) override {
        GtkWidget* w = Find(id);
        if (w == nullptr || !GTK_IS_PROGRESS_BAR(w)) return;
        double low = progressLow_[id], high = progressHigh_[id];
        // Range 0 to 200 with position 50 gives 0.25. An empty or reversed range, or one never
        // set, shows an empty bar instead of dividing by zero; positions outside the range are
        // clamped below.
        double fraction = high > low ? (pos - low) / (high - low) : 0.0;
        if (fraction < 0) fraction = 0;
        if (fraction > 1) fraction = 1;
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w), fraction);
    }

    // Writes the stored time again in the new format, which replaces anything typed. Before a time
    // has been set, that is PickerTime's default.
    void SetPickerFormat(int id, const std::u16string& format) override {
        pickerFormat_[id] = ToUtf8(format);
        SetPickerTime(id, pickerTime_[id]);
    }

    // The typed text counts only when all six numbers can be read: "2024-05-06 07:08:09" does,
    // "2024-05-06" gives three and leaves the last time set in force.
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

    // Stores the full time even when the format shows only part of it, so GetPickerTime can still
    // return the hidden fields.
    void SetPickerTime(int id, const PickerTime& time) override {
        pickerTime_[id] = time;
        GtkWidget* w = Find(id);
        std::string format = pickerFormat_.count(id) ? pickerFormat_[id] : "yyyy-MM-dd";
        if (w != nullptr && GTK_IS_ENTRY(w)) gtk_entry_set_text(GTK_ENTRY(w), PickerText(time, format).c_str());
    }

    int MessageBox(const std::u16string& text, BoxKind kind) override {
        // Without GTK no box can be shown; a question then counts as answered No and a notice as
        // confirmed.
        if (!EnsureGtk()) return kind == BoxKind::YesNo ? kIdNo : kIdOk;
        GtkWindow* owner = window_ != nullptr ? GTK_WINDOW(window_) : ActiveHostWindow();
        std::string utf8 = ToUtf8(text);
        // The text is passed as an argument of "%s", so percent signs in it are shown as they are.
        GtkWidget* box = gtk_message_dialog_new(owner, GTK_DIALOG_MODAL,
                                                kind == BoxKind::YesNo ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_WARNING,
                                                kind == BoxKind::YesNo ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
                                                utf8.c_str());
        gtk_window_set_title(GTK_WINDOW(box), kTitle);
        // Runs a nested main loop, so posted messages can still reach the handler while the box is
        // open. Closing the box gives a response other than Yes, which counts as No for a
        // question.
        gint answer = gtk_dialog_run(GTK_DIALOG(box));
        gtk_widget_destroy(box);
        while (gtk_events_pending()) gtk_main_iteration();
        if (kind == BoxKind::YesNo) return answer == GTK_RESPONSE_YES ? kIdYes : kIdNo;
        return kIdOk;
    }

private:
    // Runs on the thread of the main loop and takes at most one message. Removing the source
    // afterwards matches the one callback that each post adds.
    static gboolean Deliver(gpointer data) {
        std::shared_ptr<PostBox> box = *static_cast<std::shared_ptr<PostBox>*>(data);
        PostedMessage m{};
        DialogHandler* handler = nullptr;
        {
            std::lock_guard<std::mutex> guard(box->lock);
            if (!box->running || box->messages.empty()) return G_SOURCE_REMOVE;
            m = box->messages.front();
            box->messages.pop_front();
            handler = box->handler;
        }
        // Called without the lock: the handler may post again, and PostToSelf would block on a
        // lock already held by this thread.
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

    // Creates the widgets in table order, then lays them out. The window itself stays unshown
    // until the handler has filled the controls.
    void Build(const DialogSpec& spec) {
        ended_ = false;
        spec_ = &spec;
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), spec.caption);
        gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
        // A window that cannot be resized takes the size its content asks for, so it follows when
        // Layout changes that size.
        gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
        if (GtkWindow* owner = ActiveHostWindow()) gtk_window_set_transient_for(GTK_WINDOW(window_), owner);
        g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkDialogHost::OnDelete), this);
        g_signal_connect(window_, "key-press-event", G_CALLBACK(&GtkDialogHost::OnKey), this);
        fixed_ = gtk_fixed_new();
        gtk_container_add(GTK_CONTAINER(window_), fixed_);
        GSList* radioGroup = nullptr;
        std::vector<GtkWidget*> hidden;
        placed_.clear();
        for (int i = 0; i < spec.controlCount; ++i) {
            const ControlSpec& c = spec.controls[i];
            GtkWidget* inner = nullptr;
            GtkWidget* outer = nullptr;
            switch (c.kind) {
            case ControlKind::GroupBox: inner = gtk_frame_new(c.caption); break;
            case ControlKind::Label:
                inner = gtk_label_new(c.caption);
                gtk_label_set_xalign(GTK_LABEL(inner), 0.0f);
                gtk_label_set_yalign(GTK_LABEL(inner), 0.5f);
                break;
            case ControlKind::Edit:
                if (c.style & kStyleMultiLine) {
                    inner = gtk_text_view_new();
                    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(inner), GTK_WRAP_WORD_CHAR);
                    outer = gtk_scrolled_window_new(nullptr, nullptr);
                    gtk_container_add(GTK_CONTAINER(outer), inner);
                } else {
                    inner = gtk_entry_new();
                    // Return in a single-line edit presses the default button, which reaches
                    // OnCommand like a click.
                    gtk_entry_set_activates_default(GTK_ENTRY(inner), TRUE);
                    // The table's width governs, not the theme's default.
                    gtk_entry_set_width_chars(GTK_ENTRY(inner), 1);
                }
                break;
            case ControlKind::ComboBox:
            case ControlKind::DropList:
                inner = c.kind == ControlKind::ComboBox ? gtk_combo_box_text_new_with_entry() : gtk_combo_box_text_new();
                for (int k = 0; k < c.itemCount; ++k)
                    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(inner), c.items[k]);
                if (c.kind == ControlKind::ComboBox)
                    gtk_entry_set_width_chars(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(inner))), 1);
                break;
            case ControlKind::PushButton:
            case ControlKind::DefaultButton:
                inner = gtk_button_new_with_label(c.caption);
                // Stored on the button so that the one click function can tell which control was
                // pressed.
                g_object_set_data(G_OBJECT(inner), "control-id", GINT_TO_POINTER(c.id));
                g_signal_connect(inner, "clicked", G_CALLBACK(&GtkDialogHost::OnClicked), this);
                if (c.kind == ControlKind::DefaultButton) {
                    gtk_widget_set_can_default(inner, TRUE);
                    gtk_window_set_default(GTK_WINDOW(window_), inner);
                }
                break;
            case ControlKind::RadioButton:
                // Radio buttons join the group of the one before them in the table; the group
                // style starts a new one. With the style on the first and third of four, the pairs
                // 1-2 and 3-4 exclude each other separately.
                if (c.style & kStyleGroup) radioGroup = nullptr;
                inner = gtk_radio_button_new_with_label(radioGroup, c.caption);
                radioGroup = gtk_radio_button_get_group(GTK_RADIO_BUTTON(inner));
                break;
            case ControlKind::CheckBox: inner = gtk_check_button_new_with_label(c.caption); break;
            case ControlKind::DatePicker:
                inner = gtk_entry_new();
                // Room for "yyyy-MM-dd HH:mm:ss".
                gtk_entry_set_width_chars(GTK_ENTRY(inner), 19);
                break;
            case ControlKind::ProgressBar: inner = gtk_progress_bar_new(); break;
            }
            if (outer == nullptr) outer = inner;
            // A text set later can need more room: lay the dialog out again.
            if (GTK_IS_LABEL(inner) || GTK_IS_BUTTON(inner))
                g_signal_connect(inner, "notify::label", G_CALLBACK(&GtkDialogHost::OnLabelChanged), this);
            // The position is provisional; Layout moves the widget once all controls exist.
            gtk_fixed_put(GTK_FIXED(fixed_), outer, 0, 0);
            placed_.push_back(Placed{&c, outer});
            if (c.style & kStyleDisabled) gtk_widget_set_sensitive(outer, FALSE);
            if (c.style & kStyleHidden) hidden.push_back(outer);
            // Controls with id -1 cannot be looked up, but they are in placed_ and so take part in
            // the layout.
            if (c.id != -1) widgets_[c.id] = Widget{inner, outer};
        }
        gtk_widget_show_all(fixed_);
        // The call above shows everything in the container, so the controls marked hidden are
        // hidden again after it.
        for (GtkWidget* w : hidden) gtk_widget_hide(w);
        Layout();
    }

    // The table's box of a control in dialog units (a closed combo box).
    static GdkRectangle TableBox(const ControlSpec& c) {
        bool combo = c.kind == ControlKind::ComboBox || c.kind == ControlKind::DropList;
        return GdkRectangle{c.x, c.y, c.width, combo ? std::min(c.height, kClosedComboUnits) : c.height};
    }

    // The box a control is laid out in: a label beside a taller field on its
    // row takes the field's height, so that its text centres on the field's
    // as on Windows, where the label's box is centred on the field's.
    GdkRectangle UnitBox(const ControlSpec& c) const {
        GdkRectangle box = TableBox(c);
        if (c.kind != ControlKind::Label) return box;
        for (const Placed& p : placed_) {
            const ControlSpec& f = *p.spec;
            if (f.kind == ControlKind::Label || f.kind == ControlKind::GroupBox) continue;
            GdkRectangle field = TableBox(f);
            // Beside means no overlap across; the next test asks that the field cover the label's
            // full height.
            bool beside = field.x >= box.x + box.width || field.x + field.width <= box.x;
            if (beside && field.y <= box.y && field.y + field.height >= box.y + box.height) {
                box.y = field.y;
                box.height = field.height;
                break;
            }
        }
        return box;
    }

    // Places every control, hidden ones too (so showing one later needs no
    // new layout), at the least positions that give each widget its room.
    void Layout() {
        if (spec_ == nullptr || fixed_ == nullptr) return;
        DialogAxis across(kPixelsPerUnitX), down(kPixelsPerUnitY);
        across.AddSpan(0, spec_->width, 0);
        down.AddSpan(0, spec_->height, 0);
        for (const Placed& p : placed_) {
            GdkRectangle box = UnitBox(*p.spec);
            // Drops the size set by an earlier layout; otherwise the preferred size would include
            // it and a control could not shrink again after a shorter text.
            gtk_widget_set_size_request(p.widget, -1, -1);
            int width = 0, height = 0;
            gtk_widget_get_preferred_width(p.widget, &width, nullptr);
            gtk_widget_get_preferred_height_for_width(p.widget, width, &height, nullptr);
            across.AddSpan(box.x, box.x + box.width, width);
            if (p.spec->kind != ControlKind::GroupBox) {
                down.AddSpan(box.y, box.y + box.height, height);
                continue;
            }
            // A group box's caption sits above the first control inside it.
            int top = box.y + box.height;
            for (const Placed& q : placed_) {
                GdkRectangle inner = UnitBox(*q.spec);
                // A box lies inside itself by the test used here, so it is left out; otherwise top
                // would always become its own upper edge.
                if (&q != &p && Inside(inner, box)) top = std::min(top, inner.y);
            }
            // With a box from y 10 whose first control is at 22, the 12 units between give 24
            // pixels; a frame that needs 30 moves that control and what follows down. With nothing
            // inside, top is the box's lower edge.
            down.AddSpan(box.y, top, height);
            down.AddSpan(box.y, box.y + box.height, height);
        }
        across.Solve();
        down.Solve();
        int right = 0, bottom = 0;
        for (const Placed& p : placed_) {
            GdkRectangle box = UnitBox(*p.spec);
            int x = across.At(box.x), y = down.At(box.y);
            int x2 = across.At(box.x + box.width), y2 = down.At(box.y + box.height);
            gtk_fixed_move(GTK_FIXED(fixed_), p.widget, x, y);
            // The size is the difference of two rounded edges, so controls that share an edge in
            // the table meet exactly on screen.
            gtk_widget_set_size_request(p.widget, x2 - x, y2 - y);
            right = std::max(right, x2);
            bottom = std::max(bottom, y2);
        }
        gtk_widget_set_size_request(fixed_, std::max(across.Last(), right + kEdgePixels),
                                    std::max(down.Last(), bottom + kEdgePixels));
    }

    // Touching edges count as inside.
    static bool Inside(const GdkRectangle& a, const GdkRectangle& box) {
        return a.x >= box.x && a.y >= box.y && a.x + a.width <= box.x + box.width &&
               a.y + a.height <= box.y + box.height;
    }

    static void OnLabelChanged(GObject*, GParamSpec*, gpointer self) { static_cast<GtkDialogHost*>(self)->Layout(); }

    static void OnClicked(GtkButton* button, gpointer self) {
        int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "control-id"));
        static_cast<GtkDialogHost*>(self)->handler_->OnCommand(id);
    }

    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
        static_cast<GtkDialogHost*>(self)->handler_->OnCloseRequest();
        return TRUE;  // the handler decides whether the dialog ends
    }

    // Escape sends Cancel whether or not the table has such a button. Other keys return FALSE and
    // go on to GTK's own handling, which typing and the default button rely on.
    static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer self) {
        if (event->keyval != GDK_KEY_Escape) return FALSE;
        static_cast<GtkDialogHost*>(self)->handler_->OnCommand(kIdCancel);
        return TRUE;
    }

    // The inner widget holds the text or state, the outer one sits in the dialog. They differ only
    // for a multi-line edit, whose text view is wrapped in a scrolled window.
    struct Widget {
        GtkWidget* inner;
        GtkWidget* outer;
    };
    struct Placed {
        const ControlSpec* spec;
        GtkWidget* widget;  // the outer widget, the one in the dialog
    };

    // Shared with the queued idle callbacks, so it can outlive this host.
    std::shared_ptr<PostBox> box_;
    DialogHandler* handler_ = nullptr;
    GtkWidget* window_ = nullptr;
    GtkWidget* fixed_ = nullptr;
    const DialogSpec* spec_ = nullptr;
    std::vector<Placed> placed_;
    GMainLoop* loop_ = nullptr;
    bool ended_ = false;
    int result_ = -1;
    std::map<int, Widget> widgets_;
    // These maps are keyed by control id and are not cleared when a run ends, so a later run on
    // the same host starts with their last values.
    std::map<int, int> progressLow_, progressHigh_;
    std::map<int, std::string> pickerFormat_;
    std::map<int, PickerTime> pickerTime_;
};

}  // namespace

std::unique_ptr<DialogHost> NewSystemDialogHost() { return std::make_unique<GtkDialogHost>(); }

}  // namespace platform
}  // namespace pexolin
