// The string table's texts, byte for byte as the Windows resource holds them.
#include "pexolin/base/StringTable.h"

#include "pexolin/base/TextHelpers.h"

namespace pexolin {

namespace {

// Maps string ids to fixed UTF-8 texts: StringTableText searches the table for an id, and
// LoadTableString passes the result to Utf8ToCString, which turns the null of an unknown id into
// an empty text.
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

}  // namespace

const char* StringTableText(int id) {
    for (const Entry& entry : kStrings) {
        // The pointer leads to a string literal, so it stays valid for the whole run and must not
        // be freed or written through.
        if (entry.id == id) return entry.text;
    }
    return nullptr;
}

std::u16string LoadTableString(int id) { return Utf8ToCString(StringTableText(id)); 
}

}  // namespace pexolin
