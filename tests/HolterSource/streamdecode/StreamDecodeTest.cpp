// The decoding form of the recording stream: 12-bit unpacking, packets with
// empty records, scaling with the marks, the limb leads of both lead
// configurations and the 12-to-3 conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "HolterSource/ReadDevice.h"
#include "HolterSource/support/ReaderTestHooks.h"
#include "pexolin/platform/UsbBridge.h"

using namespace pexolin;

namespace {

using Hooks = CReadDevice::TestHooks;

// A reader without a bridge with the geometry the stream head sets.
class StreamDecode : public testing::Test {
protected:
    void Geometry(int channels) { Hooks::SetStreamGeometry(reader, channels); }
    int RecordBytes() const { return Hooks::RecordBytes(reader); }
    int ValuesPerRecord() const { return Hooks::ValuesPerRecord(reader); }
    CReadDevice reader{std::unique_ptr<platform::UsbBridge>()};
};

// Inverse of Unpack12Bit for one group: the low bytes come first, then a shared byte with the
// first value's high bits in its lower half. 0xB34 and 0xA12 become 34 12 AB.
void PackGroup(uint8_t* group, int first, int second) {
    group[0] = static_cast<uint8_t>(first);
    group[1] = static_cast<uint8_t>(second);
    group[2] = static_cast<uint8_t>(((first >> 8) & 0x0F) | ((second >> 8) << 4));
}

}  // namespace

// The values are unsigned, so 0xFFF must come out as 4095 and not as -1.
TEST_F(StreamDecode, UnpacksTwoTwelveBitValuesPerGroup) {
    const uint8_t record[] = {0x34, 0x12, 0xAB, 0xFF, 0x00, 0x0F, 0x00, 0xFF, 0xF0};
    int16_t values[6] = {};
    CReadDevice::Unpack12Bit(record, sizeof record, values);
    const int16_t expected[6] = {0xB34, 0xA12, 0xFFF, 0x000, 0x000, 0xFFF};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(values[i], expected[i]) << i;
}

TEST_F(StreamDecode, PacketSkipsEmptyRecordsAndStopsAtThePayload) {
    struct Case {
        int channels;
        int records;
        std::vector<int> empty;
    } cases[] = {{8, 170, {}}, {8, 170, {5, 6, 169}}, {3, 227, {}}, {3, 227, {1, 100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.empty.size()) + " empty");
        Geometry(c.channels);
        uint8_t packet[kDevicePacketBytes];
        std::memset(packet, 0xEE, sizeof packet);  // the unused tail must not be read
        int n = 0;
        for (int r = 0; r < c.records; ++r) {
            uint8_t* record = packet + r * RecordBytes();
            for (int g = 0; g < RecordBytes() / 3; ++g, n += 2) PackGroup(record + 3 * g, n % 4096, (n + 1) % 4096);
        }
        for (int r : c.empty) std::memset(packet + r * RecordBytes(), 0xFF, 3);
        std::vector<int16_t> out(2000, -1);
        int count = 0;
        reader.DecodePacket(packet, out.data(), count);
        const int kept = c.records - static_cast<int>(c.empty.size());
        ASSERT_EQ(count, kept * ValuesPerRecord());
        EXPECT_EQ(out[count], -1);
        // The values of the records kept, in order.
        int at = 0;
        for (int r = 0; r < c.records; ++r) {
            bool skipped = false;
            for (int e : c.empty) skipped |= e == r;
            if (skipped) continue;
            for (int v = 0; v < ValuesPerRecord(); ++v)
                ASSERT_EQ(out[at++], (r * ValuesPerRecord() + v) % 4096) << r;
        }
    }
}

TEST_F(StreamDecode, ScalingAndMarks) {
    Geometry(3);
    struct Case {
        int16_t first, second, third;
        bool paceMarks;
        int16_t scaled[3];
        bool event, pace;
    } cases[] = {
        {2119, 2119, 2119, true, {0, 0, 0}, true, true},
        {2118, 2121, 4095, true, {-4, 8, 8116}, false, true},
        {0, 2121, 2120, false, {-8703, 8, 4}, false, false},
        {4095, 2118, 1, true, {8116, -4, -8699}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        reader.SetPaceMarks(c.paceMarks);
        int16_t values[3] = {c.first, c.second, c.third};
        bool event = false, pace = false;
        reader.ConvertRecord(values, 3, event, pace);
        EXPECT_EQ(event, c.event);
        EXPECT_EQ(pace, c.pace);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(values[i], c.scaled[i]) << i;
    }
}

TEST_F(StreamDecode, LimbLeadsOfBothLeadConfigurations) {
    struct Case {
        int config;
        int16_t a, b;
        int16_t first, second;
    } cases[] = {
        {2, 300, 600, 300, -300},
        {0, 300, 600, 300, -1200},
        {1, -7, 5, 12, 9},
        {2, -7, 5, 11, 6},  // divisions truncate toward zero: c = -19 / 3 = -6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.config) + ": " + std::to_string(c.a) + ", " + std::to_string(c.b));
        Hooks::SetLeadConfig(reader, c.config);
        int16_t values[8] = {c.a, c.b, 3, 4, 5, 6, 7, 8};
        reader.DeriveLimbLeads(values);
        EXPECT_EQ(values[0], c.first);
        EXPECT_EQ(values[1], c.second);
        EXPECT_EQ(values[2], 3);
    }
}

TEST_F(StreamDecode, EightChannelsGiveLimbLeadsOrThreeConvertedLeads) {
    Geometry(8);
    Hooks::SetLeadConfig(reader, 0);
    const int16_t raw[8] = {2200, 2300, 2100, 2000, 2400, 2500, 2600, 1900};
    int16_t scaled[8];
    for (int i = 0; i < 8; ++i) scaled[i] = static_cast<int16_t>(static_cast<int32_t>((raw[i] - 2119) * (17875.0 / 4352.0)));

    int16_t values[8];
    std::memcpy(values, raw, sizeof values);
    bool event, pace;
    reader.SetConvert12To3(false);
    reader.ConvertRecord(values, 8, event, pace);
    EXPECT_EQ(values[0], scaled[1] - scaled[0]);
    EXPECT_EQ(values[1], -scaled[1] - 2 * scaled[0]);
    for (int i = 2; i < 8; ++i) EXPECT_EQ(values[i], scaled[i]) << i;

    std::memcpy(values, raw, sizeof values);
    reader.SetConvert12To3(true);
    reader.ConvertRecord(values, 8, event, pace);
    EXPECT_EQ(values[0], scaled[7] - scaled[2]);
    EXPECT_EQ(values[1], scaled[5] - scaled[3]);
    EXPECT_EQ(values[2], scaled[6] - scaled[4]);
    for (int i = 3; i < 8; ++i) EXPECT_EQ(values[i], scaled[i]) << i;
}
