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

#include "pexolin/base/Bytes.h"
#include "pexolin/base/PatientModel.h"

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
    static int32_t Get32(const uint8_t* p) { return static_cast<int32_t>(GetLe32(p)); }
    static void Set32(uint8_t* p, int32_t v) { PutLe32(p, static_cast<uint32_t>(v)); }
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

// The context of one stream that CReadDevice::WriteReadDataCommand makes
// ready and ReadDeviceData holds until the stream ends. Every transfer of
// the bridge is synchronous and waits on its own, so the stream's packet
// reads take nothing from it: it only says that the stream was started.
struct StreamTransfer {
    bool started = false;
};

// What the stream readers return: one set of codes for every form of
// CReadDevice::ReadECGData (and the packet ring that carries a stream
// between threads). Each form gives only some of them:
//   raw form                 StreamFailed, StreamEnd, StreamStopped (stop event)
//   decoding form            StreamFailed, StreamMore, StreamEnd
//   read-ahead form          StreamFailed, StreamEnd, StreamStopped (ring closed)
//   decoding from the ring   StreamFailed, StreamMore, StreamEnd
// The values are those the read worker and the data-file writer compare
// against, so they never change.
enum StreamOutcome : int {
    StreamFailed = -1,  // a transfer failed (raw form: or the body could not be written)
    StreamMore = 0,     // the caller's buffer is full; more of the recording follows
    StreamEnd = 1,      // the end of the recording, or the samples asked for are read
    StreamStopped = 2,  // the stop event was noticed, or the ring was closed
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

    // The stream members read the stream that WriteReadDataCommand started;
    // their packets come straight from the bridge (see StreamTransfer).
    //
    // Stream head: rate, recorded channels, value capacity of one decoding
    // call, pace setting and maximum hours; sets the stream fields.
    bool ReadSRChannels(int& sampleRate, int& channels, int& valueCapacity, uint8_t& paceSetting,
                        int& maxHours);
    // Raw form: packet payloads into a bzip2 stream on the open data file.
    // StreamFailed, StreamEnd or StreamStopped. bodyDigest, when given,
    // receives the MD5 of the stream once all of it reached the file (it
    // stays null otherwise).
    int ReadECGData(platform::NamedFlag* stopEvent, std::FILE* dataFile, int totalSamples, uint32_t threadId,
                    uint32_t messageId, int& samplesRead, std::unique_ptr<uint8_t[]>* bodyDigest = nullptr);
    // Decoding form: values of up to PacketsPerRead() packets at
    // output + valueCount. StreamFailed, StreamMore or StreamEnd.
    int ReadECGData(int& valueCount, int16_t* output);
    // Read-ahead form, for a thread of its own: the non-empty packets into
    // the ring until the end of the recording (StreamEnd) or a transfer
    // failure (StreamFailed), with which it ends the ring, or until the
    // ring is closed (StreamStopped).
    int ReadECGData(PacketRing& ring);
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

    // What ReadDeviceData sets before each stream: pace marks are taken
    // from the stream, and 8 recorded channels become 3 or not.
    void SetPaceMarks(bool on) { m_bPaceMarks = on; }
    void SetConvert12To3(bool on) { m_bConvert12To3 = on; }

    // A recorder is open (Open succeeded, no Close since).
    bool IsOpened() const { return m_bOpened; }
    // A decoding stream has started on this opening; the information
    // commands refuse until the next Open or Close.
    bool IsReading() const { return m_bReading; }
    // The stream's lead configuration is 2 (flag 0x04 of the data-file
    // header); true until the first stream head.
    bool LimbLeads() const { return m_bLimbLeads; }
    // Packets one call of a decoding form collects, and the values each
    // gives at most: the caller's output holds their product (at most
    // 926160 values). 0 before the first stream head.
    int PacketsPerRead() const { return m_nPacketsPerRead; }
    int ValuesPerPacket() const { return m_nValuesPerPacket; }

    // The USB bridge (null when it could not be made).
    platform::UsbBridge* Bridge() const { return m_pDevice.get(); }
    // How the reader waits (milliseconds); tests put a recording clock here.
    using SleepFunction = std::function<void(int)>;
    void SetSleep(SleepFunction sleep);
    void Sleep(int ms) const;

    // Test hooks: set or look at the state below without a recorder. Only
    // tests define it (tests/HolterSource/support/ReaderTestHooks.h); the
    // library never does.
    struct TestHooks;

private:
    bool TakeEndpoints();
    // The geometry of a stream of 3 or 8 recorded channels: channels, record
    // and payload bytes, samples and values per packet, packets per read.
    void SetStreamGeometry(int streamChannels);
    // The next non-empty packet of the stream: StreamMore a packet,
    // StreamEnd the end of the recording (1920 empty packets in a row),
    // StreamFailed a failed transfer, whose result is in failure.
    int NextStreamPacket(DevicePacket& packet, TransferResult& failure);

    // Set by the caller before a stream (SetPaceMarks, SetConvert12To3);
    // false from construction. Read by ConvertRecord only.
    bool m_bPaceMarks = false;
    bool m_bConvert12To3 = false;
    // m_nLeadConfig == 2 once a stream head was read; true before.
    bool m_bLimbLeads = true;
    // Recorder units to output units: a constant, set again to the same
    // value by every stream head.
    double m_dGain = 17875.0 / 4352.0;
    // Set only by a successful Open; cleared by Open, Close and
    // destruction. While set, both endpoints of the open device are there.
    bool m_bOpened = false;
    // Set by the decoding forms; cleared by Open, Close and destruction
    // only. While set, ReadInfo, WriteInfo, WriteReadDataCommand and
    // ReadSRChannels refuse.
    bool m_bReading = false;
    // The recorder value of zero signal: a constant like m_dGain.
    int32_t m_nBaseline = 2119;
    // The stream geometry (SetStreamGeometry), set by every stream head and
    // 0 before the first; once set it holds, with records = payload / record
    // bytes (170 or 227):
    //   m_nStreamChannels   8 or 3
    //   m_nRecordBytes      12 or 9, and m_nPayloadBytes 2040 or 2043,
    //                       so a payload is whole records within a packet
    //   m_nValuesPerRecord  8 or 6: two values per three record bytes
    //   m_nValuesPerPacket  records * m_nValuesPerRecord (1360 or 1362)
    //   m_nSamplesPerPacket records, or 2 * records for 3 channels (170, 454)
    //   m_nPacketsPerRead   926160 / m_nValuesPerPacket (681 or 680)
    // The stream members refuse to read while the payload size is 0.
    int32_t m_nPacketsPerRead = 0;
    int32_t m_nStreamChannels = 0;
    // A valid rate (250 in place of one that is not) once a head was read.
    int32_t m_nStreamRate = 0;
    // Empty packets in a row since the last non-empty one, the last stream
    // head or Open; the 1920th ends the recording.
    int32_t m_nEmptyPackets = 0;
    // The lead configuration byte of the last stream head.
    int32_t m_nLeadConfig = 0;
    int32_t m_nPayloadBytes = 0;
    int32_t m_nRecordBytes = 0;
    int32_t m_nValuesPerRecord = 0;
    int32_t m_nValuesPerPacket = 0;
    int32_t m_nSamplesPerPacket = 0;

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
