// The assessment of one ambulatory recording: the measurement list with its
// validity, gaps and day flags, the morning surge, the arteriosclerosis index
// and the fastest rise of the mean pressure before the day starts.
#ifndef DRAVABP_ASSESSMENT_ASSESSMENT_H
#define DRAVABP_ASSESSMENT_ASSESSMENT_H

#include "DravABPDevice.h"
#include "dravabp/device/BpResultRecord.h"

namespace drav {
namespace assessment {

// Number of samples of the resampled mean-pressure curve.
constexpr int kCurvePoints = 240;

// The defaults: day 07:00 to 22:00, surge reference 35 mmHg, index reference 0.55.
DiagnoseSettings DefaultSettings();

// The host's measurements as records, in input order, with repaired times,
// IsExclude, GapSeconds and IsDay set. The host's array is not changed.
BpResultList BuildMeasurementList(const ResultRecord* measurements, int count,
                                  const DiagnoseSettings& settings);

// Morning surge and the mean morning pressures (results at 48, 52, 56).
void AssessMorningSurge(const BpResultList& list, DiagnoseResults& results);

// Arteriosclerosis index, 1 - slope of diastolic on systolic (result at 0).
void AssessArteriosclerosis(const BpResultList& list, DiagnoseResults& results);

// Fastest rise of the mean pressure before the day starts (results at 4 to 40).
void AssessFastestRise(const BpResultList& list, const DiagnoseSettings& settings,
                       DiagnoseResults& results);

// Every assessment above, on a zeroed DiagnoseResults.
DiagnoseResults Assess(const BpResultList& list, const DiagnoseSettings& settings);

}  // namespace assessment
}  // namespace drav

#endif
