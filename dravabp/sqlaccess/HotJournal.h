// The rollback journal beside a database file, judged before a connection
// that may write opens the file. The engine plays a hot journal back on the
// first read: it cuts or extends the file to the size the journal's header
// names and writes the journal's pages at the header's page size. A journal
// that is not the file's own (made by hand, or left beside another file)
// can thus grow a file to terabytes or cut it to a few pages. The journal
// of an interrupted write of the file itself always agrees with the file.
#ifndef DRAVABP_SQLACCESS_HOTJOURNAL_H
#define DRAVABP_SQLACCESS_HOTJOURNAL_H

#include <string>

namespace drav {
namespace sqlaccess {

enum class JournalCheck {
    Playable,  // no journal, one the engine would not play, or one that
               // agrees with the file: the engine may recover the file
    Foreign,   // a journal the file cannot have had; opening the file for
               // writing would change it by the journal's header
};

// Judges the journal of the database at utf8Path (the engine's file name,
// the journal being that name with "-journal"). Foreign when the journal is
// not a regular file; when the database is not empty and either has no
// database header or a page size other than the journal header's; or when
// the header's initial size (pages) is more than the file's pages and the
// journal's page records together hold. Reads both files, changes neither.
JournalCheck CheckRollbackJournal(const std::string& utf8Path);

}  // namespace sqlaccess
}  // namespace drav

#endif
