// The reader's connection to the Holter recorder behind the USB bridge
// (vendor 0x04B4, product 0x8618): the one CReadDevice of the process, the
// recorder's three commands and 2048-byte answer packets, the 656-byte
// DeviceInfoRecord that an information read fills, and the model, company
// and maximum-hours tables.
//
// Protocol: commands go to bulk OUT endpoint 0x02, answers come in 2048-byte
// packets on bulk IN endpoint 0x86; numbers are little-endian.
//   F8 CC         read information: information packets 0, 1 and 2
//   F8 AA         start stream: the three packets, then the stream packets
//   F8 BB + 510   write information (512 bytes): no answer
//
// The object has no lock: one caller at a time (the host thread, or the
// read worker while a read runs).
#ifndef HOLTERSOURCE_READDEVICE_H
#define HOLTERSOURCE_READDEVICE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "pexolin/PatientModel.h"

namespace pexolin {
class PacketRing;
namespace platform {
class UsbBridge;
class NamedFlag;
}  // namespace platform

constexpr uint16_t kHolterVendorId = 0x04B4;
constexpr uint16_t kHolterProductId = 0x8618;
constexpr uint8_t kHolterOutEndpoint = 0x02;
constexpr uint8_t kHolterInEndpoint = 0x86;
constexpr int kDevicePacketBytes = 2048;
constexpr int kTransferTimeoutMs = 6000;
constexpr int kWriteInfoCommandBytes = 512;

// One answer packet of the recorder.
using DevicePacket = std::array<uint8_t, kDevicePacketBytes>;

// Fixed widths of the record's texts.
constexpr size_t kModelTextWidth = 32;
constexpr size_t kCompanyTextWidth = 32;
constexpr size_t kFirmwareTextWidth = 64;
constexpr size_t kUniqueIdBytes = 8;
constexpr size_t kDateStampBytes = 6;

// What an information read fills: 656 bytes, stored encrypted in the data
// file and written to the device-information file. The texts may lack a
// terminator when the recorder sent them so: read them with the bounded
// accessors.
#pragma pack(push, 1)
struct DeviceInfoRecord {
    uint8_t sampleRate[4];                 //   0: Hz
    uint8_t channelCount[4];               //   4: 3, or 8 for a recorder that reports 12
    uint8_t deviceType[4];                 //   8
    uint8_t maxRecordHours[4];             //  12
    uint8_t startStamp[kDateStampBytes];   //  16: year-2000, month, day, hour, minute, second
    uint8_t secondStamp[kDateStampBytes];  //  22: same layout
    uint8_t uniqueId[kUniqueIdBytes];      //  28
    char model[kModelTextWidth];           //  36
    char company[kCompanyTextWidth];       //  68
    char firmware[kFirmwareTextWidth];     // 100
    PatientBlock patient;                  // 164

    int32_t SampleRate() const { return Get32(sampleRate); }
    void SetSampleRate(int32_t v) { Set32(sampleRate, v); }
    int32_t ChannelCount() const { return Get32(channelCount); }
    void SetChannelCount(int32_t v) { Set32(channelCount, v); }
    int32_t DeviceType() const { return Get32(deviceType); }
    void SetDeviceType(int32_t v) { Set32(deviceType, v); }
    int32_t MaxRecordHours() const { return Get32(maxRecordHours); }
    void SetMaxRecordHours(int32_t v) { Set32(maxRecordHours, v); }

    // The texts up to their terminator, never past their field.
    std::string ModelText() const { return BoundedText(model, sizeof model); }
    std::string CompanyText() const { return BoundedText(company, sizeof company); }
    std::string FirmwareText() const { return BoundedText(firmware, sizeof firmware); }

