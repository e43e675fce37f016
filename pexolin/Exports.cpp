// The seven exports of the library: the two dialogs, the device-information
// file, the recorder's presence, the host's registration and the two
// hand-overs to the analysis program. No exception leaves them.
#include "Pexolin.h"

#include <cstring>

#include "HolterSource/ReadDevice.h"
#include "pexolin/PexolinApp.h"
#include "pexolin/PrepareDeviceWnd.h"
#include "pexolin/SampleInfoWnd.h"
#include "pexolin/TickClock.h"
#include "pexolin/XmlFiles.h"
#include "pexolin/base/BuildSettings.h"
#include "pexolin/base/Log.h"
#include "pexolin/base/PatientModel.h"
#include "pexolin/base/StringTable.h"
#include "pexolin/base/TextHelpers.h"
#include "pexolin/platform/DeviceWatch.h"
#include "pexolin/platform/DialogHost.h"
#include "pexolin/platform/HandOver.h"
#include "pexolin/platform/LocalClock.h"

namespace pexolin {

namespace {

// Implements the C exports as thin wrappers around bodies in the unnamed namespace. The three
// recorder exports check their paths, then open the recorder and read its information through
// OpenAndReadInfo; the two dialog exports also check the company before showing their dialog. They
// work on the one reader from TheReadDevice(), so a step that fails after opening has to decide
// whether to close it. The two hand-over exports share HandOver and do not touch the recorder.
// Notices to the host window go through TheApp().
constexpr uint32_t kSlowOpenMs = 3000;

// Log lines of the exports carry the export's name as their function.
#define EXPORT_LOG(name, ...) LogFormat(LogError, __FILE__, (name), __LINE__, __VA_ARGS__)

// The box gets a host of its own, since no dialog is running at this point. Without a dialog
// backend the message is skipped, and the caller's result code still reports the failure.
void ShowBox(int stringId) {
    std::unique_ptr<platform::DialogHost> host = platform::NewDialogHost();
    if (host) host->MessageBox(LoadTableString(stringId), platform::BoxKind::Ok);
}

// Opens the recorder and reads its information, as the three recorder
// exports do first. 0 when the record is read, else the export's result.
int OpenAndReadInfo(const char* name, DeviceInfoRecord& record, const char* openFailure, bool boxOnOpenFailure) {
    CReadDevice& reader = TheReadDevice();
    // The elapsed time is an unsigned 32-bit difference, so it stays right when the tick counter
    // wraps: from 0xFFFFFF00 to 0x00000100 gives 0x200, or 512 ms. A failure after exactly 3000 ms
    // still counts as quick.
    uint32_t before = TickCountMs();
    if (!reader.Open()) {
        // A slow failure tells the host too, as a finished read does.
        if (static_cast<uint32_t>(TickCountMs() - before) > kSlowOpenMs) TheApp().NotifyHost(HostNotifyReadCompleted);
        EXPORT_LOG(name, "%s", openFailure);
        // HolterGetDeviceInfo passes false, so there a failed opening shows only in the log and
        // the result. A failed read shows its box for all three exports.
        if (boxOnOpenFailure) ShowBox(kStrCannotConnect);
        return PexolinCannotOpen;
    }
    // Fields that the read does not fill are then zero instead of leftovers. This requires
    // DeviceInfoRecord to stay plain data, without members such as std::string.
    std::memset(&record, 0, sizeof record);
    if (!reader.ReadInfo(record, true)) {
        // Only the failure path closes the recorder; on success it is left open for the caller.
        reader.Close();
        EXPORT_LOG(name, "%s", "ReadPatienInfo failed");
        ShowBox(kStrCannotRead);
        return PexolinRejected;
    }
    return PexolinOk;
}

// Checks the recorder's company name, as the two dialog exports do after
// reading the information. The expected name is a build setting and stays
// out of the log.
bool CompanyAccepted(const char* name, const DeviceInfoRecord& record) {
    std::string company = record.CompanyText();
    if (company == kExpectedCompanyName) return true;
    // Closes what OpenAndReadInfo left open, so the callers can simply return PexolinRejected.
    TheReadDevice().Close();
    EXPORT_LOG(name, "readed company name(%s) is not the expected company name", company.c_str());
    ShowBox(kStrCannotRead);
    return false;
}

// The record-from date: the start stamp, else the block's record-time text,
// else now. When the stamp gave none, it is rewritten from the date chosen.
OleDate RecordFromDate(DeviceInfoRecord& record) {
    OleDate date;
    if (DateBytesToTime(record.startStamp, date)) return date;
    if (!ParseRecordTimeText(record.patient.recordTime, date)) {
        platform::LocalTime now = platform::LocalNow();
        date.SetDateTime(now.year, now.month, now.day, now.hour, now.minute, now.second);
    }
    // The year is kept in one byte as an offset from 2000, so 2024 is stored as 24. ReadDataDialog
    // copies these bytes into the dialog afterwards, so stamp and date agree only if this function
    // runs before that copy.
    record.startStamp[0] = static_cast<uint8_t>((date.GetYear() - 2000) & 0xFF);
    record.startStamp[1] = static_cast<uint8_t>(date.GetMonth());
    record.startStamp[2] = static_cast<uint8_t>(date.GetDay());
    record.startStamp[3] = static_cast<uint8_t>(date.GetHour());
    record.startStamp[4] = static_cast<uint8_t>(date.GetMinute());
    record.startStamp[5] = static_cast<uint8_t>(date.GetSecond());
    return date;
}

int ReadDataDialog(PexolinText kmxPath, PexolinText patientXmlPath, int baselineType, int lowPassType,
                   int notchType) {
    const char* kName = "HolterReadDataDialog";
    // Checked before the recorder is opened, so a null path has no effect on the device.
    if (kmxPath == nullptr || patientXmlPath == nullptr) {
        EXPORT_LOG(kName, "%s", "pStrKmxFileFullPath or pStrPatientInfoXmlFullPath  is null");
        return PexolinNullPath;
    }
    DeviceInfoRecord record;
    int failed = OpenAndReadInfo(kName, record, "OpenDevice failed for read", true);
    if (failed != PexolinOk) return failed;
    if (!CompanyAccepted(kName, record)) return PexolinRejected;

    if (!IsCurrentPatientBlock(record.patient)) {
        // The copy is needed because the upgrade writes its result into the block it would
        // otherwise be reading from. It must come before BlockToPatientInfo, which is given the
        // block in its current form.
        PatientBlock older = record.patient;
        UpgradePatientBlock(older, record.patient);
    }
    int channels = record.ChannelCount();
    // A count of 8 is handled as 12 from here on; 3 and 12 pass unchanged and anything else, such
    // as 1, is rejected. The log line reports the count as the recorder gave it.
    if (channels == 8) channels = 12;
    if (channels != 3 && channels != 12) {
        // The recorder stays open until the next opening or unload.
        EXPORT_LOG(kName, "Invalid channels(%d)", record.ChannelCount());
        ShowBox(kStrCannotRead);
        return PexolinRejected;
    }
    PatientInfo info;
    BlockToPatientInfo(record.patient, info);
    OleDate from = RecordFromDate(record);
    // Replaces whatever time the block conversion produced, so the patient data and the dialog's
    // m_recordFrom hold the same date.
    info.record_time = from;

    CSampleInfoWnd dialog;
    dialog.m_patientInfo = info;
    dialog.m_recordFrom = from;
    // Hours to seconds: 24 hours give 86400.
    dialog.m_nMaxRecordSeconds = record.MaxRecordHours() * 3600;
    dialog.m_nMode = 2;
    dialog.m_nSampleRate = record.SampleRate();
    dialog.m_nChannels = channels;
    dialog.m_bPaced = record.patient.DetectPace() > 0 ? 1 : 0;
    dialog.m_nDeviceType = record.DeviceType();
    // Both copies take their length from the dialog's arrays, so the record's stamps must be at
    // least that long.
    std::memcpy(dialog.m_startStamp, record.startStamp, sizeof dialog.m_startStamp);
    std::memcpy(dialog.m_secondStamp, record.secondStamp, sizeof dialog.m_secondStamp);
    dialog.m_strDataFile = FromHostText(kmxPath);
    dialog.m_strPatientXml = FromHostText(patientXmlPath);
    dialog.m_nBaselineType = baselineType;
    dialog.m_nLowPassType = lowPassType;
    dialog.m_nNotchType = notchType;
    CSampleInfoWnd::SetModelName(dialog, record.ModelText().c_str());
    // Any result other than OK counts as cancelled. The host is notified only after the dialog has
    // returned.
    if (dialog.DoModal() != platform::kIdOk) return PexolinDialogCancelled;
    TheApp().NotifyHost(HostNotifyReadCompleted);
    return PexolinOk;
}

int InitDialog(PexolinText patientXmlPath) {
    const char* kName = "HolterInitDialog";
    if (patientXmlPath == nullptr) {
        EXPORT_LOG(kName, "%s", "pStrPatientInfoXmlFullPath is null");
        return PexolinNullPath;
    }
    DeviceInfoRecord record;
    int failed = OpenAndReadInfo(kName, record, "OpenDevice failed for write", true);
    if (failed != PexolinOk) return failed;
    if (!CompanyAccepted(kName, record)) return PexolinRejected;
    // The dialog receives only the model name and the path; the patient data read from the
    // recorder is not passed on.
    CPrepareDeviceWnd dialog;
    CPrepareDeviceWnd::SetModelName(dialog, record.ModelText().c_str());
    dialog.m_strPatientXml = FromHostText(patientXmlPath);
    // Unlike the data import, a completed write sends the host no notification.
    return dialog.DoModal() == platform::kIdOk ? PexolinOk : PexolinDialogCancelled;
}

int GetDeviceInfo(PexolinText deviceXmlPath) {
    const char* kName = "HolterGetDeviceInfo";
    if (deviceXmlPath == nullptr) {
        EXPORT_LOG(kName, "%s", "pStrDeviceInfoXmlFullPath  is null");
        return PexolinNullPath;
    }
    DeviceInfoRecord record;
    // No company check follows here, so PexolinRejected comes only from a failed read or from an
    // exception caught by Guarded.
    int failed = OpenAndReadInfo(kName, record, "OpenDevice failed for get device info", false);
    if (failed != PexolinOk) return failed;
    // A failed save is logged there; the recorder stays open.
    SaveDeviceInfo(record, FromHostText(deviceXmlPath));
    return PexolinOk;
}

// The two hand-overs; they differ in the file's kind and its messages.
int HandOver(const char* name, PexolinText exePath, PexolinText filePath, const char* missingFileFormat,
             int missingFileBox) {
    WideText file = FromHostText(filePath);
    // The file is checked before the running program is contacted, so a missing file gets its own
    // message whether or not the program runs.
    if (filePath == nullptr || !platform::IsRegularFile(file)) {
        EXPORT_LOG(name, missingFileFormat, ToUtf8Temp(filePath).get());
        ShowBox(missingFileBox);
        return 0;
    }
    // Only NotRunning goes on to start the program. NoAnswer returns 0 instead, since starting it
    // would put a second copy beside one that is already running.
    switch (platform::HandToRunningProgram(file)) {
    case platform::HandOverResult::Handed: return 1;
    case platform::HandOverResult::NoAnswer:
        EXPORT_LOG(name, "analysis program did not take file(%s)", ToUtf8Temp(filePath).get());
        return 0;
    case platform::HandOverResult::NotRunning: break;
    }
    // The program path matters only from here on: when a running program takes the file, the
    // result is 1 even if this path is null.
    WideText program = FromHostText(exePath);
    if (exePath == nullptr || !platform::IsRegularFile(program)) {
        EXPORT_LOG(name, "not found holter execute file(%s)", ToUtf8Temp(exePath).get());
        ShowBox(kStrNoProgram);
        return 0;
    }
    int errorCode = 0;
    if (!platform::StartAnalysisProgram(program, file, &errorCode)) {
        EXPORT_LOG(name, "CreateProcess failed, dwErrCode = %d", errorCode);
        return 0;
    }
    // Says that the program was started, not that it has opened the file.
    return 1;
}

// Runs an export's body; an exception that escapes it is logged and answered
// with the given result.
template <typename Body>
int Guarded(const char* name, int onException, Body body) {
    // A C++ exception must not cross the C interface into a host that may be unable to unwind it.
    try {
        return body();
    } catch (...) {
        EXPORT_LOG(name, "%s", "unexpected exception");
        return onException;
    }
}

}  // namespace

}  // namespace pexolin

