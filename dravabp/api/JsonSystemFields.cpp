// Mapping between the JSON system-information members and SystemInfo.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dravabp/api/JsonRequest.h"
#include "dravabp/api/JsonSystemInfo.h"
#include "dravabp/common/DateTime.h"

namespace drav {
namespace json {

namespace {

// Bytes of a fixed-width text field up to its first zero byte.
std::string FieldText(const void* field, size_t width) {
    // The width is tested before the byte is read, so a field filled to its last byte, with no
    // zero, is still read within its bounds.
    const char* text = static_cast<const char*>(field);
    size_t length = 0;
    while (length < width && text[length] != '\0') ++length;
    return std::string(text, length);
}

// A wide character per byte of a narrow format result (all ASCII here).
std::wstring Widen(const char* ascii) {
    std::wstring wide;
    // The step through unsigned char keeps a byte above 0x7F from being sign-extended into a
    // different wide character.
    for (const char* p = ascii; *p; ++p) wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return wide;
}

// The index comes from the top three bits of a byte and can be 0 to 7; 3 and above share the last
// name.
const char* ModelName(unsigned index) {
    static const char* const kNames[] = {"RLX-540", "RLX-530", "RLX-440", "RLX-430"};
    return kNames[index > 3 ? 3 : index];
}

}  // namespace

// A member that is absent or has the wrong type is not an error: its field keeps the zero set
// here. text and number are shared by the reads, and each is used only after a successful one.
void BuildInitRequest(const Json::Value& request, SystemInfo& info, unsigned int& flags) {
    std::memset(&info, 0, sizeof info);
    flags = 0;
    std::string text;
    int number = 0;
    if (RequestText(request, "PatientName", text)) PutPatientText(text, info.PatientName);
    if (RequestText(request, "PatientID", text)) PutPatientText(text, info.PatientID);
    if (RequestText(request, "PatientSex", text)) info.PatientSex = SexCode(text);
    if (RequestInt(request, "PatientAge", number)) info.PatientAge = static_cast<uint8_t>(number);
    if (RequestInt(request, "SampleMode", number)) info.SampleMode = static_cast<uint8_t>(number);
    if (RequestInt(request, "SampleInterval", number))
        info.SampleInterval = static_cast<uint8_t>(number);
    if (RequestInt(request, "DayTimeStart", number)) info.DayStart = static_cast<uint16_t>(number);
    if (RequestInt(request, "DayTimeEnd", number)) info.DayEnd = static_cast<uint16_t>(number);
    if (RequestText(request, "SampleConfig", text)) {
        std::vector<std::wstring> parts;
        // The part limit is the array's size in bytes, which is its entry count while entries are
        // single bytes, so the loop below cannot run past it. "15, 30" sets the first two entries
        // and leaves the others 0.
        int count = SplitText(NarrowToWide(text), L',', parts, sizeof info.SampleConfig);
        for (int i = 0; i < count; ++i)
            info.SampleConfig[i] = static_cast<uint8_t>(WideDecimal(parts[i]));
    }
    // The member keeps the spelling hosts already send.
    if (RequestInt(request, "InitFLag", number)) flags = static_cast<unsigned int>(number);
}

Json::Value SystemInfoParam(const SystemInfo& info, const SystemInfoBlock& block) {
    Json::Value param(Json::objectValue);
    param["PatientName"] = FieldText(info.PatientName, sizeof info.PatientName);
    param["PatientID"] = FieldText(info.PatientID, sizeof info.PatientID);
    // Each code other than 0 and 1 reads as "U", not just 2.
    param["PatientSex"] = info.PatientSex == 0 ? "M" : info.PatientSex == 1 ? "F" : "U";
    param["PatientAge"] = static_cast<int>(info.PatientAge);
    param["SampleMode"] = static_cast<int>(info.SampleMode);
    param["SampleInterval"] = static_cast<int>(info.SampleInterval);
    param["DayTimeStart"] = static_cast<int>(info.DayStart);
    param["DayTimeEnd"] = static_cast<int>(info.DayEnd);

    char buffer[64];
    std::wstring config;
    for (int i = 0; i < 10; ++i) {
        std::snprintf(buffer, sizeof buffer, "%d,", info.SampleConfig[i]);
        config += Widen(buffer);
    }
    // Each of the ten entries ended in a comma; this removes the last one. The text cannot be
    // empty here because the loop count is fixed.
    config.erase(config.size() - 1);
    param["SampleConfig"] = WideToNarrow(config);

    param["RecordNum"] = static_cast<int>(info.RecordCount);
    // The stored year counts from 2000, and the precisions pad with zeros: 24, 3, 5, 9, 7, 0
    // becomes "2024-03-05 09:07:00".
    std::snprintf(buffer, sizeof buffer, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d", 2000 + info.InitTime[0],
                  info.InitTime[1], info.InitTime[2], info.InitTime[3], info.InitTime[4],
                  info.InitTime[5]);
    param["InitTime"] = WideToNarrow(Widen(buffer));

    param["SerialNumber"] = FieldText(block.bytes + SystemInfoBlock::SerialNumber,
                                      SystemInfoBlock::SerialNumberLen);
    // The build number is appended to the firmware text, so build 112 ends the version in ".b112".
    std::snprintf(buffer, sizeof buffer, ".b%d", block.U16(SystemInfoBlock::FirmwareBuild));
    std::wstring version = NarrowToWide(FieldText(block.bytes + SystemInfoBlock::FirmwareText,
                                                  SystemInfoBlock::FirmwareTextLen));
    param["SoftwareVer"] = WideToNarrow(version + Widen(buffer));

    uint8_t digit1 = block.bytes[SystemInfoBlock::ModelDigit1];
    uint8_t modelByte = block.bytes[SystemInfoBlock::ModelDigit2];
    // One byte holds two values: the top three bits pick the name and the low five bits give the
    // last character. 0x45 splits into index 2, "RLX-440", and 5. The character after the dot
    // comes from the other byte, digit1.
    std::wstring model = Widen(ModelName(modelByte >> 5));
    model += L'.';
    model += static_cast<wchar_t>(DigitChar(digit1));
    model += static_cast<wchar_t>(DigitChar(static_cast<unsigned char>(modelByte & 0x1F)));
    param["DeviceModel"] = WideToNarrow(model);
    return param;
}

}  // namespace json
}  // namespace drav
