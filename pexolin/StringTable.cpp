// The string table's texts, byte for byte as the Windows resource holds them.
#include "pexolin/StringTable.h"

#include <cstdint>

namespace pexolin {

namespace {

// Finds a text by its id in a fixed UTF-8 table and, for the wide form, decodes it into the
// platform's wchar_t. An unknown id gives null from StringTableText and an empty string from
// LoadTableString. The search is linear and the first match wins, so ids must be unique.
struct Entry {
    int id;
    const char* text;
};

const Entry kStrings[] = {
    {kStrMale, "Male"},
    {kStrFemale, "Female"},
    {kStrOther, "Other"},
    {kStrChannel, "Channel"},
    {kStrReadError, "Error of reading:%d"},
    {kStrConfirmWrite, "This operation will overwrite the information in the holter device, are you sure?"},
    {kStrCannotConnect, "can't connect the holter device!"},
    {kStrWriteFailed, "The operation fails\xEF\xBC\x81Please re-insert the holter device!"},
    {kStrWriteSucceeded, "The operation succssed!"},
    {kStrCannotRead, "can't read data from the holter device!"},
    {kStrNoProgram, "not found holter execute file(*.exe)"},
    {kStrNoDataFile, "not found data file(*.kmx)"},
    {kStrNoPatientFile, "not found patient information file(*.xml)"},
};

// Decodes well-formed UTF-8 (the table holds nothing else).
std::wstring Widen(const char* text) {
    std::wstring out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        uint32_t c = *p++;
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // Strips the length marker from the lead byte. EF BC 81 has two more bytes, so the mask is
        // 0x0F and the result becomes 0x0F, 0x3FC, then 0xFF01.
        if (more > 0) c &= 0x3F >> more;
        while (more-- > 0 && (*p & 0xC0) == 0x80) c = (c << 6) | (*p++ & 0x3F);
        // Where wchar_t has 16 bits, larger code points need a surrogate pair: 0x1F600 becomes
        // D83D DE00.
        if (sizeof(wchar_t) == 2 && c > 0xFFFF) {
            c -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

}  // namespace

const char* StringTableText(int id) {
    for (const Entry& entry : kStrings) {
        if (entry.id == id) return entry.text;
    }
    return nullptr;
}

std::wstring LoadTableString(int id) {
    const char* text = StringTableText(id);
    return text == nullptr ? std::wstring() : Widen(text);
}

}  // namespace pexolin
