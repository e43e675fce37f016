// Layout checks of the host-visible assessment structures: the same bytes on
// 32-bit and 64-bit hosts.
#include <cstddef>

#include "DravABPDevice.h"

// Pins the size and field offsets of the two structures shared with the host, so that a changed
// field type, order or packing stops the build instead of shifting data at run time.
static_assert(sizeof(DiagnoseSettings) == 144, "DiagnoseSettings is 144 bytes");
static_assert(offsetof(DiagnoseSettings, DayStart) == 0, "DiagnoseSettings.DayStart");
static_assert(offsetof(DiagnoseSettings, DayEnd) == 4, "DiagnoseSettings.DayEnd");
static_assert(offsetof(DiagnoseSettings, SurgeReference) == 8, "DiagnoseSettings.SurgeReference");
static_assert(offsetof(DiagnoseSettings, IndexReference) == 12, "DiagnoseSettings.IndexReference");
static_assert(offsetof(DiagnoseSettings, Unused) == 16, "DiagnoseSettings.Unused");
// 16 bytes of fields plus these 128 give the full 144, so there is no padding at the end.
static_assert(sizeof(DiagnoseSettings::Unused) == 128, "DiagnoseSettings.Unused is 32 ints");
// The offsets depend on these widths.
static_assert(sizeof(float) == 4 && sizeof(double) == 8, "IEEE single and double");

static_assert(sizeof(DiagnoseResults) == 64, "DiagnoseResults is 64 bytes");
static_assert(offsetof(DiagnoseResults, ArteriosclerosisIndex) == 0, "DiagnoseResults.ArteriosclerosisIndex");
static_assert(offsetof(DiagnoseResults, RiseFound) == 4, "DiagnoseResults.RiseFound");
// Two four-byte fields come first, which puts this one on a multiple of 8 without a gap.
static_assert(offsetof(DiagnoseResults, RiseTime) == 8, "DiagnoseResults.RiseTime");
static_assert(offsetof(DiagnoseResults, RiseStart) == 16, "DiagnoseResults.RiseStart");
static_assert(offsetof(DiagnoseResults, RiseEnd) == 24, "DiagnoseResults.RiseEnd");
static_assert(offsetof(DiagnoseResults, RiseMinutes) == 32, "DiagnoseResults.RiseMinutes");
// Occupies bytes 36 to 39 by name, so that RiseSize starts at 40, again a multiple of 8, with no
// hidden padding.
static_assert(offsetof(DiagnoseResults, Reserved36) == 36, "DiagnoseResults.Reserved36");
static_assert(offsetof(DiagnoseResults, RiseSize) == 40, "DiagnoseResults.RiseSize");
static_assert(offsetof(DiagnoseResults, MorningSurge) == 48, "DiagnoseResults.MorningSurge");
static_assert(offsetof(DiagnoseResults, MorningSystolic) == 52, "DiagnoseResults.MorningSystolic");
static_assert(offsetof(DiagnoseResults, MorningDiastolic) == 56, "DiagnoseResults.MorningDiastolic");
// Fills the last four bytes up to 64, so the total does not depend on how a compiler rounds the
// size.
static_assert(offsetof(DiagnoseResults, Reserved60) == 60, "DiagnoseResults.Reserved60");
