// Dialog host on Windows: real modal dialogs from the library's resources
// (dialogs 101 and 102 of Pexolin.rc) with DialogBoxParamW under the
// library's own instance handle; combo-box lists come from the control
// table. Message boxes are titled with the library's module name.
#include "pexolin/platform/DialogHost.h"

#include <windows.h>
#include <commctrl.h>
// The host interface's method is MessageBox; the system's macro would rename it.
#undef MessageBox

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "pexolin/base/TextHelpers.h"
#include "pexolin/platform/win32/Module.h"

namespace pexolin {
namespace platform {

namespace {

// Runs a modal dialog for a caller's handler and gives that handler access to the controls by id.
// RunModal keeps the spec and handler and sends its own address to Proc, which records the window,
// fills the lists and then forwards commands, close requests and posted messages. The control
// methods work on dialog_, so they have a dialog only between WM_INITDIALOG and the end of
// DialogBoxParamW. The result given to EndDialog comes back from RunModal.
const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// Both character types are 16 bits wide on Windows, so the units are copied unchanged, and the
// explicit size keeps embedded nulls.
std::u16string FromWide(const std::wstring& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

// GetActiveWindow sees only windows of the calling thread; when it finds none, the dialog or
// message box has no owner.
HWND ActiveOwner() {
    HWND active = GetActiveWindow();
    return active != nullptr ? active : nullptr;
}

class Win32DialogHost : public DialogHost {
public:
    int RunModal(const DialogSpec& spec, DialogHandler& handler) override {
        // The date picker and progress bar classes must exist before a template that uses them is
        // created, or the dialog cannot be made.
        INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_DATE_CLASSES | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        spec_ = &spec;
        handler_ = &handler;
        // Blocks in the system's own message loop until the dialog ends. The last argument reaches
        // Proc as the lParam of WM_INITDIALOG, which is how the static procedure finds this
        // object.
        INT_PTR result = DialogBoxParamW(LibraryInstance(), MAKEINTRESOURCEW(spec.id), ActiveOwner(),
                                         &Win32DialogHost::Proc, reinterpret_cast<LPARAM>(this));
        // From here on PostToSelf returns false and EndDialog does nothing, as the window is gone.
        dialog_ = nullptr;
        handler_ = nullptr;
        return result == -1 ? -1 : static_cast<int>(result);
    }

    void EndDialog(int result) override {
        // The system's EndDialog only marks the dialog as ended; it closes after Proc has
        // returned.
        if (dialog_ != nullptr) ::EndDialog(dialog_, result);
    }

    bool PostToSelf(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        HWND dialog = dialog_;
        if (dialog == nullptr) return false;
        NoteOwnMessage(message);
        return PostMessageW(dialog, message, wParam, lParam) != FALSE;
    }

    std::u16string GetText(int id) override {
        HWND item = GetDlgItem(dialog_, id);
        if (item == nullptr) return std::u16string();
        int length = GetWindowTextLengthW(item);
        // One unit more than the text leaves space for the terminator: a length of 5 gives a
        // buffer of 6, and the resize below cuts it to the units really copied.
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        int n = GetWindowTextW(item, &text[0], length + 1);
        text.resize(static_cast<size_t>(n > 0 ? n : 0));
        return FromWide(text);
    }

    void SetText(int id, const std::u16string& text) override { SetDlgItemTextW(dialog_, id, Wide(text)); }

    void SetTextLimit(int id, int maxChars) override {
        wchar_t className[32] = {};
        HWND item = GetDlgItem(dialog_, id);
        GetClassNameW(item, className, 32);
        // A combo box takes its limit through a message of its own; every other class is treated
        // as an edit control. The comparison ignores case, as window class names do.
        UINT message = lstrcmpiW(className, L"ComboBox") == 0 ? CB_LIMITTEXT : EM_LIMITTEXT;
        SendMessageW(item, message, static_cast<WPARAM>(maxChars), 0);
    }

    bool GetCheck(int id) override { return IsDlgButtonChecked(dialog_, id) == BST_CHECKED; }
    void SetCheck(int id, bool checked) override { CheckDlgButton(dialog_, id, checked ? BST_CHECKED : BST_UNCHECKED); }
    void Show(int id, bool visible) override { ShowWindow(GetDlgItem(dialog_, id), visible ? SW_SHOW : SW_HIDE); }
    void Enable(int id, bool enabled) override { EnableWindow(GetDlgItem(dialog_, id), enabled ? TRUE : FALSE); }

    int GetSelection(int id) override {
        LRESULT index = SendDlgItemMessageW(dialog_, id, CB_GETCURSEL, 0, 0);
        return index == CB_ERR ? -1 : static_cast<int>(index);
    }

    void SetProgressRange(int id, int low, int high) override {
        // The 32-bit form of the message is used because the older PBM_SETRANGE holds only 16 bits
        // for each limit.
        SendDlgItemMessageW(dialog_, id, PBM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
        SendDlgItemMessageW(dialog_, id, PBM_SETSTEP, 1, 0);
    }
    void SetProgressPos(int id, int pos) override {
        SendDlgItemMessageW(dialog_, id, PBM_SETPOS, static_cast<WPARAM>(pos), 0);
    }

    void SetPickerFormat(int id, const std::u16string& format) override {
        SendDlgItemMessageW(dialog_, id, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(Wide(format)));
    }

    PickerTime GetPickerTime(int id) override {
        SYSTEMTIME st{};
        PickerTime t;
        // If the picker holds no time, for example because its check box is cleared, t is returned
        // as PickerTime constructs it.
        if (SendDlgItemMessageW(dialog_, id, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) == GDT_VALID) {
            t.year = st.wYear;
            t.month = st.wMonth;
            t.day = st.wDay;
            t.hour = st.wHour;
            t.minute = st.wMinute;
            t.second = st.wSecond;
        }
        return t;
    }

    void SetPickerTime(int id, const PickerTime& t) override {
        SYSTEMTIME st{};
        st.wYear = static_cast<WORD>(t.year);
        st.wMonth = static_cast<WORD>(t.month);
        st.wDay = static_cast<WORD>(t.day);
        st.wHour = static_cast<WORD>(t.hour);
        st.wMinute = static_cast<WORD>(t.minute);
        st.wSecond = static_cast<WORD>(t.second);
        SendDlgItemMessageW(dialog_, id, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    }

    int MessageBox(const std::u16string& text, BoxKind kind) override {
        // An open dialog owns the box and is therefore disabled while the box is up.
        HWND owner = dialog_ != nullptr ? static_cast<HWND>(dialog_) : ActiveOwner();
        UINT style = kind == BoxKind::YesNo ? (MB_YESNO | MB_ICONQUESTION) : (MB_OK | MB_ICONEXCLAMATION);
        int answer = ::MessageBoxW(owner, Wide(text), LibraryTitle().c_str(), style);
        // Whatever is not a Yes counts as No, including a box that could not be shown.
        if (kind == BoxKind::YesNo) return answer == IDYES ? kIdYes : kIdNo;
        return kIdOk;
    }

private:
    static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            auto* self = reinterpret_cast<Win32DialogHost*>(lParam);
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            self->dialog_ = dialog;
            self->FillLists();
            self->handler_->OnInitDialog();
            return TRUE;
        }
        auto* self = reinterpret_cast<Win32DialogHost*>(GetWindowLongPtrW(dialog, DWLP_USER));
        if (self == nullptr || self->handler_ == nullptr) return FALSE;
        switch (message) {
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
                self->handler_->OnCommand(LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE: self->handler_->OnCloseRequest(); return TRUE;
        default:
            // The dialog manager's own messages from WM_USER on (DM_GETDEFID,
            // DM_SETDEFID, DM_REPOSITION) go on to it.
            if (self->IsOwnMessage(message)) {
                LRESULT result = self->handler_->OnPostedMessage(message, wParam, lParam);
                SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
                return TRUE;
            }
            return FALSE;
        }
    }

    void FillLists() {
        for (int i = 0; i < spec_->controlCount; ++i) {
            const ControlSpec& c = spec_->controls[i];
            for (int k = 0; k < c.itemCount; ++k) {
                std::u16string item = Utf8ToCString(c.items[k]);
                SendDlgItemMessageW(dialog_, c.id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item)));
            }
        }
    }

    // The message numbers posted through PostToSelf, from any thread.
    void NoteOwnMessage(uint32_t message) {
        std::lock_guard<std::mutex> guard(ownLock_);
        if (std::find(own_.begin(), own_.end(), message) == own_.end()) own_.push_back(message);
    }
    bool IsOwnMessage(UINT message) {
        std::lock_guard<std::mutex> guard(ownLock_);
        return std::find(own_.begin(), own_.end(), message) != own_.end();
    }

    const DialogSpec* spec_ = nullptr;
    DialogHandler* handler_ = nullptr;
    std::atomic<HWND> dialog_{nullptr};
    std::mutex ownLock_;
    std::vector<uint32_t> own_;
};

}  // namespace

std::unique_ptr<DialogHost> NewSystemDialogHost() { return std::make_unique<Win32DialogHost>(); }

}  // namespace platform
}  // namespace pexolin
