// Reading the requests of the JSON functions: parsing, members by type,
// the clamped number rule and the list splitter.
#ifndef DRAVABP_API_JSONREQUEST_H
#define DRAVABP_API_JSONREQUEST_H

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

namespace drav {
namespace json {

// Parses the whole request text (comments allowed). True only for valid JSON
// whose root is an object; a null text, a parse error or any other root is
// not a request. Never throws.
bool ParseRequest(const char* text, Json::Value& root);

// A text member: present, not null and a JSON string. The text is read as a
// C string, so it ends at an embedded NUL. Any other type counts as absent.
bool RequestText(const Json::Value& root, const char* key, std::string& text);

// A number member: present, not null and a JSON number, converted by
// ClampToInt32. Any other type (text, boolean, array, object) counts as absent.
bool RequestInt(const Json::Value& root, const char* key, int& number);

// A JSON number as a 32-bit int, the same on every platform: integers beyond
// the range become INT32_MIN or INT32_MAX, reals are cut toward zero and
// clamped the same way, NaN becomes 0.
int32_t ClampToInt32(const Json::Value& number);

// The C runtime's wide decimal conversion with the clamped rule: leading
// white space skipped, an optional sign, the digits up to the first other
// character, 0 without digits; values beyond the 32-bit range are clamped.
int32_t WideDecimal(const std::wstring& text);

// Splits text at each separator into parts with white space removed at both
// ends; empty parts leave no entry. The list is cleared first. Returns the
// number of parts. The split stops once maxParts parts are found.
int SplitText(const std::wstring& text, wchar_t separator, std::vector<std::wstring>& parts,
              size_t maxParts = SIZE_MAX);

// The sex code of a request's text: 1 for "F", 2 for "U", 0 otherwise.
uint8_t SexCode(const std::string& text);

// Copies the first min(length, 15) bytes of text into a 16-byte field and
// clears the rest, so the field always ends in a zero byte.
void PutPatientText(const std::string& text, char field[16]);

}  // namespace json
}  // namespace drav

#endif
