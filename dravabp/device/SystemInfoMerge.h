// Editing the cached system information: the host's SystemInfo view of it,
// the merge and check rules applied before the block is written back to the
// recorder, and the flag bits kept in it.
#ifndef DRAVABP_DEVICE_SYSTEMINFOMERGE_H
#define DRAVABP_DEVICE_SYSTEMINFOMERGE_H

#include "DravABPDevice.h"
#include "dravabp/common/DateTime.h"
#include "dravabp/device/RecorderBlocks.h"

namespace drav {

// Which SystemInfo fields DravABP_Init merges into the block.
enum InitFlag : unsigned {
    InitPatientName = 0x01,
    InitPatientID = 0x02,
    InitPatientSex = 0x04,
    InitPatientAge = 0x08,
    InitPatientValue = 0x10,
    InitPatientValue2 = 0x20,
    InitSampling = 0x40,
    InitDayWindow = 0x80
};

// Calibration written when the block holds exactly zero.
constexpr float kDefaultSlope = 1.02685f;
constexpr float kDefaultOffset = -186.98f;

// Copies the host-visible fields of the block into out.
void CopySystemInfo(const SystemInfoBlock& block, SystemInfo& out);

// Clears the patient name and ID (all 16 bytes each), sex, age and both
// patient values.
void ClearPatientFields(SystemInfoBlock& block);

// Merges the fields of info selected by flags into the block.
void MergeSystemInfo(SystemInfoBlock& block, const SystemInfo& info, unsigned flags);

// Brings recording settings, interval, day window and calibration into the
// ranges the recorder accepts.
void CheckSystemInfoBlock(SystemInfoBlock& block);

// Sets the initialisation time bytes to the given local time.
void StampInitTime(SystemInfoBlock& block, const DateTime& now);

// Adds the record count to the record-number base and clears the count.
void RollRecordBase(SystemInfoBlock& block);

// All edits DravABP_Init makes before it sends the block, in their order.
void PrepareInitBlock(SystemInfoBlock& block, const SystemInfo* info, unsigned flags,
                      const DateTime& now);

// Flag bits of DravABP_SetFlag / DravABP_GetFlag (types 1 to 7); other
// types are ignored, respectively read as 0.
void SetSystemFlag(SystemInfoBlock& block, int type, int on);
int GetSystemFlag(const SystemInfoBlock& block, int type);

}  // namespace drav

#endif
