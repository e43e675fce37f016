// The data-import dialog's presenter, the read worker and the message
// thread.
#include "pexolin/SampleInfoWnd.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <system_error>
#include <utility>

#include "HolterSource/DataFile.h"
#include "HolterSource/ProcessState.h"
#include "HolterSource/ReadDevice.h"
#include "pexolin/DialogData.h"
#include "pexolin/DialogTables.h"
#include "pexolin/InfoBlock.h"
#include "pexolin/XmlFiles.h"
#include "pexolin/base/Bytes.h"
#include "pexolin/base/Log.h"
#include "pexolin/base/StringTable.h"
#include "pexolin/platform/ThreadQueue.h"
#include "pexolin/platform/WideFile.h"

namespace pexolin {

namespace {

// Carries a read from the OK button to the finished data and patient files across three threads.
// OK posts a start event to the dialog itself; StartRead then brings up the message thread, sets
// the named flag, notes the state of both files and starts the worker. The worker reads the
// recorder, adds the information block, saves the patient file and posts its result to the message
// thread, which resets the flag and passes the result to the dialog. The dialog's thread changes
// the controls, and m_recordLenLock covers the patient record while the read runs.
constexpr const char* kReadDeviceFlag = "ReadDevice";
constexpr const char* kStopFlag = "StopEvent";
constexpr const char* kDurationUnknown = "--:--:--";

ThreadStartFilter& StartFilter() {
    static ThreadStartFilter filter;
    return filter;
}

// An empty filter lets both threads start; a filter that returns false makes StartRead act as if
// the thread could not be created.
bool MayStart(const char* which) {
    ThreadStartFilter& filter = StartFilter();
    return !filter || filter(which);
}

bool IsReadMessage(uint32_t message) { return message == DataFormatRaw || message == DataFormatCoded; }

std::filesystem::path PathOf(const WideText& text) { return std::filesystem::path(text); }

// Whether the header's version word admits an information block.
bool TakesInfoBlock(int16_t version) {
    // The larger base is tested first, since a version above it is also above the smaller one.
    // With the bases 0x5678 and 0x6789, 0x5678 is refused and 0x5679 passes, as does each value up
    // to 0x6789; 0x678A is refused and 0x678B passes.
    if (version > static_cast<int16_t>(DataFormatCoded)) return version - DataFormatCoded >= 2;
    if (version > static_cast<int16_t>(DataFormatRaw)) return version - DataFormatRaw >= 1;
    return false;
}

// Completes a read data file: reads the header's version and sample count,
// sets record_len and writes the encrypted block. False when the file cannot
// be reopened, its header cannot be read or the block is not written.
bool CompleteDataFile(CSampleInfoWnd& dialog, bool convert) {
    // Mode "rb+" keeps the samples already in the file, where "wb+" would empty it. A stream
    // opened for update needs a positioning call between reading and writing, which the fseek
    // before fwrite supplies.
    std::FILE* file = platform::OpenWideFile(dialog.m_strDataFile, "rb+");
    if (file == nullptr) {
        PEX_LOG(LogError, "open data file(%s) failed", ToUtf8Temp(dialog.m_strDataFile).get());
        return false;
    }
    InfoBlockFields fields;
    fields.sampleRate = dialog.m_nSampleRate;
    fields.channels = convert ? 3 : dialog.m_nChannels;
    fields.deviceType = dialog.m_nDeviceType;
    std::memcpy(fields.startStamp, dialog.m_startStamp, sizeof fields.startStamp);
    std::memcpy(fields.secondStamp, dialog.m_secondStamp, sizeof fields.secondStamp);
    {
        std::lock_guard<std::mutex> guard(dialog.m_recordLenLock);
        PatientInfoToBlock(dialog.m_patientInfo, fields.patient);
    }
    // Set after the patient block is filled, so the dialog's check box decides the flag; a nonzero
    // value other than 1 is stored as 1.
    fields.patient.detectPace = dialog.m_bPaced != 0 ? 1 : 0;
    uint8_t block[kInfoBlockBytes];
    BuildEncryptedInfoBlock(fields, block);

    // Zeroed so that the fields below can be parsed even after a short read. In that case ok is
    // already false, and the later seeks, reads and writes are skipped.
    uint8_t head[datafile::RawHeaderSize] = {};
    bool ok = std::fread(head, 1, datafile::InfoBlockOffset, file) == datafile::InfoBlockOffset;
    int16_t version = static_cast<int16_t>(GetLe16(head + datafile::FormatOffset));
    int channels = GetLe16(head + datafile::ChannelsOffset);
    // In format 0x6789 + 7 = 0x6790 the place of the sample count depends on the channel count
    // from the header; the other formats use the fixed offset.
    long samplesAt = version == static_cast<int16_t>(DataFormatCoded + 7) ? datafile::CodedSamplesOffset(channels)
                                                                          : datafile::RawSamplesOffset;
    uint8_t samples[4] = {};
    ok = ok && std::fseek(file, samplesAt, SEEK_SET) == 0 && std::fread(samples, 1, 4, file) == 4;
    if (ok) {
        std::lock_guard<std::mutex> guard(dialog.m_recordLenLock);
        dialog.m_patientInfo.SetRecordLenFromSamples(static_cast<int>(GetLe32(samples)), dialog.m_nSampleRate);
    }
    // A file that takes no block is no complete data file either.
    ok = ok && TakesInfoBlock(version) && std::fseek(file, datafile::InfoBlockOffset, SEEK_SET) == 0 &&
         std::fwrite(block, 1, sizeof block, file) == sizeof block;
    // fclose stands first so that the file is closed even when ok is already false. Its result
    // counts because buffered bytes may reach the disk, or fail to, at this point.
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) PEX_LOG(LogError, "write info block to data file(%s) failed", ToUtf8Temp(dialog.m_strDataFile).get());
    return ok;
}

}  // namespace

