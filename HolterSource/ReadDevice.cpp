// The recorder's information commands: opening the first recorder that
// answers, the information read with its three packets, the write of the
// patient block and settings, the start of a stream, and the tables of
// models, companies and recording hours.
#include "HolterSource/ReadDevice.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "pexolin/base/BuildSettings.h"
#include "pexolin/base/Bytes.h"
#include "pexolin/base/Log.h"
#include "pexolin/platform/LocalClock.h"
#include "pexolin/platform/UsbBridge.h"

namespace pexolin {

namespace {

constexpr uint8_t kReadInfoCommand[2] = {0xF8, 0xCC};
constexpr uint8_t kStartStreamCommand[2] = {0xF8, 0xAA};
// These four bytes serve both ways: they tell the identity form of information packet 1 from the
// stamp form, and they open the payload of the write command.
constexpr uint8_t kIdentityMarker[4] = {0xAA, 0xBB, 0xCC, 0xDD};

// Information packet 1 (identity form).
constexpr size_t kIdentityModelAt = 4;      // 32 bytes
constexpr size_t kIdentityCompanyAt = 36;   // 32 bytes
// The identity fields lie back to back: 4 + 32 = 36, 36 + 32 = 68, 68 + 8 = 76, and the firmware
// text ends at 140.
constexpr size_t kIdentityUniqueIdAt = 68;  // 8 bytes
constexpr size_t kIdentityFirmwareAt = 76;  // 64 bytes

// Information packet 2 (settings).
constexpr size_t kSettingsBlockAt = 4;         // the PatientBlock, 492 bytes
constexpr size_t kSettingsBlockTaken = 491;    // its last byte stays zero
constexpr size_t kSettingsDeviceTypeAt = 500;  // 1 byte
constexpr size_t kSettingsChannelsAt = 507;    // 1 byte: 3 or 12
constexpr size_t kSettingsRateAt = 508;        // 2 bytes

// The write-information command (512 bytes).
constexpr size_t kWriteMarkerAt = 2;     // AA BB CC DD
constexpr size_t kWriteBlockAt = 6;      // the PatientBlock, 492 bytes
// The pace code directly follows the block, as 6 + 492 = 498, so the block's size and this offset
// must change together.
constexpr size_t kWritePaceCodeAt = 498;
constexpr size_t kWriteClockAt = 503;    // year-2000, month, day, hour, minute, second
constexpr size_t kWriteRateAt = 510;     // low 8 bits of the rate
constexpr uint8_t kPaceCodeHigh = 0xAF;

// A date stamp of the packets (hour, minute, second, year-2000, month,
// day) in the record's order (year-2000 ... second).
void TakeStamp(const uint8_t* packet, uint8_t* stamp) {
    // Packet bytes 14, 30, 5, 24, 3, 9 (14:30:05 on 9 March 2024) become 24, 3, 9, 14, 30, 5.
    stamp[0] = packet[3];
    stamp[1] = packet[4];
    stamp[2] = packet[5];
    stamp[3] = packet[0];
    stamp[4] = packet[1];
    stamp[5] = packet[2];
}

// Copies text with its terminator into a field, leaving the bytes after
// the terminator as they are.
void CopyTextWithZero(char* field, size_t width, const char* text) {
    // Text too long for the field is cut to width - 1 characters so that the terminator still
    // fits. The width must be at least 1, or the subtraction wraps around.
    const size_t length = std::min(std::strlen(text), width - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}

}  // namespace

std::string DeviceInfoRecord::BoundedText(const char* field, size_t width) {
    // The search stops at the field's width, so a text that fills its field without a terminator
    // comes back whole and the next field is never read.
    const void* zero = std::memchr(field, 0, width);
    const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - field) : width;
    return std::string(field, length);
}

bool IsValidSampleRate(int rate) {
    switch (rate) {
    case 500:
    case 250:
    case 125:
    case 512:
    case 256:
    case 128:
        return true;
    default:
        return false;
    }
}

const char* GetModelName(int deviceType) {
    switch (deviceType) {
    case 1: return "VT20A";
    case 2: return "VT05A";
    case 4: return "VT05C";
    case 5: return "VT20B";
    case 6: return "VT05B";
    case 17: return "ORNA_20V_5";
    case 18: return "ORNA_20V_5S";
    case 19: return "ORNA_20V_5L";
    case 20: return "ORNA_05V_5";
    case 21: return "ORNA_05V_5L";
    default: return "VT20C";
    }
}

const char* GetCompanyName(int deviceType) {
    return deviceType >= 17 && deviceType <= 21 ? "PELSOTRA" : "VARDIK";
}

int GetMaxRecordHours(int channels, int sampleRate) {
    // ReadInfo passes 8 for a recorder that reports 12, so both values share a column: at 250 Hz
    // either gives 48 hours, while 3 channels give 72.
    const bool eight = channels == 8 || channels == 12;
    switch (sampleRate) {
    case 500: return eight ? 24 : 48;
    case 250: return eight ? 48 : 72;
    case 125: return eight ? 72 : 168;
    // The rates 512, 256 and 128 are valid but have no row of their own, so they get 24 hours
    // whatever the channel count.
    default: return 24;
    }
}

const char* DefaultFirmwareText() { return kDefaultFirmwareText; }

void FillInfoDefaults(int channels, int sampleRate, int deviceType, DeviceInfoRecord& record,
                      bool identityRead) {
    // The hours are derived from channels and rate even when the recorder identified itself,
    // because they are set here and not taken from a packet.
    record.SetMaxRecordHours(GetMaxRecordHours(channels, sampleRate));
    // With an identity read, the recorder's own texts and unique id must survive, so the defaults
    // below are skipped.
    if (identityRead) return;
    std::memset(record.uniqueId, 0, sizeof record.uniqueId);
    CopyTextWithZero(record.model, sizeof record.model, GetModelName(deviceType));
    CopyTextWithZero(record.company, sizeof record.company, GetCompanyName(deviceType));
    CopyTextWithZero(record.firmware, sizeof record.firmware, DefaultFirmwareText());
}

CReadDevice::CReadDevice() : CReadDevice(platform::OpenUsbBridge()) {}

CReadDevice::CReadDevice(std::unique_ptr<platform::UsbBridge> bridge)
    : m_pDevice(std::move(bridge)) {}

CReadDevice::~CReadDevice() {
    if (m_bOpened && m_pDevice) m_pDevice->Close();
    m_bOpened = false;
    m_bReading = false;
    m_pDevice.reset();
}

void CReadDevice::SetSleep(SleepFunction sleep) { m_sleep = std::move(sleep); }

void CReadDevice::Sleep(int ms) const {
    // An empty function falls back to the real wait, so SetSleep with an empty one restores normal
    // sleeping.
    if (m_sleep) {
        m_sleep(ms);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

// Takes the two bulk endpoints of the open device; false when one lacks.
bool CReadDevice::TakeEndpoints() {
    // Both flags are set before the test, with no short cut, because ReadPacket and WriteCommand
    // each check their own flag later.
    m_bOutEndpoint = m_pDevice->HasEndpoint(kHolterOutEndpoint);
    m_bInEndpoint = m_pDevice->HasEndpoint(kHolterInEndpoint);
    return m_bOutEndpoint && m_bInEndpoint;
}

bool CReadDevice::Open() {
    if (m_bOpened) {
        if (m_pDevice) m_pDevice->Close();
        m_bOpened = false;
    }
    // ReadInfo refuses to run while this flag is set, so it has to be cleared before the
    // candidates below are probed.
    m_bReading = false;
    if (!m_pDevice) return false;
    const int count = m_pDevice->DeviceCount();
    // Another device of the bridge's vendor is told by its descriptor and
    // never opened, so its driver and interface stay as they are.
    auto isRecorder = [](uint16_t vid, uint16_t pid) {
        if (vid == kHolterVendorId && pid == kHolterProductId) return true;
        PEX_LOG(LogError, "not match vardik holter device. vid = %x, pid = %x", vid, pid);
        return false;
    };
    for (int index = 0; index < count; ++index) {
        // The flags describe one device only. Clearing them for each candidate keeps the endpoints
        // of the previous one from being taken for this one's.
        m_bInEndpoint = m_bOutEndpoint = false;
        uint16_t vid = 0, pid = 0;
        // When the ids cannot be had without opening, the device is not skipped here but opened
        // and checked again below.
        if (m_pDevice->DeviceIds(index, vid, pid) && !isRecorder(vid, pid)) continue;
        if (!m_pDevice->Open(index)) {
            PEX_LOG(LogError, "open failed by device index(%d)", index);
            continue;
        }
        // This second check uses the ids of the opened device; it decides for those whose ids
        // could not be read beforehand, and closes one that does not match.
        if (!isRecorder(m_pDevice->VendorId(), m_pDevice->ProductId())) {
            m_pDevice->Close();
            continue;
        }
        DeviceInfoRecord scratch;
        // The endpoints come first, since WriteCommand fails without the OUT flag. ReadInfo runs
        // with checkOpen false because m_bOpened is set only after this probe succeeds. A recorder
        // reporting an invalid rate or channel count also fails here, and the next index is tried.
        if (!TakeEndpoints() || !ReadInfo(scratch, false)) {
            PEX_LOG(LogError, "ReadInfo failed by device index(%d)", index);
            continue;
        }
        m_bOpened = true;
        // The count of empty packets starts afresh with each opened recorder, so a run left over
        // from an earlier stream does not count toward the end of the next.
        m_nEmptyPackets = 0;
        m_bReading = false;
        return true;
    }
    return false;
}

void CReadDevice::Close() {
    if (m_pDevice) m_pDevice->Close();
    m_bOpened = false;
    m_bReading = false;
    // With the endpoint flags cleared, ReadPacket and even a WriteCommand without the open check
    // fail before they reach the bridge.
    m_bInEndpoint = m_bOutEndpoint = false;
}

TransferResult CReadDevice::ReadPacket(DevicePacket& packet) {
    packet.fill(0);
    if (!m_pDevice || !m_bInEndpoint) return TransferResult::Failed;
    try {
        const int got = m_pDevice->BulkTransfer(kHolterInEndpoint, packet.data(),
                                                kDevicePacketBytes, kTransferTimeoutMs);
        // A short packet counts as failed, though the bytes that did arrive may remain in the
        // buffer; callers should use the packet only on Ok.
        return got == kDevicePacketBytes ? TransferResult::Ok : TransferResult::Failed;
    } catch (...) {
        return TransferResult::Exception;
    }
}

bool CReadDevice::ReadInfo(DeviceInfoRecord& record, bool checkOpen) {
    if (m_bReading) {
        PEX_LOG_LINE(LogError, "cannot read info, because reading data");
        return false;
    }
    // The record is cleared only after the command went out, so a refused or failed command leaves
    // the caller's record as it was. A later packet failure leaves it partly filled.
    if (!WriteCommand(kReadInfoCommand, sizeof kReadInfoCommand, checkOpen)) {
        PEX_LOG_LINE(LogError, "cannot read info, because WriteCommand failed");
        return false;
    }
    std::memset(&record, 0, sizeof record);
    DevicePacket packet;
    bool identityRead = false;
    for (int index = 0; index < 3; ++index) {
        const TransferResult got = ReadPacket(packet);
        if (got == TransferResult::Exception) {
            PEX_LOG_LINE(LogError, "cannot read info, because detectioned exception");
            return false;
        }
        if (got != TransferResult::Ok) {
            PEX_LOG_LINE(LogError, "cannot read info, because FinishDataXfer failed");
            return false;
        }
        const uint8_t* p = packet.data();
        if (index == 0) {
            TakeStamp(p, record.startStamp);
        } else if (index == 1) {
            // Packet 1 comes in two forms. With the marker it carries the identity and secondStamp
            // stays zero; without it, it carries a second stamp and FillInfoDefaults supplies the
            // texts.
            if (std::memcmp(p, kIdentityMarker, sizeof kIdentityMarker) == 0) {
                std::memcpy(record.model, p + kIdentityModelAt, sizeof record.model);
                std::memcpy(record.company, p + kIdentityCompanyAt, sizeof record.company);
                std::memcpy(record.uniqueId, p + kIdentityUniqueIdAt, sizeof record.uniqueId);
                std::memcpy(record.firmware, p + kIdentityFirmwareAt, sizeof record.firmware);
                identityRead = true;
            } else {
                TakeStamp(p, record.secondStamp);
            }
        }
    }
    // The loop does nothing with the third packet but leave it in the buffer, so p now points at
    // the settings. Another read before this point would overwrite them.
    const uint8_t* p = packet.data();
    bool result = true;
    // A first byte of 0xFF marks a block without patient data, which is given to the caller as all
    // zeros.
    if (p[kSettingsBlockAt] == 0xFF) {
        std::memset(&record.patient, 0, sizeof record.patient);
    } else {
        std::memcpy(&record.patient, p + kSettingsBlockAt, kSettingsBlockTaken);
    }
    // The low byte comes first: F4 01 gives 500. From here on, a bad value only turns the result
    // to false; the remaining fields are still filled, so a caller can see what the recorder
    // reported.
    const int rate = GetLe16(p + kSettingsRateAt);
    record.SetSampleRate(rate);
    if (!IsValidSampleRate(rate)) {
        PEX_LOG(LogError, "cannot read info, because Invalid sample rate(%d)", rate);
        result = false;
    }
    const int deviceType = p[kSettingsDeviceTypeAt];
    record.SetDeviceType(deviceType);
    int channels = p[kSettingsChannelsAt];
    if (channels != 3 && channels != 12) {
        PEX_LOG(LogError, "cannot read info, because Invalid channels(%d)", channels);
        result = false;
    }
    // Twelve reported channels are recorded as 8, the count the record and the hours table work
    // with. The check above must come first, as it accepts 12 but not 8.
    if (channels == 12) channels = 8;
    record.SetChannelCount(channels);
    FillInfoDefaults(channels, rate, deviceType, record, identityRead);
    return result;
}

bool CReadDevice::WriteInfo(const PatientBlock* block, int sampleRate) {
    if (m_bReading) {
        PEX_LOG_LINE(LogError, "cannot write info, because reading data");
        return false;
    }
    if (!block) {
        PEX_LOG_LINE(LogError, "cannot write info, because patienInfo is null");
        return false;
    }
    if (!IsValidSampleRate(sampleRate)) {
        PEX_LOG_LINE(LogError, "cannot write info, because invalid SampleRate");
        return false;
    }
    // The value is signed, so both ends of the range 0 to 2 are tested before it is turned into a
    // command byte.
    const int8_t pace = block->DetectPace();
    if (pace < 0 || pace > 2) {
        PEX_LOG_LINE(LogError, "cannot write info, because invalid m_nDetectPace");
        return false;
    }
    // The first two bytes are the command code and the rest start as zero, so the bytes between
    // the fields set below are sent as zeros.
    uint8_t command[kWriteInfoCommandBytes] = {0xF8, 0xBB};
    std::memcpy(command + kWriteMarkerAt, kIdentityMarker, sizeof kIdentityMarker);
    std::memcpy(command + kWriteBlockAt, block, sizeof(PatientBlock));
    // Settings 0 and 1 go out as they are, and 2 goes out as 0xAF. This byte lies just past the
    // block, so the copy above does not overwrite it.
    command[kWritePaceCodeAt] = pace == 2 ? kPaceCodeHigh : static_cast<uint8_t>(pace);
    const platform::LocalTime now = platform::LocalNow();
    command[kWriteClockAt + 0] = static_cast<uint8_t>(now.year - 2000);
    command[kWriteClockAt + 1] = static_cast<uint8_t>(now.month);
    command[kWriteClockAt + 2] = static_cast<uint8_t>(now.day);
    command[kWriteClockAt + 3] = static_cast<uint8_t>(now.hour);
    command[kWriteClockAt + 4] = static_cast<uint8_t>(now.minute);
    command[kWriteClockAt + 5] = static_cast<uint8_t>(now.second);
    // Only the low byte is sent: 250 stays 250, and 500 (0x1F4) is sent as 244 (0xF4).
    command[kWriteRateAt] = static_cast<uint8_t>(sampleRate & 0xFF);
    if (!WriteCommand(command, sizeof command, true)) {
        PEX_LOG_LINE(LogError, "cannot write info, because WriteCommand failed");
        return false;
    }
    return true;
}

bool CReadDevice::WriteReadDataCommand(StreamTransfer& transfer) {
    if (m_bReading) return false;
    if (!WriteCommand(kStartStreamCommand, sizeof kStartStreamCommand, true)) {
        PEX_LOG_LINE(LogError, "WriteReadDataCommand failed");
        return false;
    }
    // The context is marked only after the command was sent whole; on failure it keeps its former
    // state. The recorder's packets are still to be read by the caller.
    transfer.started = true;
    return true;
}

bool CReadDevice::WriteCommand(const uint8_t* bytes, int length, bool checkOpen) {
    // Open passes false here while it probes a device; the other callers ask for an opened
    // recorder.
    if (checkOpen && !m_bOpened) {
        PEX_LOG_LINE(LogError, "not open device");
        return false;
    }
    if (!m_pDevice || !m_bOutEndpoint || !bytes || length <= 0) return false;
    try {
        // The bridge does not write from the buffer, but the seam takes one.
        std::vector<uint8_t> buffer(bytes, bytes + length);
        // A transfer that moves fewer bytes than the command has counts as a failure, as does an
        // exception from the bridge.
        return m_pDevice->BulkTransfer(kHolterOutEndpoint, buffer.data(), length,
                                       kTransferTimeoutMs) == length;
    } catch (...) {
        PEX_LOG_LINE(LogError, "WriteCommand detectioned exception");
        return false;
    }
}

CReadDevice& TheReadDevice() {
    // The static is built on the first call, which opens the bridge but no recorder; Open must be
    // called before the commands that check for one.
    static CReadDevice reader;
    return reader;
}

bool WritePatienInfo(CReadDevice& reader, const PatientBlock& block, int sampleRate) {
    if (!reader.WriteInfo(&block, sampleRate)) return false;
    // The write command has no answer, so success is judged by reading the information back after
    // a 100 ms wait.
    reader.Sleep(100);
    DeviceInfoRecord readBack;
    if (!reader.ReadInfo(readBack, true)) return false;
    // Only the record-time text is compared, and each side is bounded by its field in case the
    // terminator is lacking. ReadInfo must also succeed, so an invalid rate or channel count read
    // back gives false too.
    const std::string written = DeviceInfoRecord::BoundedText(block.recordTime, sizeof block.recordTime);
    const std::string stored =
        DeviceInfoRecord::BoundedText(readBack.patient.recordTime, sizeof readBack.patient.recordTime);
    return written == stored;
}

bool WritePatienInfo(const PatientBlock& block, int sampleRate) {
    return WritePatienInfo(TheReadDevice(), block, sampleRate);
}

}  // namespace pexolin
