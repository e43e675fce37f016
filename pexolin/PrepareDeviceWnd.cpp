// The initialisation dialog's presenter.
#include "pexolin/PrepareDeviceWnd.h"

#include "HolterSource/ReadDevice.h"
#include "pexolin/DialogData.h"
#include "pexolin/DialogTables.h"
#include "pexolin/XmlFiles.h"
#include "pexolin/base/Log.h"
#include "pexolin/base/StringTable.h"
#include "pexolin/platform/LocalClock.h"

namespace pexolin {

namespace {

// The rates of the hidden sample-rate list, by index.
constexpr int kListedRates[] = {500, 250, 125};
// Fallback for a sample-rate selection that is not an index of the list, so a write has a rate
// even when nothing is selected.
constexpr int kDefaultRate = 500;

}  // namespace

CPrepareDeviceWnd::CPrepareDeviceWnd() = default;

CPrepareDeviceWnd::~CPrepareDeviceWnd() { TheReadDevice().Close(); }

void CPrepareDeviceWnd::SetModelName(CPrepareDeviceWnd& dialog, const char* modelText) {
    dialog.m_strModelName = Utf8ToCString(modelText);
}

int CPrepareDeviceWnd::DoModal() { return RunModalDialog(InitDialogSpec(), *this, m_host); }

// With false the members go out to the controls, with true the controls come back into the
// members. Load members before the first direction and read them after the second.
bool CPrepareDeviceWnd::UpdateData(bool saveAndValidate) {
    DataExchange dx(*m_host, saveAndValidate);
    dx.Text(kIdcName, m_strName, kNameChars);
    dx.Text(kIdcAge, m_strAge, kAgeChars);
    dx.Text(kIdcPatientId, m_strID, kPatientIdChars);
    dx.Text(kIdcInitNote, m_strNote, kNoteChars);
    dx.Text(kIdcModelName, m_strModelName);
    dx.Text(kIdcGender, m_strGender, kGenderChars);
    dx.Radio(kIdcPaceOff, 3, m_nPaceMode);
    return dx.Ok();
}

bool CPrepareDeviceWnd::OnInitDialog() {
    // A missing or unreadable patient file leaves a new record's values.
    LoadPatientInfo(m_patientInfo, m_strPatientXml);
    LoadPatientTexts(m_patientInfo);
    UpdateData(false);
    return true;
}

void CPrepareDeviceWnd::OnCommand(int controlId) {
    if (controlId == platform::kIdOk) OnBnClickedOk();
    if (controlId == platform::kIdCancel) OnBnClickedCancel();
}

void CPrepareDeviceWnd::OnCloseRequest() { OnBnClickedCancel(); }

intptr_t CPrepareDeviceWnd::OnPostedMessage(uint32_t, uintptr_t, intptr_t) { return 0; }

void CPrepareDeviceWnd::OnBnClickedOk() {
    // When the controls cannot be taken over, the handler leaves before the question is asked, so
    // recorder and patient file stay untouched and the dialog stays open.
    if (!UpdateData(true)) {
        PEX_LOG_LINE(LogError, "UpdateData failed");
        return;
    }
    if (m_host->MessageBox(LoadTableString(kStrConfirmWrite), platform::BoxKind::YesNo) != platform::kIdYes) {
        PEX_LOG_LINE(LogInfo, "user not choice write info");
        return;
    }
    // Only the five edited texts and the moment of the write go to the
    // recorder and the patient file.
    PatientInfo info;
    StorePatientTexts(info);
    platform::LocalTime now = platform::LocalNow();
    // The time enters info before the block is built from it, so the recorder and the patient file
    // carry the same moment.
    info.record_time.SetDateTime(now.year, now.month, now.day, now.hour, now.minute, now.second);

    PatientBlock block{};
    block.detectPace = static_cast<uint8_t>(m_nPaceMode);
    PatientInfoToBlock(info, block);

    int selection = m_host->GetSelection(kIdcSampleRate);
    // Both ends are tested before indexing, because a list without a selection gives no valid
    // index: 1 gives 250, while -1 or 3 gives 500.
    int rate = selection >= 0 && selection < 3 ? kListedRates[selection] : kDefaultRate;

    if (!WritePatienInfo(block, rate)) {
        TheReadDevice().Close();
        PEX_LOG_LINE(LogError, "WritePatienInfo failed");
        m_host->MessageBox(LoadTableString(kStrWriteFailed), platform::BoxKind::Ok);
        return;
    }
    // Reached after a successful write to the recorder, so a failed write leaves the former
    // patient file in place.
    SavePatientInfo(info, m_strPatientXml);
    m_host->MessageBox(LoadTableString(kStrWriteSucceeded), platform::BoxKind::Ok);
    // The texts are fetched again after the message box, and the dialog ends with IDOK if that
    // succeeds.
    if (UpdateData(true)) m_host->EndDialog(platform::kIdOk);
}

void CPrepareDeviceWnd::OnBnClickedCancel() { m_host->EndDialog(platform::kIdCancel); }

}  // namespace pexolin
