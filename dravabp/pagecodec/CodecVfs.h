// The codec's file-system layer: a named SQLite VFS over another one (the
// library's own layer sits over the process's default VFS as it stood when
// the layer was first asked for), through which the library opens every
// connection. It is never made the default, so other SQLite users in the
// process are not touched, and a connection on which no key is set reads and
// writes plain files byte for byte as the layer below does.
//
// A layer is bound to the VFS below it once, when it registers, and never
// to itself or another codec layer. Unregistering that VFS later only takes
// it out of the engine's list: the codec goes on calling it, for the files
// already open and for every file opened through the layer afterwards. So a
// host that unregisters it must keep it alive (the engine's own VFSs always
// are) for as long as connections may be opened through the codec; if the
// engine makes the codec layer its default in its place, opening a file
// without a VFS name still ends in the unregistered one.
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

namespace drav {
namespace pagecodec {

// The layer's name for sqlite3_open_v2. The first call registers it; when
// that fails, opening through the name fails with "no such vfs".
const char* CodecVfsName();

// Registers a codec layer named name over the VFS named baseVfsName (nullptr:
// the process's default at this moment), and returns the engine's result
// code: SQLITE_NOTFOUND when there is no such VFS, SQLITE_MISUSE when it is a
// codec layer itself, SQLITE_CANTOPEN when a VFS that is not a codec layer
// already has the name. A codec layer of the same name is replaced; its open
// files stay on the VFS it was bound to. For test rigs that put a
// fault-injecting VFS under the codec; not part of the library's interface.
int RegisterCodecVfs(const char* name, const char* baseVfsName);

}  // namespace pagecodec
}  // namespace drav

#endif
