// The GTK backend with a real display (run under Xvfb by the build): each
// dialog opens modally from its control table and its Cancel button ends it;
// a message box shows with the library's title and answers. Without a
// display the tests skip, unless PEXOLIN_REQUIRE_DISPLAY is set.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <string>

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

TEST(GtkDialogs, DataImportDialogOpensAndCancelEndsIt) {
    REQUIRE_DISPLAY();
    pexolin::platform::SetDialogHostFactory(nullptr);
    Press press{"Holter Data Import Dialog", "Cancel"};
    g_timeout_add(20, &PressWhenShown, &press);
    pexolin::CSampleInfoWnd dialog;
    dialog.m_nChannels = 12;
    EXPECT_EQ(dialog.DoModal(), pexolin::platform::kIdCancel);
    EXPECT_TRUE(press.pressed);
    EXPECT_TRUE(press.sawModal);
}

TEST(GtkDialogs, InitialisationDialogOpensAndCancelEndsIt) {
    REQUIRE_DISPLAY();
    pexolin::platform::SetDialogHostFactory(nullptr);
    Press press{"Holter Initialization Dialog", "Cancel"};
    g_timeout_add(20, &PressWhenShown, &press);
    pexolin::CPrepareDeviceWnd dialog;
    pexolin::CPrepareDeviceWnd::SetModelName(dialog, "VT20C");
    EXPECT_EQ(dialog.DoModal(), pexolin::platform::kIdCancel);
    EXPECT_TRUE(press.pressed);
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