void SetThreadStartFilter(ThreadStartFilter filter) { StartFilter() = std::move(filter); }

CSampleInfoWnd::CSampleInfoWnd() : m_pReadDeviceEvent(platform::OpenNamedFlag(kReadDeviceFlag)) {}

CSampleInfoWnd::~CSampleInfoWnd() {
    // The threads must end first: the message thread still resets the flag released next, and the
    // worker may still be reading from the recorder closed after it.
    JoinThreads();
    m_pReadDeviceEvent.reset();
    TheReadDevice().Close();
}

void CSampleInfoWnd::SetModelName(CSampleInfoWnd& dialog, const char* modelText) {
    dialog.m_strModelName = Utf8ToCString(modelText);
}

int CSampleInfoWnd::DoModal() {
    // No thread of the read may outlive the dialog.
    return RunModalDialog(DataImportDialogSpec(), *this, m_host, [this] { JoinThreads(); });
}

bool CSampleInfoWnd::UpdateData(bool saveAndValidate) {
    DataExchange dx(*m_host, saveAndValidate);
    dx.Text(kIdcName, m_strName, kNameChars);
    dx.Text(kIdcGender, m_strGender, kGenderChars);
    dx.Text(kIdcAge, m_strAge, kAgeChars);
    dx.Text(kIdcPatientId, m_strID, kPatientIdChars);
    dx.Text(kIdcImportNote, m_strNote, kNoteChars);
    dx.Picker(kIdcRecordFrom, m_recordFrom);
    dx.Text(kIdcDuration, m_strDuration);
    dx.Check(kIdcPaced, m_bPaced);
    dx.Text(kIdcModelName, m_strModelName);
    return dx.Ok();
}

// A flag that could not be opened counts as no read running.
bool CSampleInfoWnd::ReadRunning() { return m_pReadDeviceEvent && m_pReadDeviceEvent->IsSet(); }

