// DravABP_GetDiagnoseString on arbitrary measurement lists and settings.
#include <stdlib.h>

#include <vector>

#include "DravABPDevice.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A fixed zone in the environment: local times then need no zone file.
    static bool zoneSet = setenv("TZ", "CST-8", 1) == 0;
    (void)zoneSet;
    FuzzInput input(data, size);
    uint8_t shape = input.Byte();
    DiagnoseSettings settings;
    input.Fill(settings);
    int textLength = (shape & 4) ? 8 : 4096;
    std::vector<ResultRecord> measurements(input.Left() / sizeof(ResultRecord) + (shape & 8 ? 1 : 0));
    for (ResultRecord& r : measurements) input.Fill(r);
    std::vector<char> text(static_cast<size_t>(textLength));
    DiagnoseResults results;
    DravABP_GetDiagnoseString(measurements.empty() ? nullptr : measurements.data(),
                              static_cast<int>(measurements.size()), (shape & 16) ? nullptr : text.data(),
                              textLength, (shape & 1) ? nullptr : &results, (shape & 2) ? nullptr : &settings);
    return 0;
}
