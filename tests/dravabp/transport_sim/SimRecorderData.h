// The recorder state the HID transport tests serve: configured, with a few
// measurements of several pages each.
#ifndef TESTS_DRAVABP_TRANSPORT_SIM_SIMRECORDERDATA_H
#define TESTS_DRAVABP_TRANSPORT_SIM_SIMRECORDERDATA_H

#include "abpsim/Recorder.h"
#include "abpsim/SampleData.h"

inline void FillRecorder(abpsim::Recorder& recorder, int measurements = 3) {
    abpsim::SampleOptions options;
    options.count = measurements;
    abpsim::FillSystemInfo(recorder, options);
    abpsim::FillOemInfo(recorder, "DRAV OEM");
    abpsim::AddSampleRecords(recorder, options);
}

#endif
