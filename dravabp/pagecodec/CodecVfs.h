// The codec's file-system layer: a named SQLite VFS over the process's
// default one, through which the library opens every connection. It is
// never made the default, so other SQLite users in the process are not
// touched, and a connection on which no key is set reads and writes plain
// files byte for byte as the default layer does.
//
// On a keyed database file every page (page 1 included) is encrypted whole
// (PageCodec.h); page size, page numbers and file length stay as they are.
// The rollback journal holds its pages under the key of the file's current
// content, with record checksums over the encrypted bytes, so that a hot
// journal rolls back correctly whoever opens the file next. Temporary files
// and sub-journals are encrypted under a random key of their own.
//
// Keys reach it from SQL text:
//   PRAGMA [schema.]key = 'password'      PRAGMA [schema.]hexkey = '0a1b...'
//   PRAGMA [schema.]rekey = 'password'    PRAGMA [schema.]hexrekey = '...'
//   ATTACH 'file:name?key=password' AS x  (or ?hexkey=...; ?key= gives a plain
//                                          file even under an encrypted main)
// An ATTACH without a key under an encrypted main database takes the main
// database's keys. A rekey rewrites the schema's file in one transaction
// (a VACUUM), so it cannot run inside an open transaction.
#ifndef DRAVABP_PAGECODEC_CODECVFS_H
#define DRAVABP_PAGECODEC_CODECVFS_H

namespace pagecodec {

// The layer's name for sqlite3_open_v2. The first call registers it; when
// that fails, opening through the name fails with "no such vfs".
const char* CodecVfsName();

}  // namespace pagecodec

#endif