bool CSampleInfoWnd::OnInitDialog() {
    m_host->SetPickerFormat(kIdcRecordFrom, u"yyyy-MM-dd HH:mm:ss");
    LoadPatientTexts(m_patientInfo);
    m_strDuration = Utf8ToCString(kDurationUnknown);
    // Set directly because UpdateData does not exchange this control. Twelve channels show as
    // "12Channel", the table text being appended without a space.
    m_host->SetText(kIdcChannels, FormatWide("%d", m_nChannels) + LoadTableString(kStrChannel));
    UpdateData(false);
    return true;
}

void CSampleInfoWnd::OnCommand(int controlId) {
    if (controlId == platform::kIdOk) OnBnClickedOk();
    if (controlId == platform::kIdCancel) OnBnClickedCancel();
}

void CSampleInfoWnd::OnCloseRequest() { OnClose(); }

intptr_t CSampleInfoWnd::OnPostedMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == kReadDeviceMessage) return OnReadDeviceEvent(wParam, lParam);
    return 0;
}

void CSampleInfoWnd::OnBnClickedOk() {
    if (ReadRunning()) return;
    if (!UpdateData(true)) {
        PEX_LOG_LINE(LogError, "UpdateData failed");
        return;
    }
    // The picker's value does not enter the record: the recording start stays.
    StorePatientTexts(m_patientInfo);
    // Posted instead of called, so the read starts from the message loop after the click handler
    // has returned.
    m_host->PostToSelf(kReadDeviceMessage, ReadEventStart, 0);
}

void CSampleInfoWnd::OnBnClickedCancel() {
    if (ReadRunning()) return;
    // The flag is reset shortly before the threads return, so this waits for their last steps
    // before the dialog ends.
    JoinThreads();
    m_host->EndDialog(platform::kIdCancel);
}

void CSampleInfoWnd::OnClose() {
    if (ReadRunning()) return;
    OnBnClickedCancel();
}

intptr_t CSampleInfoWnd::OnReadDeviceEvent(uintptr_t wParam, intptr_t lParam) {
    switch (wParam) {
    case ReadEventStart: StartRead(); break;
    case ReadEventSetup:
        m_host->SetProgressRange(kIdcProgress, 0, static_cast<int>(lParam));
        m_host->SetProgressPos(kIdcProgress, 0);
        m_host->Show(platform::kIdOk, false);
        m_host->Show(platform::kIdCancel, false);
        m_host->Show(kIdcStatus, false);
        m_host->Show(kIdcProgress, true);
        break;
    case ReadEventProgress: {
        m_host->SetProgressPos(kIdcProgress, static_cast<int>(lParam));
        int hours = 0, minutes = 0, seconds = 0;
        // The position counts samples per channel, so dividing by the rate gives seconds: 1830500
        // samples at 500 per second are 3661 s, shown as 01:01:01.
        SamplesToHms(static_cast<int>(lParam), m_nSampleRate, hours, minutes, seconds);
        m_strDuration = FormatWide("%02d:%02d:%02d", hours, minutes, seconds);
        UpdateData(false);
        // The worker reads and writes the same record when it completes the file. The lock is
        // taken after the controls are updated, so it is held just for this assignment.
        std::lock_guard<std::mutex> guard(m_recordLenLock);
        m_patientInfo.SetRecordLen(m_strDuration);
        break;
    }
    case ReadEventEnd:
        m_host->Show(platform::kIdOk, true);
        m_host->Show(platform::kIdCancel, true);
        m_host->Show(kIdcStatus, true);
        m_host->Show(kIdcProgress, false);
        if (m_dwMsgThreadId != 0) platform::PostQuitTo(m_dwMsgThreadId);
        JoinThreads();
        if (lParam == 0) {
            // A completed read always ends the dialog with IDOK, so OK can
            // never start a second one.
            UpdateData(true);
            m_host->EndDialog(platform::kIdOk);
            break;
        }
        {
            WideText format = LoadTableString(kStrReadError);
            char text[64];
            // The table text serves as the format, so a result of 1 gives "Error of reading:1";
            // the buffer's size limits the output.
            std::snprintf(text, sizeof text, ToUtf8(format).c_str(), static_cast<int>(lParam));
            m_host->SetText(kIdcStatus, Utf8ToCString(text));
        }
        m_host->Enable(platform::kIdOk, false);
        // Comes after JoinThreads above, so the worker no longer has the files in use when they
        // are removed.
        RemoveFilesOfFailedRead();
        break;
    default: break;
    }
    return 0;
}

