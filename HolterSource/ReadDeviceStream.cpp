// The recording stream of the Holter recorder: the three head packets that
// give the stream's geometry, the raw reader that passes the packets'
// payloads into the bzip2 body of a data file, the decoding reader that
// unpacks them into 16-bit values (from the stream itself, or from the
// ring that the read-ahead reader fills on a thread of its own), and the
// progress reports with the stop test of a read.
//
// Stream packet (2048 bytes): FF FF FF at its start makes it empty.
// Otherwise it holds 170 records of 12 bytes (8 recorded channels, one
// sample each) or 227 records of 9 bytes (3 channels, two samples each); a
// record starting FF FF FF is empty. 1920 empty packets in a row end the
// recording.
#include "HolterSource/BodyCompressor.h"
#include "HolterSource/PacketRing.h"
#include "HolterSource/ReadDevice.h"
#include "pexolin/Log.h"
#include "pexolin/platform/NamedFlag.h"
#include "pexolin/platform/ThreadQueue.h"

namespace pexolin {

namespace {

constexpr int kEndOfDataPackets = 1920;
constexpr int kValueCapacity = 926160;
constexpr int kProgressSeconds = 300;
constexpr uintptr_t kProgressCode = 1;

// Head packet 1 (identity) and packet 2 (settings) fields.
constexpr int kIdentityHoursByte = 140;
constexpr int kPaceByte = 496;
constexpr int kLeadConfigByte = 497;
constexpr int kChannelsByte = 507;
constexpr int kRateByte = 508;  // 16-bit
constexpr uint8_t kPaceHigh = 0xAF;

constexpr int kDefaultRate = 250;
constexpr int kDefaultChannels = 8;

bool IsEmptyPacket(const DevicePacket& packet) {
    return packet[0] == 0xFF && packet[1] == 0xFF && packet[2] == 0xFF;
}

bool IsIdentityPacket(const DevicePacket& packet) {
    return packet[0] == 0xAA && packet[1] == 0xBB && packet[2] == 0xCC && packet[3] == 0xDD;
}

}  // namespace

// A failed stream transfer, logged in the name of the reading function.
#define PEX_LOG_STREAM_FAILURE(result)                                                               \
    PEX_LOG_LINE(LogError, (result) == TransferResult::Exception                                    \
                               ? "cannot read ecg data, because detectioned exception"              \
                               : "cannot read ecg data, because FinishDataXfer failed")

int CReadDevice::NextStreamPacket(DevicePacket& packet, TransferResult& failure) {
    for (;;) {
        failure = ReadPacket(packet);
        if (failure != TransferResult::Ok) return -1;
        if (!IsEmptyPacket(packet)) {
            m_nEmptyPackets = 0;
            return 0;
        }
        if (++m_nEmptyPackets >= kEndOfDataPackets) return 1;
    }
}

bool CReadDevice::ReadSRChannels(int& sampleRate, int& channels, StreamTransfer& transfer, int& valueCapacity,
                                 uint8_t& paceSetting, int& maxHours) {
    (void)transfer;  // transfers are synchronous; the context only marks the stream
    if (m_bReading) {
        PEX_LOG_LINE(LogError, "cannot read samplerate channels info, because reading data");
        return false;
    }
    DevicePacket head[3];
    for (DevicePacket& packet : head) {
        TransferResult result = ReadPacket(packet);
        if (result == TransferResult::Failed) {
            PEX_LOG_LINE(LogError, "cannot read samplerate channels info, because FinishDataXfer failed");
            return false;
        }
        if (result == TransferResult::Exception) {
            PEX_LOG_LINE(LogError, "cannot read samplerate channels info, because detectioned exception");
            return false;
        }
    }
    // The end-of-data count belongs to this stream alone.
    m_nEmptyPackets = 0;

    bool identityRead = IsIdentityPacket(head[1]);
    if (identityRead) maxHours = head[1][kIdentityHoursByte];

    const DevicePacket& settings = head[2];
    paceSetting = settings[kPaceByte] == kPaceHigh ? 2 : settings[kPaceByte] != 0 ? 1 : 0;
    m_nLeadConfig = settings[kLeadConfigByte];
    m_nBaseline = 2119;
    m_dGain = 17875.0 / 4352.0;
    m_bLimbLeads = m_nLeadConfig == 2;

    m_nStreamRate = settings[kRateByte] | (settings[kRateByte + 1] << 8);
    if (!IsValidSampleRate(m_nStreamRate)) {
        PEX_LOG(LogError, "Invalid sample rate(%d), set default sample rate(250)", m_nStreamRate);
        m_nStreamRate = kDefaultRate;
    }
    int reported = settings[kChannelsByte];
    if (reported == 3) {
        m_nStreamChannels = 3;
    } else {
        if (reported != 12) PEX_LOG(LogError, "Invalid channels(%d), set default channels(8)", reported);
        m_nStreamChannels = kDefaultChannels;
    }
    sampleRate = m_nStreamRate;
    channels = m_nStreamChannels;
    if (!identityRead) maxHours = GetMaxRecordHours(channels, sampleRate);
    if (maxHours <= 0) {
        // A recording of no length would end the read at once with an empty
        // file reported as read; the table's maximum holds instead.
        int fallback = GetMaxRecordHours(channels, sampleRate);
        PEX_LOG(LogError, "Invalid max record hours(%d), set default max record hours(%d)", maxHours, fallback);
        maxHours = fallback;
    }

    const bool eight = m_nStreamChannels == 8;
    m_nRecordBytes = eight ? 12 : 9;
    m_nPayloadBytes = eight ? 2040 : 2043;
    const int recordsPerPacket = m_nPayloadBytes / m_nRecordBytes;
    m_nSamplesPerPacket = eight ? recordsPerPacket : 2 * recordsPerPacket;
    valueCapacity = kValueCapacity;
    m_nValuesPerRecord = eight ? 8 : 6;
    m_nValuesPerPacket = recordsPerPacket * m_nValuesPerRecord;
    m_nPacketsPerRead = kValueCapacity / m_nValuesPerPacket;
    return true;
}

int CReadDevice::ReadECGData(platform::NamedFlag* stopEvent, StreamTransfer& transfer, std::FILE* dataFile,
                             int totalSamples, uint32_t threadId, uint32_t messageId, int& samplesRead,
                             std::unique_ptr<uint8_t[]>* bodyDigest) {
    (void)transfer;
    if (m_nPayloadBytes <= 0 || m_nPayloadBytes > kDevicePacketBytes || m_nSamplesPerPacket <= 0) return -1;
    BodyCompressor body(dataFile);
    if (!body.Start()) return -1;
    int state = 0;
    int lastStep = 0;
    while (state == 0) {
        // The packet is read straight into the compressor's buffer.
        BodyCompressor::PacketBuffer* packet = body.Slot();
        if (packet == nullptr) {
            state = -1;
            break;
        }
        TransferResult failure;
        state = NextStreamPacket(*packet, failure);
        if (state == -1) PEX_LOG_STREAM_FAILURE(failure);
        if (state != 0) break;
        size_t bytes;
        if (samplesRead + m_nSamplesPerPacket >= totalSamples) {
            // The last packet gives only the records that complete the count.
            int remaining = totalSamples > samplesRead ? totalSamples - samplesRead : 0;
            bytes = m_nStreamChannels == 8 ? static_cast<size_t>(remaining) * 12 : static_cast<size_t>(remaining / 2) * 9;
            samplesRead = totalSamples;
            state = 1;
        } else {
            bytes = static_cast<size_t>(m_nPayloadBytes);
            samplesRead += m_nSamplesPerPacket;
        }
        if (!body.Commit(bytes)) {
            state = -1;
            break;
        }
        if (state == 0) UpdateProgress(messageId, m_nStreamRate, stopEvent, state, lastStep, threadId, samplesRead);
    }
    if (!body.Finish()) {
        PEX_LOG_LINE(LogError, "cannot write ecg data, because the data file could not be written");
        state = -1;
    } else if (bodyDigest != nullptr) {
        *bodyDigest = body.StreamDigest();
    }
    return state;
}

int CReadDevice::ReadECGData(int& valueCount, StreamTransfer& transfer, int16_t* output) {
    (void)transfer;
    m_bReading = true;
    if (m_nPayloadBytes <= 0 || m_nPacketsPerRead <= 0 || output == nullptr) return -1;
    DevicePacket packet{};
    for (int taken = 0; taken < m_nPacketsPerRead; ++taken) {
        TransferResult failure;
        const int outcome = NextStreamPacket(packet, failure);
        if (outcome == -1) PEX_LOG_STREAM_FAILURE(failure);
        if (outcome != 0) return outcome;
        DecodePacket(packet.data(), output, valueCount);
    }
    return 0;
}

int CReadDevice::ReadECGData(PacketRing& ring, StreamTransfer& transfer) {
    (void)transfer;
    if (m_nPayloadBytes <= 0) {
        ring.End(-1);
        return -1;
    }
    for (;;) {
        DevicePacket* packet = ring.Slot();
        if (packet == nullptr) return 2;
        TransferResult failure;
        const int outcome = NextStreamPacket(*packet, failure);
        if (outcome == -1) PEX_LOG_STREAM_FAILURE(failure);
        if (outcome != 0) {
            ring.End(outcome);
            return outcome;
        }
        ring.Commit();
    }
}

int CReadDevice::ReadECGData(int& valueCount, PacketRing& ring, int16_t* output) {
    m_bReading = true;
    if (m_nPayloadBytes <= 0 || m_nPacketsPerRead <= 0 || output == nullptr) return -1;
    for (int taken = 0; taken < m_nPacketsPerRead; ++taken) {
        int outcome = 0;
        const DevicePacket* packet = ring.Take(outcome);
        if (packet == nullptr) return outcome;
        DecodePacket(packet->data(), output, valueCount);
        ring.Release();
    }
    return 0;
}

bool CReadDevice::UpdateProgress(uint32_t messageId, int sampleRate, platform::NamedFlag* stopEvent, int& state,
                                 int& lastStep, uint32_t threadId, int samples) {
    if (stopEvent == nullptr || threadId == 0 || messageId == 0 || sampleRate <= 0) return false;
    int step = samples / (sampleRate * kProgressSeconds);
    if (step <= lastStep) return false;
    lastStep = step;
    return PostProgress(samples, threadId, messageId, state, stopEvent);
}

bool CReadDevice::PostProgress(int samples, uint32_t threadId, uint32_t messageId, int& state,
                               platform::NamedFlag* stopEvent) {
    platform::PostThreadMessageTo(threadId, messageId, kProgressCode, samples);
    if (stopEvent == nullptr || !stopEvent->IsSet()) return false;
    state = 2;
    platform::PostThreadMessageTo(threadId, messageId, kProgressCode, 0);
    return true;
}

}  // namespace pexolin