using namespace pexolin;

extern "C" {

PEXOLIN_API int PEXOLIN_CALL HolterReadDataDialog(PexolinText pStrKmxFileFullPath,
                                                  PexolinText pStrPatientInfoXmlFullPath, int nBaselineType,
                                                  int nLowPassType, int nNotchType) {
    // An exception is reported as an uncompleted read. Capturing by reference works because
    // Guarded calls the body before it returns.
    return Guarded("HolterReadDataDialog", PexolinDialogCancelled, [&] {
        return ReadDataDialog(pStrKmxFileFullPath, pStrPatientInfoXmlFullPath, nBaselineType, nLowPassType,
                              nNotchType);
    });
}

PEXOLIN_API int PEXOLIN_CALL HolterInitDialog(PexolinText pStrPatientInfoXmlFullPath) {
    return Guarded("HolterInitDialog", PexolinDialogCancelled, [&] { return InitDialog(pStrPatientInfoXmlFullPath); });
}

PEXOLIN_API int PEXOLIN_CALL HolterGetDeviceInfo(PexolinText pStrDeviceInfoXmlFullPath) {
    return Guarded("HolterGetDeviceInfo", PexolinRejected, [&] { return GetDeviceInfo(pStrDeviceInfoXmlFullPath); });
}

PEXOLIN_API int PEXOLIN_CALL IsFoundHolterDevice(void) {
    // After an exception the host gets 0, the same answer as when no recorder is plugged in.
    return Guarded("IsFoundHolterDevice", 0, [] { return platform::IsHolterDevicePresent() ? 1 : 0; });
}

PEXOLIN_API int PEXOLIN_CALL HolterRegisterDeviceNotification(PexolinWindow hHostWnd, uint32_t nHostMsg) {
    // The window type differs by platform, a plain handle on Windows and a pointer to the host's
    // record on Linux; the cast gives RegisterHost one type for both.
    return TheApp().RegisterHost(reinterpret_cast<void*>(hHostWnd), nHostMsg) ? 1 : 0;
}

PEXOLIN_API int PEXOLIN_CALL HolterImportDataFile(PexolinText pStrExeFullPath, PexolinText pStrKmxFileFullPath) {
    return Guarded("HolterImportDataFile", 0, [&] {
        return HandOver("HolterImportDataFile", pStrExeFullPath, pStrKmxFileFullPath, "not found data file(%s)", kStrNoDataFile);
    });
}

PEXOLIN_API int PEXOLIN_CALL HolterReopenDataFile(PexolinText pStrExeFullPath, PexolinText pStrPatientInfoXmlFullPath) {
    return Guarded("HolterReopenDataFile", 0, [&] {
        // Follows the same path as HolterImportDataFile; only the log text and the box for a
        // missing file differ.
        return HandOver("HolterReopenDataFile", pStrExeFullPath, pStrPatientInfoXmlFullPath, "not found patient info file(%s)",
                        kStrNoPatientFile);
    });
}

}  // extern "C"