void CSampleInfoWnd::StartRead() {
    // Assigning to a std::thread that is still joinable terminates the program, so threads of an
    // earlier read are joined before new ones are stored.
    JoinThreads();
    if (!MayStart("msg")) {
        // Returning here leaves the flag unset and the controls as they were, so OK can be pressed
        // again.
        PEX_LOG_LINE(LogError, "create start msg thread failed");
        return;
    }
    // The message thread's queue exists before the worker can post to it.
    std::promise<uint32_t> ready;
    std::future<uint32_t> readyId = ready.get_future();
    // Points to a local object, so the message thread may use it just once, before the wait below
    // ends.
    m_pMsgThreadReady = &ready;
    try {
        m_hMsgThread = std::thread([this] { MsgThreadProc(this); });
    } catch (const std::system_error&) {
        m_pMsgThreadReady = nullptr;
        PEX_LOG_LINE(LogError, "create start msg thread failed");
        return;
    }
    // Blocks until the message thread has published its queue's id, which the worker needs for its
    // posts.
    m_dwMsgThreadId = readyId.get();
    m_pMsgThreadReady = nullptr;

    // Called directly, not posted, so the bar has its range before the first progress arrives. For
    // example, 500 samples per second over 86400 s give a range of 43200000.
    OnReadDeviceEvent(ReadEventSetup, static_cast<intptr_t>(m_nSampleRate) * m_nMaxRecordSeconds);
    // Set before the worker exists; otherwise a read that ends at once could have its reset
    // overtaken by this call, and the flag would stay set.
    if (m_pReadDeviceEvent) m_pReadDeviceEvent->Set();
    // The worker takes the conversion box as it is now; the dialog thread is
    // never asked while the read runs.
    m_bConvertChecked = m_host->GetCheck(kIdcConvert);
    auto mark = [](const WideText& path) {
        FileMark m;
        std::error_code error;
        std::filesystem::path p = PathOf(path);
        m.existed = std::filesystem::exists(p, error);
        if (m.existed) {
            m.size = static_cast<int64_t>(std::filesystem::file_size(p, error));
            m.modified = std::filesystem::last_write_time(p, error).time_since_epoch().count();
        }
        return m;
    };
    // Both marks are taken before the worker starts, since afterwards its own writes would pass
    // for the earlier state.
    m_dataFileBefore = mark(m_strDataFile);
    m_patientXmlBefore = mark(m_strPatientXml);

    bool started = false;
    if (MayStart("read")) {
        try {
            m_hWorkerThread = std::thread([this] { ReadDataThreadProc(this); });
            started = true;
        } catch (const std::system_error&) {
        }
    }
    if (!started) {
        // Ends as a failed read, so the dialog can still be left.
        PEX_LOG_LINE(LogError, "create read thread failed");
        // The message thread resets the flag on the worker's end message, which a worker that did
        // not start cannot send.
        if (m_pReadDeviceEvent) m_pReadDeviceEvent->Reset();
        OnReadDeviceEvent(ReadEventEnd, 1);
    }
}

// Must run on the dialog's thread, as a thread cannot join itself. The worker goes first because
// it posts to the message thread up to its end. The quit then releases a message thread still
// waiting, as after a worker that failed to start. Repeated calls do nothing, because joined
// threads are no longer joinable.
void CSampleInfoWnd::JoinThreads() {
    if (m_hWorkerThread.joinable()) m_hWorkerThread.join();
    if (m_hMsgThread.joinable()) {
        if (m_dwMsgThreadId != 0) platform::PostQuitTo(m_dwMsgThreadId);
        m_hMsgThread.join();
    }
    m_dwMsgThreadId = 0;
}

