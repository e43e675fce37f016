// DravABP_Init_json and DravABP_GetSystemInfo_json.
#include "dravabp/api/JsonSystemInfo.h"

#include <cstring>

#include "dravabp/api/JsonAnswer.h"
#include "dravabp/api/JsonRequest.h"
#include "dravabp/common/ExportGuard.h"
#include "dravabp/device/CDravABPDevice.h"

using namespace drav;

using drav::json::RetAnswer;
using drav::json::SendAnswer;

extern "C" {

// Programs a recording from a JSON request; returns `reserved` unchanged.
DRAVABP_API int DRAVABP_CALL DravABP_Init_json(const char* request, int reserved, char* answer,
                                               unsigned int answerLength) {
    GuardExport(0, [&] {
        if (!request) return 0;  // nothing to read: nothing copied
        if (!TheDevice().IsOpened())
            return SendAnswer(RetAnswer(-2, "Device is not opened"), answer, answerLength);
        Json::Value root;
        if (!drav::json::ParseRequest(request, root))
            return SendAnswer(RetAnswer(-1, "Json parse error"), answer, answerLength);
        SystemInfo info;
        unsigned int flags = 0;
        drav::json::BuildInitRequest(root, info, flags);
        if (DravABP_Init(&info, flags) == 1)
            return SendAnswer(RetAnswer(0, "Init Ok"), answer, answerLength);
        return SendAnswer(RetAnswer(-1, "Init failed"), answer, answerLength);
    });
    return reserved;
}

// Reads the system information; the answer is the JSON null value when the
// recorder does not answer command 1.
DRAVABP_API int DRAVABP_CALL DravABP_GetSystemInfo_json(char* answer, unsigned int answerLength) {
    return GuardExport(0, [&] {
        if (!TheDevice().IsOpened())
            return SendAnswer(RetAnswer(-2, "Device is not opened"), answer, answerLength);
        SystemInfo info;
        std::memset(&info, 0, sizeof info);
        if (DravABP_GetSystemInfo(&info) == 0) return SendAnswer(Json::Value(), answer, answerLength);
        Json::Value result = RetAnswer(0, "GetSystemInfo Ok");
        result["RetParam"] = drav::json::SystemInfoParam(info, TheDevice().GetSystemInfoBlock());
        return SendAnswer(result, answer, answerLength);
    });
}

}  // extern "C"
