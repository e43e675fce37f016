// The data-import dialog (dialog 101, "Holter Data Import Dialog") and the
// two threads of a read. The user reviews the patient data read from the
// recorder and presses OK; the dialog starts the message thread
// (MsgThreadProc) and the read worker (ReadDataThreadProc), shows the
// progress and the recorded duration, and ends with IDOK after a completed
// read. After a failed read it shows "Error of reading:%d", removes the
// files this read wrote and can only be left with Cancel.
//
// While a read runs the named flag "ReadDevice" is set, and OK, Cancel and
// closing do nothing (also when another process's read holds the flag). Any
// process of the same user can stop a read with the flag "StopEvent".
#ifndef PEXOLIN_SAMPLEINFOWND_H
#define PEXOLIN_SAMPLEINFOWND_H

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "pexolin/DialogData.h"
#include "pexolin/base/PatientModel.h"
#include "pexolin/base/TextHelpers.h"
#include "pexolin/platform/DialogHost.h"
#include "pexolin/platform/NamedFlag.h"

namespace pexolin {

// The dialog's own message (WM_USER+5) and its codes (wParam).
constexpr uint32_t kReadDeviceMessage = platform::kUserMessage + 5;
enum ReadEventCode : uintptr_t {
    ReadEventSetup = 0,     // lParam: samples per channel of a recording of maximum length
    ReadEventProgress = 1,  // lParam: samples per channel read so far
    ReadEventEnd = 2,       // lParam: 0 success, else failure
    ReadEventStart = 3,
};
// Codes of the thread messages to the message thread (their identifier is
// the data format of the read).
constexpr uintptr_t kReaderProgress = 1;
constexpr uintptr_t kReaderEnd = 4;

class CSampleInfoWnd : public platform::DialogHandler, public PatientTexts {
public:
    CSampleInfoWnd();
    // Joins the read's threads, lets go of "ReadDevice" and closes the recorder.
    ~CSampleInfoWnd() override;
    CSampleInfoWnd(const CSampleInfoWnd&) = delete;
    CSampleInfoWnd& operator=(const CSampleInfoWnd&) = delete;

    // Sets m_strModelName from the recorder's UTF-8 model text (null: "").
    static void SetModelName(CSampleInfoWnd& dialog, const char* modelText);

    // Runs the dialog modally on the backend in force: IDOK, IDCANCEL, or -1
    // when it cannot be shown. The read's threads have ended when it returns.
    int DoModal();

    // Handlers.
    bool OnInitDialog() override;
    void OnCommand(int controlId) override;
    void OnCloseRequest() override;
    intptr_t OnPostedMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    void OnBnClickedOk();
    void OnBnClickedCancel();
    void OnClose();
    intptr_t OnReadDeviceEvent(uintptr_t wParam, intptr_t lParam);

    OleDate m_recordFrom;
    WideText m_strDuration;
    WideText m_strModelName;
    int32_t m_nMaxRecordSeconds = 0;
    int32_t m_nMode = 2;  // 2: data format 0x5678, any other 0x6789
    int32_t m_nSampleRate = 500;
    int32_t m_nChannels = 0;
    int32_t m_bPaced = 0;
    PatientInfo m_patientInfo;
    WideText m_strDataFile;
    WideText m_strPatientXml;
    int32_t m_nBaselineType = 19;
    int32_t m_nLowPassType = 12;
    int32_t m_nNotchType = 2;
    std::thread m_hMsgThread;
    uint32_t m_dwMsgThreadId = 0;
    std::unique_ptr<platform::NamedFlag> m_pReadDeviceEvent;  // null when it cannot be had
    int32_t m_nDeviceType = 0;
    uint8_t m_startStamp[6] = {};
    uint8_t m_secondStamp[6] = {};

    // What the read's threads share with the dialog.
    std::thread m_hWorkerThread;
    std::promise<uint32_t>* m_pMsgThreadReady = nullptr;  // set once the message queue exists
    std::mutex m_recordLenLock;    // guards m_patientInfo.record_len during a read
    bool m_bConvertChecked = false;  // check box 1048 as it was when the read started
    platform::DialogHost* m_host = nullptr;

private:
    bool UpdateData(bool saveAndValidate);
    bool ReadRunning();
    void StartRead();
    void JoinThreads();
    void RemoveFilesOfFailedRead();

    // What the data and patient files were before the read, so that a
    // failed read removes only what it wrote.
    struct FileMark {
        bool existed = false;
        int64_t size = 0;
        int64_t modified = 0;
    };
    FileMark m_dataFileBefore;
    FileMark m_patientXmlBefore;
};

unsigned ReadDataThreadProc(void* param);
unsigned MsgThreadProc(void* param);

// Lets tests refuse to start the message thread ("msg") or the read worker
// ("read") to show how the dialog copes; an empty function starts both.
using ThreadStartFilter = std::function<bool(const char* which)>;
void SetThreadStartFilter(ThreadStartFilter filter);

}  // namespace pexolin

#endif
