// The initialisation dialog (dialog 102, "Holter Initialization Dialog"):
// the user edits the patient data and picks the pace detection; OK, after a
// Yes/No confirmation, writes a new patient block stamped with the current
// time to the recorder, checks it by reading it back, saves the patient
// file and ends with IDOK. A failed write closes the recorder and leaves the
// dialog open with an error message.
#ifndef PEXOLIN_PREPAREDEVICEWND_H
#define PEXOLIN_PREPAREDEVICEWND_H

#include <cstdint>

#include "pexolin/DialogData.h"
#include "pexolin/base/PatientModel.h"
#include "pexolin/base/TextHelpers.h"
#include "pexolin/platform/DialogHost.h"

namespace pexolin {

class CPrepareDeviceWnd : public platform::DialogHandler, public PatientTexts {
public:
    CPrepareDeviceWnd();
    // Closes the recorder when it is open.
    ~CPrepareDeviceWnd() override;
    CPrepareDeviceWnd(const CPrepareDeviceWnd&) = delete;
    CPrepareDeviceWnd& operator=(const CPrepareDeviceWnd&) = delete;

    // Sets m_strModelName from the recorder's UTF-8 model text (null: "").
    static void SetModelName(CPrepareDeviceWnd& dialog, const char* modelText);

    // Runs the dialog modally on the backend in force: IDOK, IDCANCEL, or -1
    // when it cannot be shown.
    int DoModal();

    // Handlers.
    bool OnInitDialog() override;
    void OnCommand(int controlId) override;
    void OnCloseRequest() override;
    intptr_t OnPostedMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    void OnBnClickedOk();
    void OnBnClickedCancel();

    int32_t m_nPaceMode = 0;  // 0 OFF, 1 LOW, 2 HIGH
    PatientInfo m_patientInfo;
    WideText m_strPatientXml;
    WideText m_strModelName;

private:
    bool UpdateData(bool saveAndValidate);

    platform::DialogHost* m_host = nullptr;
};

}  // namespace pexolin

#endif
