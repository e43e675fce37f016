// The GTK backend with a real display (run under Xvfb by the build): each
// dialog opens modally from its control table and its Cancel button ends it;
// on screen, with the longest texts its fields take, no control covers
// another and no label is cut; a message box shows with the library's title
// and answers. Without a display the tests skip, unless
// PEXOLIN_REQUIRE_DISPLAY is set.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pexolin/DialogTables.h"
#include "pexolin/PrepareDeviceWnd.h"
#include "pexolin/SampleInfoWnd.h"
#include "pexolin/platform/DialogHost.h"

namespace {

bool HaveDisplay() {
    static bool ready = gtk_init_check(nullptr, nullptr) != FALSE;
    return ready;
}

#define REQUIRE_DISPLAY()                                                        \
    do {                                                                         \
        if (!HaveDisplay()) {                                                    \
            if (std::getenv("PEXOLIN_REQUIRE_DISPLAY")) FAIL() << "no display";  \
            GTEST_SKIP() << "no display";                                        \
        }                                                                        \
    } while (0)

GtkWidget* FindButton(GtkWidget* widget, const char* label) {
    if (GTK_IS_BUTTON(widget)) {
        const char* text = gtk_button_get_label(GTK_BUTTON(widget));
        if (text != nullptr && std::strcmp(text, label) == 0) return widget;
    }
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* it = children; it != nullptr && found == nullptr; it = it->next)
        found = FindButton(GTK_WIDGET(it->data), label);
    g_list_free(children);
    return found;
}

struct Press {
    std::string title;    // window to look for
    std::string button;   // its button to press
    bool pressed = false;
    bool sawModal = false;
};

// Looks for the window every few milliseconds and presses the button once
// the window is on screen.
gboolean PressWhenShown(gpointer data) {
    auto* press = static_cast<Press*>(data);
    GList* windows = gtk_window_list_toplevels();
    for (GList* it = windows; it != nullptr; it = it->next) {
        GtkWindow* window = GTK_WINDOW(it->data);
        const char* title = gtk_window_get_title(window);
        if (title == nullptr || press->title != title || !gtk_widget_get_visible(GTK_WIDGET(window))) continue;
        press->sawModal = gtk_window_get_modal(window);
        if (GtkWidget* button = FindButton(GTK_WIDGET(window), press->button.c_str())) {
            gtk_button_clicked(GTK_BUTTON(button));
            press->pressed = true;
        }
    }
    g_list_free(windows);
    return press->pressed ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

// A widget on screen: its allocation in the dialog window's coordinates.
struct Placed {
    GtkWidget* widget;
    GdkRectangle box;
};

GtkWindow* ShownWindow(const std::string& title) {
    GtkWindow* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* it = windows; it != nullptr; it = it->next) {
        GtkWindow* window = GTK_WINDOW(it->data);
        const char* t = gtk_window_get_title(window);
        if (t != nullptr && title == t && gtk_widget_get_mapped(GTK_WIDGET(window))) found = window;
    }
    g_list_free(windows);
    return found;
}

void ForEachDescendant(GtkWidget* widget, const std::function<void(GtkWidget*)>& visit) {
    visit(widget);
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* it = children; it != nullptr; it = it->next) ForEachDescendant(GTK_WIDGET(it->data), visit);
        g_list_free(children);
    }
    // A frame's caption is not among its container children.
    if (GTK_IS_FRAME(widget)) {
        if (GtkWidget* caption = gtk_frame_get_label_widget(GTK_FRAME(widget))) visit(caption);
    }
}

bool Contains(const GdkRectangle& outer, const GdkRectangle& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

std::string Describe(GtkWidget* w) {
    std::string out = G_OBJECT_TYPE_NAME(w);
    if (GTK_IS_LABEL(w)) out += std::string(" \"") + gtk_label_get_text(GTK_LABEL(w)) + "\"";
    if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) != nullptr)
        out += std::string(" \"") + gtk_button_get_label(GTK_BUTTON(w)) + "\"";
    if (GTK_IS_FRAME(w) && gtk_frame_get_label(GTK_FRAME(w)) != nullptr)
        out += std::string(" \"") + gtk_frame_get_label(GTK_FRAME(w)) + "\"";
    return out;
}

