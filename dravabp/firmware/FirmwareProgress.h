// The process-wide state of the firmware download: the progress pair that
// DravABP_GetFirmwarePercent reads from another thread, and the mark that
// lets one download run at a time.
#ifndef DRAVABP_FIRMWARE_FIRMWAREPROGRESS_H
#define DRAVABP_FIRMWARE_FIRMWAREPROGRESS_H

#include <string>

namespace drav {

// Replaces percent and message (ANSI code page) as one pair and prints
// "%d%%: %s\n" to standard output.
void SetFirmwareProgress(int percent, const std::string& message);
// The same without the printed line (the reset at a download's start).
void ResetFirmwareProgress();
// A copy of the current pair, taken under the pair's lock.
int GetFirmwareProgress(std::wstring* message);

// Marks a download as running; false when one already runs. The mark is
// tested and set in one step.
bool BeginFirmwareDownload();
void EndFirmwareDownload();

}  // namespace drav

#endif