    static std::string BoundedText(const char* field, size_t width);
    static int32_t Get32(const uint8_t* p) {
        return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                    (static_cast<uint32_t>(p[2]) << 16) |
                                    (static_cast<uint32_t>(p[3]) << 24));
    }
    static void Set32(uint8_t* p, int32_t v) {
        const uint32_t u = static_cast<uint32_t>(v);
        p[0] = static_cast<uint8_t>(u);
        p[1] = static_cast<uint8_t>(u >> 8);
        p[2] = static_cast<uint8_t>(u >> 16);
        p[3] = static_cast<uint8_t>(u >> 24);
    }
};
#pragma pack(pop)
static_assert(sizeof(DeviceInfoRecord) == 656, "DeviceInfoRecord is 656 bytes");
static_assert(offsetof(DeviceInfoRecord, startStamp) == 16, "DeviceInfoRecord startStamp");
static_assert(offsetof(DeviceInfoRecord, secondStamp) == 22, "DeviceInfoRecord secondStamp");
static_assert(offsetof(DeviceInfoRecord, uniqueId) == 28, "DeviceInfoRecord uniqueId");
static_assert(offsetof(DeviceInfoRecord, model) == 36, "DeviceInfoRecord model");
static_assert(offsetof(DeviceInfoRecord, company) == 68, "DeviceInfoRecord company");
static_assert(offsetof(DeviceInfoRecord, firmware) == 100, "DeviceInfoRecord firmware");
static_assert(offsetof(DeviceInfoRecord, patient) == 164, "DeviceInfoRecord patient");

// The caller's IN transfer context of one stream (made ready by
// CReadDevice::WriteReadDataCommand, held until the stream ends).
// Transfers are synchronous; the context only says the stream was started.
struct StreamTransfer {
    bool started = false;
};

// How one packet transfer ended.
enum class TransferResult {
    Ok,         // a whole 2048-byte packet arrived
    Failed,     // failed, timed out, short, or the device is gone
    Exception,  // the USB layer threw
};

// Whether the rate is one of 500, 250, 125, 512, 256 and 128 Hz.
bool IsValidSampleRate(int rate);
// Model name by device type ("VT20C" for every type not tabled).
const char* GetModelName(int deviceType);
// Company name by device type: "PELSOTRA" for 17 to 21, else "VARDIK".
const char* GetCompanyName(int deviceType);
// Maximum recording hours by channel count (12 counts as 8) and rate.
int GetMaxRecordHours(int channels, int sampleRate);
// The build's firmware text used when the recorder sends no identity.
const char* DefaultFirmwareText();
// The maximum hours, and without an identity the default identity texts.
void FillInfoDefaults(int channels, int sampleRate, int deviceType, DeviceInfoRecord& record,
                      bool identityRead);

class CReadDevice {
public:
    // Builds the reader on the bridge in force (platform::OpenUsbBridge).
    CReadDevice();
    // Builds the reader on the given bridge (null: every operation fails).
    explicit CReadDevice(std::unique_ptr<platform::UsbBridge> bridge);
    ~CReadDevice();
    CReadDevice(const CReadDevice&) = delete;
    CReadDevice& operator=(const CReadDevice&) = delete;

    // Closes an open recorder, then opens the first one that answers an
    // information read; true when a recorder is open.
    bool Open();
    // Closes the open recorder; clears m_bOpened and m_bReading.
    void Close();
    // Sends F8 CC and fills the record from the three packets. With
    // checkOpen the command is refused while no recorder is open.
    bool ReadInfo(DeviceInfoRecord& record, bool checkOpen);
    // Sends the 512-byte write-information command with the block, the
    // rate and the local time now.
    bool WriteInfo(const PatientBlock* block, int sampleRate);
    // Sends F8 AA and makes the caller's stream context ready.
    bool WriteReadDataCommand(StreamTransfer& transfer);
    // One OUT transfer of a command.
    bool WriteCommand(const uint8_t* bytes, int length, bool checkOpen);

    // One IN transfer of a packet on endpoint 0x86 (6000 ms at most). The
    // packet is cleared first; a packet shorter than 2048 bytes fails.
    // Exceptions of the USB layer are caught and answered as Exception.
    TransferResult ReadPacket(DevicePacket& packet);