// Checks the dialog as it is on screen: every shown control lies inside the
// window, no two overlap (a group box and the controls inside it aside), and
// every label has at least the room its text needs.
void CheckLayout(GtkWindow* window) {
    GtkAllocation frame;
    gtk_widget_get_allocation(GTK_WIDGET(window), &frame);
    GdkRectangle client{0, 0, frame.width, frame.height};
    GtkWidget* fixed = gtk_bin_get_child(GTK_BIN(window));
    ASSERT_TRUE(GTK_IS_FIXED(fixed));
    std::vector<Placed> controls;
    GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
    for (GList* it = children; it != nullptr; it = it->next) {
        GtkWidget* w = GTK_WIDGET(it->data);
        if (!gtk_widget_get_visible(w)) continue;
        GtkAllocation a;
        gtk_widget_get_allocation(w, &a);
        controls.push_back(Placed{w, a});
    }
    g_list_free(children);
    ASSERT_FALSE(controls.empty());
    for (size_t i = 0; i < controls.size(); ++i) {
        const Placed& a = controls[i];
        EXPECT_TRUE(Contains(client, a.box)) << Describe(a.widget) << " leaves the dialog";
        for (size_t k = i + 1; k < controls.size(); ++k) {
            const Placed& b = controls[k];
            if (GTK_IS_FRAME(a.widget) && Contains(a.box, b.box)) continue;
            if (GTK_IS_FRAME(b.widget) && Contains(b.box, a.box)) continue;
            GdkRectangle common;
            EXPECT_FALSE(gdk_rectangle_intersect(&a.box, &b.box, &common))
                << Describe(a.widget) << " at " << a.box.x << "," << a.box.y << " " << a.box.width << "x"
                << a.box.height << " overlaps " << Describe(b.widget) << " at " << b.box.x << "," << b.box.y << " "
                << b.box.width << "x" << b.box.height;
        }
    }
    ForEachDescendant(fixed, [](GtkWidget* w) {
        if (!GTK_IS_LABEL(w) || !gtk_widget_get_mapped(w)) return;
        int needWidth = 0, needHeight = 0;
        gtk_widget_get_preferred_width(w, &needWidth, nullptr);
        gtk_widget_get_preferred_height(w, &needHeight, nullptr);
        GtkAllocation a;
        gtk_widget_get_allocation(w, &a);
        EXPECT_GE(a.width, needWidth) << Describe(w) << " is cut";
        EXPECT_GE(a.height, needHeight) << Describe(w) << " is cut";
    });
}

// Gives the labels the longest texts the dialog shows (the patient fields
// come filled to their limits), then, once the window has settled, checks
// the layout and presses Cancel.
struct LayoutCheck {
    std::string title;
    int ticks = 0;
    bool checked = false;
};

void FillLongest(GtkWidget* fixed) {
    ForEachDescendant(fixed, [](GtkWidget* w) {
        if (!GTK_IS_LABEL(w)) return;
        std::string text = gtk_label_get_text(GTK_LABEL(w));
        if (text == "--:--:--") gtk_label_set_text(GTK_LABEL(w), "99:59:59");
        if (text.empty()) gtk_label_set_text(GTK_LABEL(w), "Error of reading:-1");
    });
}

gboolean CheckWhenSettled(gpointer data) {
    auto* check = static_cast<LayoutCheck*>(data);
    GtkWindow* window = ShownWindow(check->title);
    if (window == nullptr) return G_SOURCE_CONTINUE;
    if (check->ticks++ == 0) {
        FillLongest(gtk_bin_get_child(GTK_BIN(window)));
        return G_SOURCE_CONTINUE;
    }
    if (check->ticks < 10) return G_SOURCE_CONTINUE;
    CheckLayout(window);
    check->checked = true;
    if (GtkWidget* cancel = FindButton(GTK_WIDGET(window), "Cancel")) gtk_button_clicked(GTK_BUTTON(cancel));
    return G_SOURCE_REMOVE;
}

