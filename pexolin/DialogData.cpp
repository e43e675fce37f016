// Data exchange of the dialogs.
#include "pexolin/DialogData.h"

#include <cstdio>

#include "pexolin/base/Log.h"

namespace pexolin {

// Moves values between dialog members and controls in one direction per DataExchange object:
// loading pushes members out, saving pulls control values back in. The first failed check clears
// m_ok and turns later calls on that object into no-ops, so a single Ok() after the last call
// covers them all. RunModalDialog lends the running host to the dialog through a slot for the
// length of the run.
void PatientTexts::LoadPatientTexts(const PatientInfo& info) {
    m_strName = info.GetName();
    m_strGender = info.GetGender();
    m_strAge = info.GetAge();
    m_strID = info.GetID();
    m_strNote = info.GetNote();
}

void PatientTexts::StorePatientTexts(PatientInfo& info) const {
    info.SetName(m_strName);
    info.SetGender(m_strGender);
    info.SetAge(m_strAge);
    info.SetID(m_strID);
    info.SetNote(m_strNote);
}

void DataExchange::Text(int controlId, WideText& value, int maxChars) {
    if (!m_ok) return;
    if (!m_save) {
        m_host.SetText(controlId, value);
        if (maxChars > 0) m_host.SetTextLimit(controlId, maxChars);
        return;
    }
    WideText text = m_host.GetText(controlId);
    // The member is assigned only after this check, so a refused text leaves the old value. With a
    // limit of 63, 63 characters pass and 64 are refused; a limit of 0 switches the check off.
    if (maxChars > 0 && text.size() > static_cast<size_t>(maxChars)) {
        m_host.MessageBox(FormatWide("Please enter no more than %d characters.", maxChars), platform::BoxKind::Ok);
        m_ok = false;
        return;
    }
    value = text;
}

void DataExchange::Check(int controlId, int32_t& value) {
    if (!m_ok) return;
    if (m_save)
        value = m_host.GetCheck(controlId) ? 1 : 0;
    else
        m_host.SetCheck(controlId, value != 0);
}

void DataExchange::Radio(int firstId, int count, int32_t& index) {
    if (!m_ok) return;
    if (m_save) {
        // With no button checked the index stays -1. Loading -1 clears the whole group, because no
        // i equals it.
        index = -1;
        for (int i = 0; i < count; ++i)
            if (m_host.GetCheck(firstId + i)) index = i;
        return;
    }
    for (int i = 0; i < count; ++i) m_host.SetCheck(firstId + i, i == index);
}

void DataExchange::Picker(int controlId, OleDate& value) {
    if (!m_ok) return;
    if (m_save) {
        platform::PickerTime t = m_host.GetPickerTime(controlId);
        value.SetDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second);
        return;
    }
    platform::PickerTime t;
    if (value.IsValid()) {
        t.year = value.GetYear();
        t.month = value.GetMonth();
        t.day = value.GetDay();
        t.hour = value.GetHour();
        t.minute = value.GetMinute();
        t.second = value.GetSecond();
    }
    m_host.SetPickerTime(controlId, t);
}

int RunModalDialog(const platform::DialogSpec& spec, platform::DialogHandler& handler,
                   platform::DialogHost*& hostSlot, const std::function<void()>& afterRun) {
    std::unique_ptr<platform::DialogHost> host = platform::NewDialogHost();
    int result = -1;
    if (host) {
        hostSlot = host.get();
        result = host->RunModal(spec, handler);
        if (afterRun) afterRun();
        // Cleared while the host still exists, so the slot does not dangle once the unique_ptr
        // destroys it.
        hostSlot = nullptr;
    }
    if (result == -1) PEX_LOG_LINE(LogError, "dialog cannot be shown");
    return result;
}

WideText FormatWide(const char* format, ...) {
    // Longer output is cut to 255 characters.
    char buffer[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return WideText();
    return Utf8ToCString(buffer);
}

}  // namespace pexolin
