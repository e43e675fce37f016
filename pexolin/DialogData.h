// Data exchange between a dialog's members and its controls, as both
// dialogs do it: a text with its character limit, a check box, a radio
// group as an index, a picker as a date. Loading sets the control (and its
// limit); saving reads it and, for a text over its limit, shows the
// platform's validation message and fails.
#ifndef PEXOLIN_DIALOGDATA_H
#define PEXOLIN_DIALOGDATA_H

#include <cstdarg>
#include <functional>

#include "pexolin/base/OleDate.h"
#include "pexolin/base/PatientModel.h"
#include "pexolin/base/TextHelpers.h"
#include "pexolin/platform/DialogHost.h"

namespace pexolin {

class DataExchange {
public:
    DataExchange(platform::DialogHost& host, bool save) : m_host(host), m_save(save) {}

    // False once a saved value failed its check; later calls do nothing.
    bool Ok() const { return m_ok; }

    void Text(int controlId, WideText& value, int maxChars = 0);
    void Check(int controlId, int32_t& value);
    // The radio buttons firstId, firstId + 1, ... as the index of the checked one.
    void Radio(int firstId, int count, int32_t& index);
    void Picker(int controlId, OleDate& value);

private:
    platform::DialogHost& m_host;
    bool m_save;
    bool m_ok = true;
};

// The five patient texts both dialogs edit, taken from a patient record and
// put back into one.
struct PatientTexts {
    void LoadPatientTexts(const PatientInfo& info);
    void StorePatientTexts(PatientInfo& info) const;

    WideText m_strName;
    WideText m_strGender;
    WideText m_strAge;
    WideText m_strID;
    WideText m_strNote;
};

// Runs the dialog modally on the backend in force, with hostSlot pointing
// at the running host until it returns; afterRun (when given) runs while the
// host still exists. The dialog's result, or -1 (logged) when it cannot be
// shown.
int RunModalDialog(const platform::DialogSpec& spec, platform::DialogHandler& handler,
                   platform::DialogHost*& hostSlot, const std::function<void()>& afterRun = nullptr);

// printf-style formatting of a short narrow text into a wide text.
WideText FormatWide(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace pexolin

#endif
