// DravABP_ReadZpkInfo_json: the summary of a record file.
#include <string>

#include "DravABPDevice.h"
#include "dravabp/api/JsonAnswer.h"
#include "dravabp/common/DateTime.h"
#include "dravabp/common/ExactText.h"
#include "dravabp/common/ExportGuard.h"
#include "dravabp/platform/CodePage.h"
#include "dravabp/recorddb/RecordFile.h"

using namespace drav;

extern "C" {

// Reads the summary of the record file at path (UTF-8); answers the bytes
// copied. The summary's texts reach the answer byte for byte.
DRAVABP_API int DRAVABP_CALL DravABP_ReadZpkInfo_json(const char* path, char* answer,
                                                      unsigned int answerLength) {
    return drav::GuardExport(0, [&] {
        if (!path) return 0;  // nothing to read: nothing copied
        std::string ansiPath = WideToNarrow(drav::platform::Utf8ToWide(path));
        drav::RecordInfoMap info;
        int code = drav::ReadRecordInfo(ansiPath, info);
        if (code != 0) {
            const char* message = code == drav::kRecordInfoUnreadable ? "File read failed" : "File open failed";
            return drav::json::SendAnswer(drav::json::RetAnswer(10 - code, message), answer, answerLength);
        }
        Json::Value result = drav::json::RetAnswer(0, "Read zpk info ok");
        Json::Value& param = result["RetParam"];
        param = Json::Value(Json::objectValue);
        for (const auto& entry : info) param[WideToNarrowExact(entry.first)] = WideToNarrowExact(entry.second);
        return drav::json::SendAnswer(result, answer, answerLength);
    });
}

}  // extern "C"