    // Stream head: rate, recorded channels, value capacity of one decoding
    // call, pace setting and maximum hours; sets the stream fields.
    bool ReadSRChannels(int& sampleRate, int& channels, StreamTransfer& transfer,
                        int& valueCapacity, uint8_t& paceSetting, int& maxHours);
    // Raw form: packet payloads into a bzip2 stream on the open data file.
    // -1 transfer failure, 1 end of the recording, 2 stopped. bodyDigest,
    // when given, receives the MD5 of the stream once all of it reached the
    // file (it stays null otherwise).
    int ReadECGData(platform::NamedFlag* stopEvent, StreamTransfer& transfer, std::FILE* dataFile,
                    int totalSamples, uint32_t threadId, uint32_t messageId, int& samplesRead,
                    std::unique_ptr<uint8_t[]>* bodyDigest = nullptr);
    // Decoding form: values of up to m_nPacketsPerRead packets at
    // output + valueCount. -1 transfer failure, 0 more to read, 1 end.
    int ReadECGData(int& valueCount, StreamTransfer& transfer, int16_t* output);
    // Read-ahead form, for a thread of its own: the non-empty packets into
    // the ring until the end of the recording (1) or a transfer failure
    // (-1), with which it ends the ring, or until the ring is closed (2).
    int ReadECGData(PacketRing& ring, StreamTransfer& transfer);
    // The decoding form on the packets the read-ahead form put into the
    // ring: the same values and results as the decoding form on the stream.
    int ReadECGData(int& valueCount, PacketRing& ring, int16_t* output);
    // Unpacks the non-empty records of one packet.
    void DecodePacket(const uint8_t* packet, int16_t* output, int& valueCount);
    // Unpacks one record of 12-bit values.
    static void Unpack12Bit(const uint8_t* record, int byteCount, int16_t* output);
    // Scales one sample's values, takes its marks and derives the leads.
    void ConvertRecord(int16_t* values, int valueCount, bool& event, bool& pace);
    void DeriveLimbLeads(int16_t* values);
    // Progress of a read: posts (messageId, 1, samples) to the thread's
    // queue each 300 seconds of recording and tests the stop event; true
    // when a stop was noticed.
    static bool UpdateProgress(uint32_t messageId, int sampleRate, platform::NamedFlag* stopEvent,
                               int& state, int& lastStep, uint32_t threadId, int samples);
    static bool PostProgress(int samples, uint32_t threadId, uint32_t messageId, int& state,
                             platform::NamedFlag* stopEvent);

    // The USB bridge (null when it could not be made).
    platform::UsbBridge* Bridge() const { return m_pDevice.get(); }
    // How the reader waits (milliseconds); tests put a recording clock here.
    using SleepFunction = std::function<void(int)>;
    void SetSleep(SleepFunction sleep);
    void Sleep(int ms) const;

    bool m_bPaceMarks = false;
    bool m_bConvert12To3 = false;
    bool m_bLimbLeads = true;
    double m_dGain = 17875.0 / 4352.0;
    bool m_bOpened = false;
    bool m_bReading = false;
    int32_t m_nBaseline = 2119;
    int32_t m_nPacketsPerRead = 0;
    int32_t m_nStreamChannels = 0;
    int32_t m_nStreamRate = 0;
    int32_t m_nEmptyPackets = 0;
    int32_t m_nLeadConfig = 0;
    int32_t m_nPayloadBytes = 0;
    int32_t m_nRecordBytes = 0;
    int32_t m_nValuesPerRecord = 0;
    int32_t m_nValuesPerPacket = 0;
    int32_t m_nSamplesPerPacket = 0;

private:
    bool TakeEndpoints();
    // The next non-empty packet of the stream: 0 a packet, 1 the end of the
    // recording (1920 empty packets in a row), -1 a failed transfer, whose
    // result is in failure.
    int NextStreamPacket(DevicePacket& packet, TransferResult& failure);

    std::unique_ptr<platform::UsbBridge> m_pDevice;
    SleepFunction m_sleep;
    bool m_bInEndpoint = false;   // the open device has IN endpoint 0x86
    bool m_bOutEndpoint = false;  // and OUT endpoint 0x02
};

// The one reader of the process, built on first use.
CReadDevice& TheReadDevice();

// Writes the block and the rate through the reader, then reads the
// information back; true when the record-time text read back equals the
// block's.
bool WritePatienInfo(const PatientBlock& block, int sampleRate);
// The same on a given reader.
bool WritePatienInfo(CReadDevice& reader, const PatientBlock& block, int sampleRate);

}  // namespace pexolin

#endif
