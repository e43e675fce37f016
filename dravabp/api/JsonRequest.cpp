// Request parsing and member reading of the JSON functions.
#include "dravabp/api/JsonRequest.h"

#include <cmath>
#include <cstring>

namespace drav {
namespace json {

namespace {

// White space of the splitter and the decimal conversion: the C locale's set,
// so the result does not depend on the host's locale.
bool IsSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// The member value when it is present and not null.
const Json::Value* Member(const Json::Value& root, const char* key) {
    // JsonCpp's find accepts only null and object values, so a root of another kind is turned away
    // first.
    if (!root.isObject()) return nullptr;
    const Json::Value* value = root.find(key, key + std::strlen(key));
    if (!value || value->isNull()) return nullptr;
    return value;
}

}  // namespace

// Use root only after a true return: a syntax error may leave part of the parsed text in it.
bool ParseRequest(const char* text, Json::Value& root) {
    root = Json::Value();
    if (!text) return false;
    try {
        Json::Reader reader;
        if (!reader.parse(text, text + std::strlen(text), root, true)) return false;
    } catch (...) {
        // The reader can throw half way, for instance on very deep nesting; the reset drops what
        // was built until then.
        root = Json::Value();
        return false;
    }
    return root.isObject();
}

// text is assigned only on success, so a caller that reuses one string for several members must
// test the return value first.
bool RequestText(const Json::Value& root, const char* key, std::string& text) {
    const Json::Value* value = Member(root, key);
    if (!value || !value->isString()) return false;
    text = value->asCString();
    return true;
}

bool RequestInt(const Json::Value& root, const char* key, int& number) {
    const Json::Value* value = Member(root, key);
    if (!value) return false;
    Json::ValueType type = value->type();
    // The stored type is compared, so true and false are refused although JsonCpp could convert
    // them to 1 and 0.
    if (type != Json::intValue && type != Json::uintValue && type != Json::realValue) return false;
    number = ClampToInt32(*value);
    return true;
}

// 3000000000 gives 2147483647 and -7.9 gives -7.
int32_t ClampToInt32(const Json::Value& number) {
    switch (number.type()) {
    case Json::intValue: {
        Json::LargestInt v = number.asLargestInt();
        if (v < INT32_MIN) return INT32_MIN;
        if (v > INT32_MAX) return INT32_MAX;
        return static_cast<int32_t>(v);
    }
    case Json::uintValue: {
        Json::LargestUInt v = number.asLargestUInt();
        if (v > static_cast<Json::LargestUInt>(INT32_MAX)) return INT32_MAX;
        return static_cast<int32_t>(v);
    }
    case Json::realValue: {
        double v = number.asDouble();
        // NaN has to go first: it fails both comparisons below and would reach the cast, which is
        // undefined for it. Infinities are caught by the bounds.
        if (std::isnan(v)) return 0;
        if (v <= static_cast<double>(INT32_MIN)) return INT32_MIN;
        if (v >= static_cast<double>(INT32_MAX)) return INT32_MAX;
        return static_cast<int32_t>(v);  // cut toward zero
    }
    default:
        return 0;
    }
}

int32_t WideDecimal(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        // Accumulation stops above 2147483648, so value stays at or below 21474836489 however many
        // digits follow, and the sign and clamp below still see an out-of-range number.
        if (value <= static_cast<int64_t>(INT32_MAX) + 1) value = value * 10 + (text[i] - L'0');
    }
    if (negative) value = -value;
    if (value < INT32_MIN) return INT32_MIN;
    if (value > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// " 5, ,7" gives "5" and "7": an empty part is dropped, so later parts move up one position.
int SplitText(const std::wstring& text, wchar_t separator, std::vector<std::wstring>& parts,
              size_t maxParts) {
    parts.clear();
    size_t begin = 0;
    while (parts.size() < maxParts) {
        size_t at = text.find(separator, begin);
        size_t end = at == std::wstring::npos ? text.size() : at;
        while (begin < end && IsSpace(text[begin])) ++begin;
        size_t last = end;
        while (last > begin && IsSpace(text[last - 1])) --last;
        if (last > begin) parts.emplace_back(text, begin, last - begin);
        if (at == std::wstring::npos) break;
        // After a trailing separator begin equals the text size; find then reports nothing and the
        // empty last piece adds no part.
        begin = at + 1;
    }
    return static_cast<int>(parts.size());
}

// The comparison is exact, so "f" also gives 0, the code that SystemInfoParam writes as "M".
uint8_t SexCode(const std::string& text) {
    if (text == "F") return 1;
    if (text == "U") return 2;
    return 0;
}

void PutPatientText(const std::string& text, char field[16]) {
    std::memset(field, 0, 16);
    std::memcpy(field, text.data(), text.size() < 15 ? text.size() : 15);
}

}  // namespace json
}  // namespace drav
