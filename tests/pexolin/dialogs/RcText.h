// How a control table reads in the resource file's notation: one generic
// CONTROL statement per control, with the Windows class and style names the
// table's kinds and style bits stand for.
#ifndef TESTS_PEXOLIN_DIALOGS_RCTEXT_H
#define TESTS_PEXOLIN_DIALOGS_RCTEXT_H

#include <string>
#include <vector>

#include "pexolin/platform/DialogHost.h"

namespace rctext {

using pexolin::platform::ControlKind;
using pexolin::platform::ControlSpec;

// Turns an entry of a control table into the line that the resource file should hold for it.
// ControlLine joins the caption, id and position with the class from ClassName and the styles from
// StyleNames. The result is meant for comparison as text, so the order of the style names and the
// punctuation matter as much as the values.
inline const char* ClassName(ControlKind kind) {
    switch (kind) {
    case ControlKind::GroupBox:
    case ControlKind::PushButton:
    case ControlKind::DefaultButton:
    case ControlKind::RadioButton:
    case ControlKind::CheckBox: return "Button";
    case ControlKind::Label: return "Static";
    case ControlKind::Edit: return "Edit";
    case ControlKind::ComboBox:
    case ControlKind::DropList: return "ComboBox";
    case ControlKind::DatePicker: return "SysDateTimePick32";
    case ControlKind::ProgressBar: return "msctls_progress32";
    }
    // The switch has no default, so a compiler can warn about a kind that was added without a
    // class; a value outside the enumeration ends here.
    return "?";
}

// The style that belongs to the kind comes first, followed by the names of the set bits in the
// order of the bits table and not of their values. An edit with border and tab stop gives ES_LEFT,
// WS_BORDER, WS_TABSTOP.
inline std::vector<std::string> StyleNames(const ControlSpec& c) {
    using namespace pexolin::platform;
    std::vector<std::string> names;
    switch (c.kind) {
    case ControlKind::GroupBox: names.push_back("BS_GROUPBOX"); break;
    case ControlKind::PushButton: names.push_back("BS_PUSHBUTTON"); break;
    case ControlKind::DefaultButton: names.push_back("BS_DEFPUSHBUTTON"); break;
    case ControlKind::RadioButton: names.push_back("BS_AUTORADIOBUTTON"); break;
    case ControlKind::CheckBox: names.push_back("BS_AUTOCHECKBOX"); break;
    case ControlKind::Label: names.push_back("SS_LEFT"); break;
    case ControlKind::Edit: names.push_back("ES_LEFT"); break;
    case ControlKind::ComboBox: names.push_back("CBS_DROPDOWN"); break;
    case ControlKind::DropList: names.push_back("CBS_DROPDOWNLIST"); break;
    case ControlKind::DatePicker: names.push_back("DTS_SHORTDATEFORMAT"); break;
    // A progress bar has no style of its own kind, so its list may stay empty.
    case ControlKind::ProgressBar: break;
    }
    struct Bit {
        uint32_t bit;
        const char* name;
    };
    // Changing the order of these rows changes the generated text. Controls in a resource file are
    // visible by default, which is why the hidden bit is written as a negation.
    const Bit bits[] = {
        {kStyleAutoHScroll, "ES_AUTOHSCROLL"}, {kStyleAutoVScroll, "ES_AUTOVSCROLL"},
        {kStyleMultiLine, "ES_MULTILINE"},     {kStyleWantReturn, "ES_WANTRETURN"},
        {kStyleSmooth, "PBS_SMOOTH"},          {kStyleRightAlign, "DTS_RIGHTALIGN"},
        {kStyleBorder, "WS_BORDER"},           {kStyleVScroll, "WS_VSCROLL"},
        {kStyleGroup, "WS_GROUP"},             {kStyleTabStop, "WS_TABSTOP"},
        {kStyleDisabled, "WS_DISABLED"},       {kStyleHidden, "NOT WS_VISIBLE"},
    };
    for (const Bit& b : bits) {
        if (c.style & b.bit) names.push_back(b.name);
    }
    return names;
}

// "CONTROL "caption",id,"class",STYLE | STYLE,x,y,w,h" without indentation.
inline std::string ControlLine(const ControlSpec& c) {
    std::string styles;
    for (const std::string& name : StyleNames(c)) {
        if (!styles.empty()) styles += " | ";
        styles += name;
    }
    // The statement needs something in its style field even when no name applies.
    if (styles.empty()) styles = "0";
    // A label with caption A, id 5, no style bits, position 7,9 and size 50 by 8 gives: CONTROL
    // "A",5,"Static",SS_LEFT,7,9,50,8.
    return "CONTROL \"" + std::string(c.caption) + "\"," + std::to_string(c.id) + ",\"" + ClassName(c.kind) + "\"," +
           styles + "," + std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.width) + "," +
           std::to_string(c.height);
}

}  // namespace rctext

#endif
