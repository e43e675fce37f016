// The library's string table (ids 2001 to 2013): gender names, the channel
// label, the read dialog's status text and the texts of the message boxes.
// The resource file of the Windows form carries the same table.
#ifndef PEXOLIN_BASE_STRINGTABLE_H
#define PEXOLIN_BASE_STRINGTABLE_H

#include <string>

namespace pexolin {

constexpr int kStrMale = 2001;
constexpr int kStrFemale = 2002;
constexpr int kStrOther = 2003;
constexpr int kStrChannel = 2004;
constexpr int kStrReadError = 2005;        // "Error of reading:%d"
constexpr int kStrConfirmWrite = 2006;
constexpr int kStrCannotConnect = 2007;
constexpr int kStrWriteFailed = 2008;
constexpr int kStrWriteSucceeded = 2009;
constexpr int kStrCannotRead = 2010;
constexpr int kStrNoProgram = 2011;
constexpr int kStrNoDataFile = 2012;
constexpr int kStrNoPatientFile = 2013;

// The UTF-8 text of a string, or nullptr for an id outside the table.
const char* StringTableText(int id);
// The same as UTF-16 text; empty for an id outside the table.
std::u16string LoadTableString(int id);

}  // namespace pexolin

#endif
