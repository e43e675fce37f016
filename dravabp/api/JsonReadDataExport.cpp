// DravABP_ReadData_json: the read-out into a record file.
#include "DravABPDevice.h"
#include "dravabp/api/JsonAnswer.h"
#include "dravabp/api/JsonReadData.h"
#include "dravabp/common/ExportGuard.h"
#include "dravabp/recorddb/RecordFile.h"

using namespace drav;

extern "C" {

// Reads every stored measurement and writes the record file; answers the
// bytes copied, 0 for a request that is not valid JSON. `reserved` is not read.
DRAVABP_API int DRAVABP_CALL DravABP_ReadData_json(const char* request, int reserved, char* answer,
                                                   unsigned int answerLength) {
    (void)reserved;
    return drav::GuardExport(0, [&] {
        return drav::json::ReadDataJson(request, answer, answerLength, drav::WriteRecordFile);
    });
}

}  // extern "C"
