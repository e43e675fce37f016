// Port records: the port name test, the instance-id tail and its parts,
// and the bounds of every property text.
#include <climits>

#include "dravabp/transport/DeviceEnum.h"

namespace drav {

namespace {

// Turns the platform's raw port properties into a PortRecord. MakePortRecord bounds each text
// first, rejects ports without a usable COM number, then cuts the hardware id off the instance id
// and has SplitInstanceId take the remaining tail apart. The enumeration later looks for Bluetooth
// addresses in the last of those parts.
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Decimal value of a text as the C runtime's integer conversion reads it:
// leading blanks, a sign, digits up to the first other character; 0 when
// there are none. Values beyond int are clamped.
int DecimalValue(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - L'0');
        // Stops before a long digit run can overflow the long long. One past INT_MAX is let
        // through since its negation is exactly INT_MIN.
        if (value > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::wstring Bounded(const std::wstring& text) {
    std::wstring bounded = text.substr(0, text.find(L'\0'));
    if (bounded.size() > kMaxPropertyText) bounded.resize(kMaxPropertyText);
    return bounded;
}

}  // namespace

bool IsNumericText(const std::wstring& text, bool allowColon) {
    if (text.empty()) return false;
    for (wchar_t c : text)
        if (!IsDigit(c) && !(allowColon && c == L':')) return false;
    return true;
}

void SplitInstanceId(const std::wstring& tail, InstanceIdParts& parts) {
    parts = InstanceIdParts();
    size_t a = tail.find(L'&');
    // A failed search is passed on as npos; searching again from npos + 1 would wrap to 0 and find
    // the first '&' a second time.
    size_t b = a == std::wstring::npos ? a : tail.find(L'&', a + 1);
    size_t c = b == std::wstring::npos ? b : tail.find(L'&', b + 1);
    if (c == std::wstring::npos) return;
    // "7&1A2B&0&00AB&X" gives 7, "1A2B", 0 and "00AB&X": a further '&' stays in rest.
    parts.first = DecimalValue(tail.substr(0, a));
    parts.text = tail.substr(a + 1, b - a - 1);
    parts.second = DecimalValue(tail.substr(b + 1, c - b - 1));
    parts.rest = tail.substr(c + 1);
}

int PortNumberFromName(const std::wstring& portName) {
    std::wstring name = Bounded(portName);
    if (name.size() < 3) return 0;
    const wchar_t* prefix = L"COM";
    for (size_t i = 0; i < 3; ++i) {
        wchar_t c = name[i];
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
        if (c != prefix[i]) return 0;
    }
    std::wstring digits = name.substr(3);
    if (!IsNumericText(digits, false)) return 0;
    long long value = 0;
    for (wchar_t c : digits) {
        value = value * 10 + (c - L'0');
        // Too large a number is refused, not clamped as in DecimalValue, so COM2147483648 gives 0
        // and MakePortRecord drops the port.
        if (value > INT_MAX) return 0;
    }
    return static_cast<int>(value);
}

bool MakePortRecord(const drav::platform::SystemPortInfo& info, PortRecord& record) {
    record = PortRecord();
    record.portNumber = PortNumberFromName(info.portName);
    if (record.portNumber <= 0) return false;
    record.description = Bounded(info.description);
    record.hardwareId = Bounded(info.hardwareId);
    record.service = Bounded(info.service);
    std::wstring instanceId = Bounded(info.instanceId);
    size_t cut = record.hardwareId.size() + 1;
    // Cuts by length alone, without comparing the prefix: a hardware id of 5 characters drops the
    // first 6 of the instance id. An instance id of 6 or fewer is then kept whole.
    record.instanceIdTail = instanceId.size() > cut ? instanceId.substr(cut) : instanceId;
    SplitInstanceId(record.instanceIdTail, record.parts);
    return true;
}

}  // namespace drav