void CSampleInfoWnd::RemoveFilesOfFailedRead() {
    auto remove = [](const WideText& path, const FileMark& before) {
        std::error_code error;
        std::filesystem::path p = PathOf(path);
        if (!std::filesystem::exists(p, error)) return;
        // New files count as written, and so do older ones whose size or time changed. An older
        // file that was overwritten is therefore deleted, not restored, while an untouched one
        // stays.
        bool written = !before.existed ||
                       static_cast<int64_t>(std::filesystem::file_size(p, error)) != before.size ||
                       std::filesystem::last_write_time(p, error).time_since_epoch().count() != before.modified;
        if (written) std::filesystem::remove(p, error);
    };
    remove(m_strDataFile, m_dataFileBefore);
    remove(m_strPatientXml, m_patientXmlBefore);
}

unsigned MsgThreadProc(void* param) {
    if (param == nullptr) return 0;
    CSampleInfoWnd& dialog = *static_cast<CSampleInfoWnd*>(param);
    platform::ThreadQueue queue;
    dialog.m_pMsgThreadReady->set_value(queue.Id());
    platform::DialogHost* host = dialog.m_host;
    platform::ThreadMessage message;
    while (queue.Get(message)) {
        // The identifier must be one of the two data formats; other thread messages are dropped.
        if (!IsReadMessage(message.message)) continue;
        if (message.wParam == kReaderProgress) {
            // Passed on by posting, so the progress bar and the duration are changed on the
            // dialog's own thread.
            host->PostToSelf(kReadDeviceMessage, ReadEventProgress, message.lParam);
        } else if (message.wParam == kReaderEnd) {
            // After the reset the dialog may end; only the post follows it.
            if (dialog.m_pReadDeviceEvent) dialog.m_pReadDeviceEvent->Reset();
            host->PostToSelf(kReadDeviceMessage, ReadEventEnd, message.lParam);
            return 0;
        }
    }
    return 0;
}

unsigned ReadDataThreadProc(void* param) {
    if (param == nullptr) {
        PEX_LOG_LINE(LogError, "ReadDataThreadProc lpParam is null");
        return 0;
    }
    CSampleInfoWnd& dialog = *static_cast<CSampleInfoWnd*>(param);
    std::unique_ptr<platform::NamedFlag> stop = platform::OpenNamedFlag(kStopFlag);
    InitFilters(dialog.m_nSampleRate, dialog.m_nNotchType, dialog.m_nBaselineType, dialog.m_nLowPassType);
    // The box counts for 12-channel recordings alone. The same value goes to the read and to the
    // block, so the channel count in the block matches the converted data.
    bool convert = dialog.m_nChannels == 12 && dialog.m_bConvertChecked;
    int32_t format = dialog.m_nMode == 2 ? DataFormatRaw : DataFormatCoded;
    bool ok = ReadDeviceData(dialog.m_strDataFile.c_str(), stop.get(), dialog.m_dwMsgThreadId, format, convert);
    if (ok) {
        // Without its information block the file is no complete read.
        ok = CompleteDataFile(dialog, convert);
        if (ok) {
            PatientInfo copy;
            {
                std::lock_guard<std::mutex> guard(dialog.m_recordLenLock);
                // Copied under the lock and saved outside it, so the dialog's thread need not wait
                // for the disk.
                copy = dialog.m_patientInfo;
            }
            SavePatientInfo(copy, dialog.m_strPatientXml);
        }
    } else {
        PEX_LOG_LINE(LogError, "ReadDeviceData failed");
    }
    // Sent after success and failure alike, since without it the flag would stay set and the
    // dialog could not be left. The format serves as identifier because the message thread filters
    // by it.
    platform::PostThreadMessageTo(dialog.m_dwMsgThreadId, static_cast<uint32_t>(format), kReaderEnd, ok ? 0 : 1);
    return 0;
}

}  // namespace pexolin
