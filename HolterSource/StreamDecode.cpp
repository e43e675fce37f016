// The decoding form of the recording stream: 12-bit values out of stream
// records, and one sample's values turned into signal units with its marks
// and limb leads. The coded data format and its filter chain use these.
//
// A record is groups of three bytes b0 b1 b2 holding two values:
//   first = b0 + 256 * (b2 & 0x0F), second = b1 + 256 * (b2 >> 4).
// Bit 0 of channel 1's value is the event mark, bit 0 of channel 2's value
// the pace mark; the bits stay in the values.
#include "HolterSource/ReadDevice.h"

namespace pexolin {

namespace {

constexpr int kGroupBytes = 3;

bool IsEmptyRecord(const uint8_t* record) { return record[0] == 0xFF && record[1] == 0xFF && record[2] == 0xFF; }

// Truncation toward zero, kept to 16 bits.
int16_t Keep16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value))); }

}  // namespace

void CReadDevice::Unpack12Bit(const uint8_t* record, int byteCount, int16_t* output) {
    // Whole groups only: no caller has a partial group, and none is read past.
    for (int g = 0; g < byteCount / kGroupBytes; ++g) {
        const uint8_t* group = record + g * kGroupBytes;
        output[2 * g] = static_cast<int16_t>(group[0] + 256 * (group[2] & 0x0F));
        output[2 * g + 1] = static_cast<int16_t>(group[1] + 256 * (group[2] >> 4));
    }
}

void CReadDevice::DecodePacket(const uint8_t* packet, int16_t* output, int& valueCount) {
    if (m_nRecordBytes < kGroupBytes || m_nPayloadBytes > kDevicePacketBytes) return;
    for (int at = 0; at + m_nRecordBytes <= m_nPayloadBytes; at += m_nRecordBytes) {
        if (IsEmptyRecord(packet + at)) continue;
        Unpack12Bit(packet + at, m_nRecordBytes, output + valueCount);
        valueCount += m_nValuesPerRecord;
    }
}

void CReadDevice::ConvertRecord(int16_t* values, int valueCount, bool& event, bool& pace) {
    event = valueCount > 0 && (values[0] & 1) != 0;
    pace = m_bPaceMarks && valueCount > 1 && (values[1] & 1) != 0;
    for (int i = 0; i < valueCount; ++i)
        values[i] = Keep16(static_cast<int32_t>((values[i] - m_nBaseline) * m_dGain));
    if (m_nStreamChannels != 8 || valueCount < 8) return;
    if (m_bConvert12To3) {
        // Channels are numbered from 1: 8 - 3, 6 - 4 and 7 - 5.
        const int32_t first = values[7] - values[2];
        const int32_t second = values[5] - values[3];
        const int32_t third = values[6] - values[4];
        values[0] = Keep16(first);
        values[1] = Keep16(second);
        values[2] = Keep16(third);
    } else {
        DeriveLimbLeads(values);
    }
}

void CReadDevice::DeriveLimbLeads(int16_t* values) {
    const int32_t a = values[0];
    const int32_t b = values[1];
    if (m_nLeadConfig == 2) {
        const int32_t c = (2 * a - b) / 3;
        values[0] = Keep16((2 * b - a) / 3 - c);
        values[1] = Keep16(-(a + b) / 3 - c);
    } else {
        values[0] = Keep16(b - a);
        values[1] = Keep16(-b - 2 * a);
    }
}

}  // namespace pexolin
