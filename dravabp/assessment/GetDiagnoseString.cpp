// DravABP_GetDiagnoseString: the numbered assessment text of a list of
// measurements and the numbers behind it. Needs no recorder.
#include <cstring>

#include "DravABPDevice.h"
#include "dravabp/assessment/Assessment.h"
#include "dravabp/assessment/AssessmentText.h"
#include "dravabp/common/ExportGuard.h"

using namespace drav;

extern "C" DRAVABP_API int DRAVABP_CALL DravABP_GetDiagnoseString(const ResultRecord* measurements, int count,
                                                                 char* text, int textLength,
                                                                 DiagnoseResults* results,
                                                                 const DiagnoseSettings* settings) {
    using namespace drav::assessment;
    return drav::GuardExport(-1, [&] {
        if (!measurements || count < 1) return -1;
        DiagnoseSettings used = DefaultSettings();
        if (settings) std::memcpy(&used, settings, sizeof used);
        const BpResultList list = BuildMeasurementList(measurements, count, used);
        const DiagnoseResults found = Assess(list, used);
        if (text) CopyTextOut(ComposeAssessmentText(found, used), text, textLength);
        if (results) std::memcpy(results, &found, sizeof found);
        return 0;
    });
}