// Patient texts at their limits, the name in Chinese.
template <typename Dialog>
void LongestPatient(Dialog& dialog) {
    std::u16string name;
    while (name.size() < static_cast<size_t>(pexolin::kNameChars)) name += u"张伟明";
    name.resize(pexolin::kNameChars);
    dialog.m_patientInfo.SetName(name);
    dialog.m_patientInfo.SetGender(std::u16string(pexolin::kGenderChars, u'W'));
    dialog.m_patientInfo.SetAge(std::u16string(pexolin::kAgeChars, u'9'));
    dialog.m_patientInfo.SetID(std::u16string(pexolin::kPatientIdChars, u'W'));
    dialog.m_patientInfo.SetNote(std::u16string(pexolin::kNoteChars, u'W'));
}

void Prepare(pexolin::CSampleInfoWnd& dialog) { dialog.m_nChannels = 12; }
void Prepare(pexolin::CPrepareDeviceWnd&) {}

// Runs a new dialog of the kind modally, with the model name when one is
// given and with its longest texts when asked.
template <typename Dialog>
int RunDialog(const char* model, bool longest) {
    Dialog dialog;
    Prepare(dialog);
    if (longest) LongestPatient(dialog);
    if (model != nullptr) Dialog::SetModelName(dialog, model);
    return dialog.DoModal();
}

// The library's two dialogs: the data import for a 12-channel recorder and
// the initialisation.
const struct DialogCase {
    const char* title;
    const char* layoutModel;  // model name when the layout is checked
    const char* openModel;    // model name when it is opened and cancelled (null: none)
    bool modalChecked;        // the window is checked to be modal
    int (*run)(const char* model, bool longest);
} kDialogs[] = {
    {"Holter Data Import Dialog", "VT05 PLUS", nullptr, true, &RunDialog<pexolin::CSampleInfoWnd>},
    {"Holter Initialization Dialog", "VT20C", "VT20C", false, &RunDialog<pexolin::CPrepareDeviceWnd>},
};

TEST(GtkDialogs, EachDialogHoldsItsLongestTextsWithoutOverlap) {
    REQUIRE_DISPLAY();
    for (const DialogCase& c : kDialogs) {
        SCOPED_TRACE(c.title);
        pexolin::platform::SetDialogHostFactory(nullptr);
        LayoutCheck check{c.title};
        g_timeout_add(20, &CheckWhenSettled, &check);
        EXPECT_EQ(c.run(c.layoutModel, true), pexolin::platform::kIdCancel);
        EXPECT_TRUE(check.checked);
    }
}

TEST(GtkDialogs, EachDialogOpensAndCancelEndsIt) {
    REQUIRE_DISPLAY();
    for (const DialogCase& c : kDialogs) {
        SCOPED_TRACE(c.title);
        pexolin::platform::SetDialogHostFactory(nullptr);
        Press press{c.title, "Cancel"};
        g_timeout_add(20, &PressWhenShown, &press);
        EXPECT_EQ(c.run(c.openModel, false), pexolin::platform::kIdCancel);
        EXPECT_TRUE(press.pressed);
        if (c.modalChecked) {
            EXPECT_TRUE(press.sawModal);
        }
    }
}

TEST(GtkDialogs, QuestionBoxCarriesTheLibrarysTitle) {
    REQUIRE_DISPLAY();
    std::unique_ptr<pexolin::platform::DialogHost> host = pexolin::platform::NewSystemDialogHost();
    Press press{"Pexolin", "_No"};
    g_timeout_add(20, &PressWhenShown, &press);
    EXPECT_EQ(host->MessageBox(u"Sure?", pexolin::platform::BoxKind::YesNo), pexolin::platform::kIdNo);
    EXPECT_TRUE(press.pressed);
}

}  // namespace
