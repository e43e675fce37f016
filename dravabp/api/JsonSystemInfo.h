// The JSON forms of programming a recording and of reading the system
// information: how a request maps onto SystemInfo and how the answer's
// "RetParam" is built from SystemInfo and the cached block.
#ifndef DRAVABP_API_JSONSYSTEMINFO_H
#define DRAVABP_API_JSONSYSTEMINFO_H

#include <json/json.h>

#include "DravABPDevice.h"
#include "dravabp/device/RecorderBlocks.h"

namespace drav {
namespace json {

// Fills an all-zero SystemInfo and the flag bits of DravABP_Init from an
// Init_json request (an object).
void BuildInitRequest(const Json::Value& request, SystemInfo& info, unsigned int& flags);

// "RetParam" of GetSystemInfo_json from the SystemInfo that
// DravABP_GetSystemInfo filled and the block that command 1 refreshed.
Json::Value SystemInfoParam(const SystemInfo& info, const SystemInfoBlock& block);

}  // namespace json
}  // namespace drav

#endif
