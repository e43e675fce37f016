// A realistic day of measurements for the simulated recorder.
#ifndef ABPSIM_SAMPLEDATA_H
#define ABPSIM_SAMPLEDATA_H

#include <cstdint>

#include "abpsim/Recorder.h"

namespace abpsim {

struct SampleOptions {
    uint32_t seed = 1;
    int count = 48;            // measurements
    int startYear = 2024, startMonth = 3, startDay = 1, startHour = 8, startMinute = 0;
    int dayIntervalMin = 20;   // between measurements from 07:00 to 22:00
    int nightIntervalMin = 60; // between measurements otherwise
    uint16_t firmwareBuild = 1031;
};

// A configured system-information block: serial, version, identity,
// patient, sampling plan and calibration.
void FillSystemInfo(Recorder& recorder, const SampleOptions& options);
// The OEM block with its text.
void FillOemInfo(Recorder& recorder, const char* text);
// Appends options.count measurements with their page headers and pages.
void AddSampleRecords(Recorder& recorder, const SampleOptions& options);
// The check word of a page (its word 127) over words 0 to 126.
uint16_t PageCheckWord(const Page& page);

}  // namespace abpsim

#endif
