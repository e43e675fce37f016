// Merge and check rules of the cached system information.
#include "dravabp/device/SystemInfoMerge.h"

#include <cstring>

namespace drav {

namespace {

using B = SystemInfoBlock;

// Where a flag type lives in the block and which sense "on" has.
struct FlagBit {
    int offset;
    uint8_t mask;
    // False marks an inverted flag, where a clear bit means "on".
    bool onWhenSet;
};

// FindFlag indexes this table by type - 1, so the order of the rows defines the type numbers.
const FlagBit kFlagBits[] = {
    {B::Flags1, 0x80, true},   // type 1
    {B::Flags1, 0x01, true},   // type 2
    {B::Flags1, 0x10, true},   // type 3
    {B::Flags1, 0x02, false},  // type 4
    {B::Flags1, 0x04, true},   // type 5
    {B::Flags1, 0x20, false},  // type 6
    {B::Flags2, 0x80, true},   // type 7
};

const FlagBit* FindFlag(int type) {
    if (type < 1 || type > static_cast<int>(sizeof kFlagBits / sizeof kFlagBits[0])) return nullptr;
    return &kFlagBits[type - 1];
}

// Merges the sampling group by the host's sample mode.
void MergeSampling(SystemInfoBlock& block, const SystemInfo& info) {
    // The mode decides which bytes change; those not written keep the cached block's values.
    uint8_t* config = block.bytes + B::SampleConfig;
    const uint8_t mode = info.SampleMode;
    if (mode == 0) {
        block.bytes[B::SampleMode] = 0;
        block.bytes[B::SampleInterval] = info.SampleInterval;
    } else if (mode == 1 || mode == 2) {
        block.bytes[B::SampleMode] = mode;
        // Only entries 1 and 3 are taken in modes 1 and 2, and a value below 5 is replaced: 4 in
        // entry 1 becomes 15, in entry 3 it becomes 30.
        config[1] = info.SampleConfig[1] < 5 ? 15 : info.SampleConfig[1];
        config[3] = info.SampleConfig[3] < 5 ? 30 : info.SampleConfig[3];
    } else if (mode == 3) {
        // An interval of 6 or more rejects the whole group, so the block keeps its previous mode,
        // interval and configuration.
        if (info.SampleInterval < 6) {
            block.bytes[B::SampleMode] = 3;
            block.bytes[B::SampleInterval] = info.SampleInterval;
            std::memcpy(config, info.SampleConfig, B::SampleConfigLen);
        }
    } else {
        block.bytes[B::SampleMode] = 8;
    }
}

}  // namespace

void CopySystemInfo(const SystemInfoBlock& block, SystemInfo& out) {
    out.RecordCount = block.U16(B::RecordCount);
    std::memcpy(out.InitTime, block.bytes + B::InitTime, sizeof out.InitTime);
    std::memcpy(out.PatientName, block.bytes + B::PatientName, sizeof out.PatientName);
    std::memcpy(out.PatientID, block.bytes + B::PatientID, sizeof out.PatientID);
    out.PatientSex = block.bytes[B::PatientSex];
    out.PatientAge = block.bytes[B::PatientAge];
    out.PatientValue = block.U16(B::PatientValue);
    out.PatientValue2 = block.U16(B::PatientValue2);
    out.SampleMode = block.bytes[B::SampleMode];
    out.SampleInterval = block.bytes[B::SampleInterval];
    out.DayStart = block.U16(B::DayStart);
    out.DayEnd = block.U16(B::DayEnd);
    std::memcpy(out.SampleConfig, block.bytes + B::SampleConfig, sizeof out.SampleConfig);
}

void ClearPatientFields(SystemInfoBlock& block) {
    std::memset(block.bytes + B::PatientName, 0, B::PatientTextLen);
    std::memset(block.bytes + B::PatientID, 0, B::PatientTextLen);
    block.bytes[B::PatientSex] = 0;
    block.bytes[B::PatientAge] = 0;
    block.SetU16(B::PatientValue, 0);
    block.SetU16(B::PatientValue2, 0);
}

// Copies just the fields whose flag is set and, outside the sampling group, takes them unchecked.
// CheckSystemInfoBlock has to run afterwards to correct the day window and a too short interval in
// mode 0.
void MergeSystemInfo(SystemInfoBlock& block, const SystemInfo& info, unsigned flags) {
    if (flags & InitPatientName) std::memcpy(block.bytes + B::PatientName, info.PatientName, B::PatientTextLen);
    if (flags & InitPatientID) std::memcpy(block.bytes + B::PatientID, info.PatientID, B::PatientTextLen);
    if (flags & InitPatientSex) block.bytes[B::PatientSex] = info.PatientSex;
    if (flags & InitPatientAge) block.bytes[B::PatientAge] = info.PatientAge;
    if (flags & InitPatientValue) block.SetU16(B::PatientValue, info.PatientValue);
    if (flags & InitPatientValue2) block.SetU16(B::PatientValue2, info.PatientValue2);
    if (flags & InitDayWindow) {
        block.SetU16(B::DayStart, info.DayStart);
        block.SetU16(B::DayEnd, info.DayEnd);
    }
    if (flags & InitSampling) MergeSampling(block, info);
}

void CheckSystemInfoBlock(SystemInfoBlock& block) {
    if (block.bytes[B::RecordSetting1] < 24) block.bytes[B::RecordSetting1] = 24;

    const uint16_t setting = block.U16(B::RecordSetting2);
    // The two ends are treated differently: a low value such as 100 jumps to 296, while a high one
    // such as 400 is cut to 300.
    if (setting < 126) block.SetU16(B::RecordSetting2, 296);
    else if (setting > 300) block.SetU16(B::RecordSetting2, 300);

    // Keeps the base within one byte's range, which RollRecordBase relies on for its single
    // subtraction.
    if (block.U16(B::RecordBase) > 255) block.SetU16(B::RecordBase, 0);

    if (block.bytes[B::SampleMode] == 0 && block.bytes[B::SampleInterval] < 5) block.bytes[B::SampleInterval] = 15;

    // Both values are minutes of the day, so the remainder brings them below 1440.
    uint16_t dayStart = static_cast<uint16_t>(block.U16(B::DayStart) % 1440);
    uint16_t dayEnd = static_cast<uint16_t>(block.U16(B::DayEnd) % 1440);
    // Whole hours are compared, so 480 to 530 is replaced although the end is later: both lie in
    // hour 8. A window across midnight, such as 1320 to 420, is replaced too. The replacement runs
    // from 7:00 to 22:00.
    if (dayStart / 60 >= dayEnd / 60) {
        dayStart = 420;
        dayEnd = 1320;
    }
    block.SetU16(B::DayStart, dayStart);
    block.SetU16(B::DayEnd, dayEnd);

    // Exact comparison: only a stored zero (of either sign) means "not calibrated".
    if (block.F32(B::Slope) == 0.0f) block.SetF32(B::Slope, kDefaultSlope);
    if (block.F32(B::Offset) == 0.0f) block.SetF32(B::Offset, kDefaultOffset);
}

void StampInitTime(SystemInfoBlock& block, const DateTime& now) {
    uint8_t* t = block.bytes + B::InitTime;
    // Only the last two digits of the year fit the one-byte format: 2024 is stored as 24.
    t[0] = static_cast<uint8_t>(now.Year() % 100);
    t[1] = static_cast<uint8_t>(now.Month());
    t[2] = static_cast<uint8_t>(now.Day());
    t[3] = static_cast<uint8_t>(now.Hour());
    t[4] = static_cast<uint8_t>(now.Minute());
    t[5] = static_cast<uint8_t>(now.Second());
}

// Moves the base past the records counted so far and restarts the count, wrapping at 256: base 250
// with 10 records becomes 4. Since the count is zeroed, a second call adds nothing.
void RollRecordBase(SystemInfoBlock& block) {
    uint16_t base = static_cast<uint16_t>(block.U16(B::RecordBase) + block.U16(B::RecordCount));
    if (base >= 256) base = static_cast<uint16_t>(base - 256);
    block.SetU16(B::RecordBase, base);
    block.SetU16(B::RecordCount, 0);
}

void PrepareInitBlock(SystemInfoBlock& block, const SystemInfo* info, unsigned flags,
                      const DateTime& now) {
    // The order matters. Clearing first leaves patient fields without a flag empty instead of
    // keeping the previous patient's data; merging before the check lets host values be corrected;
    // and the check bounds the base before it is rolled. With a null info the patient fields stay
    // empty and the sampling settings remain, subject to the check.
    ClearPatientFields(block);
    if (info) MergeSystemInfo(block, *info, flags);
    CheckSystemInfoBlock(block);
    StampInitTime(block, now);
    RollRecordBase(block);
}

void SetSystemFlag(SystemInfoBlock& block, int type, int on) {
    const FlagBit* flag = FindFlag(type);
    if (!flag) return;
    // Translates "on" into the bit's state: switching type 4 on clears mask 0x02, while switching
    // type 5 on sets 0x04. Any nonzero value counts as on.
    const bool set = flag->onWhenSet ? on != 0 : on == 0;
    if (set) block.bytes[flag->offset] |= flag->mask;
    else block.bytes[flag->offset] = static_cast<uint8_t>(block.bytes[flag->offset] & ~flag->mask);
}

// Reverses the mapping of SetSystemFlag, so a set bit reads as 0 for an inverted type. An unknown
// type also gives 0 and can't be told from a flag that is off.
int GetSystemFlag(const SystemInfoBlock& block, int type) {
    const FlagBit* flag = FindFlag(type);
    if (!flag) return 0;
    const bool isSet = (block.bytes[flag->offset] & flag->mask) != 0;
    return isSet == flag->onWhenSet ? 1 : 0;
}

}  // namespace drav
