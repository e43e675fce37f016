// The codec's SQLite file-system layer (see CodecVfs.h). Each open file is
// one of four kinds: a database file (pages under the database's keys), its
// rollback journal (page records under the read key), a scratch file
// (temporary database, temporary journal, sub-journal, sorter: a random key
// per file) and everything else, passed through.
#include "dravabp/pagecodec/CodecVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "dravabp/pagecodec/PageCodec.h"
#include "dravabp/platform/Crypto.h"

namespace drav {
namespace pagecodec {

namespace {

using drav::platform::Crypto;
using drav::platform::WipeSecret;

constexpr char kVfsName[] = "drav-codec";
constexpr int64_t kPendingByte = 0x40000000;   // the engine's lock byte offset
constexpr int kJournalChecksumStride = 200;     // bytes between summed bytes
constexpr size_t kScratchChunkBytes = 65536;   // scratch writes are encrypted in pieces of this size
constexpr size_t kMaxHexKeyBytes = 4096;
// The start of page 1: the text below with its NUL (16 bytes), the page size
// (2, big-endian, 1 for 65536) and the write and read versions (1 byte
// each, 2 in WAL mode).
constexpr char kSqliteHeader[] = "SQLite format 3";
constexpr size_t kPageSizeAt = 16;
constexpr size_t kWalVersionsAt = 18;
constexpr size_t kHeaderStartBytes = 20;

const char kWalRefused[] = "an encrypted database cannot use WAL journal mode";

bool IsPageSize(int64_t amount) {
    return amount >= static_cast<int64_t>(kMinPageBytes) && amount <= static_cast<int64_t>(kMaxPageBytes) &&
           (amount & (amount - 1)) == 0;
}

bool IsPageAccess(int amount, sqlite3_int64 offset) { return IsPageSize(amount) && offset % amount == 0; }

uint32_t GetBe32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// The data part of a journal record checksum: the page bytes at size-200,
// size-400, ... above 0. The engine adds the journal's initial value to it.
uint32_t JournalByteSum(const uint8_t* page, int size) {
    uint32_t sum = 0;
    for (int i = size - kJournalChecksumStride; i > 0; i -= kJournalChecksumStride) sum += page[i];
    return sum;
}

// The page that holds the lock byte; the engine never stores it, and in a
// journal its number marks the super-journal record.
uint32_t LockBytePage(int pageSize) { return static_cast<uint32_t>(kPendingByte / pageSize) + 1; }

// The cipher state of one encrypted database file.
struct PageCodec {
    std::unique_ptr<Crypto> crypto;
    PageKeys keys;
    bool rekeying = false;
    bool rekeyRolledBack = false;
    std::vector<bool> rewritten;  // pages already written under the write key during a rekey
    uint8_t buffer[kMaxPageBytes + kBlockBytes];  // the encrypted copy of one page

    ~PageCodec() { WipeSecret(buffer, sizeof buffer); }

    // The key a page in the file is under now; nullptr when it is plain.
    const uint8_t* KeyOfStoredPage(uint32_t pageNumber) const {
        if (rekeying && pageNumber < rewritten.size() && rewritten[pageNumber]) {
            return keys.HasWriteKey() ? keys.WriteKey() : nullptr;
        }
        return keys.HasReadKey() ? keys.ReadKey() : nullptr;
    }
};

// What one database file shares with its journal.
struct DatabaseState {
    std::string path;
    sqlite3* db = nullptr;                 // set by the engine through SQLITE_FCNTL_PDB
    std::unique_ptr<PageCodec> codec;  // none while the file is plain
    std::atomic<int> lockLevel{SQLITE_LOCK_NONE};
    bool usesSharedMemory = false;         // the file is in WAL mode
    std::atomic<int> walFiles{0};          // its write-ahead logs open now (WAL mode, any locking mode)
    bool keyFromName = false;              // the file name carried its key
    bool adoptingPageSize = false;         // the codec itself tells the engine the file's page size
};

enum class FileKind { kPassThrough, kDatabase, kJournal, kScratch, kWal };

struct FileState {
    FileKind kind = FileKind::kPassThrough;
    sqlite3_file* real = nullptr;
    std::shared_ptr<DatabaseState> database;  // own (database) or owner (journal, WAL); may be empty
    std::unique_ptr<ScratchCipher> scratch;
    std::vector<uint8_t> scratchBuffer;
    // Journal records: the number written just before a page, and the
    // adjustment of the checksum that follows the page.
    sqlite3_int64 pageNumberEnd = -1;
    uint32_t pageNumber = 0;
    sqlite3_int64 checksumAt = -1;
    uint32_t checksumDelta = 0;
    sqlite3_int64 readChecksumAt = -1;
    uint32_t readChecksumDelta = 0;

    ~FileState() {
        if (!scratchBuffer.empty()) WipeSecret(scratchBuffer.data(), scratchBuffer.size());
    }
};

struct CodecFile {
    sqlite3_file base;
    FileState* state;
};

std::mutex g_databasesMutex;
std::vector<std::weak_ptr<DatabaseState>> g_databases;

extern const sqlite3_io_methods kPlainMethods;
extern const sqlite3_io_methods kCodecMethods;

FileState* State(sqlite3_file* file) { return reinterpret_cast<CodecFile*>(file)->state; }
sqlite3_file* Real(sqlite3_file* file) { return State(file)->real; }

// The VFS a codec layer was registered over; every call goes down to it.
sqlite3_vfs* BaseOf(sqlite3_vfs* layer) { return static_cast<sqlite3_vfs*>(layer->pAppData); }

void RememberDatabase(const std::shared_ptr<DatabaseState>& database) {
    std::lock_guard<std::mutex> lock(g_databasesMutex);
    g_databases.erase(std::remove_if(g_databases.begin(), g_databases.end(),
                                     [](const std::weak_ptr<DatabaseState>& w) { return w.expired(); }),
                      g_databases.end());
    g_databases.push_back(database);
}

// The open database file of this process whose path is the given one; of
// several, the one holding the strongest lock (the one writing or rolling
// back), since that is the one whose journal is being opened.
std::shared_ptr<DatabaseState> FindDatabase(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_databasesMutex);
    std::shared_ptr<DatabaseState> best;
    for (const auto& weak : g_databases) {
        std::shared_ptr<DatabaseState> candidate = weak.lock();
        if (!candidate || candidate->path != path) continue;
        if (!best || candidate->lockLevel.load() > best->lockLevel.load()) best = candidate;
    }
    return best;
}

// The path of the database a journal or WAL file belongs to, or empty.
std::string OwnerPath(const char* name, const char* suffix) {
    if (!name) return std::string();
    std::string path(name);
    size_t n = std::strlen(suffix);
    if (path.size() <= n || path.compare(path.size() - n, n, suffix) != 0) return std::string();
    return path.substr(0, path.size() - n);
}

PageCodec* CodecOf(FileState* state) { return state->database ? state->database->codec.get() : nullptr; }

// Installs (or, with nullptr, removes) a database file's codec. A keyed file
// offers no shared memory, so the engine never puts it into WAL mode.
void SetCodec(sqlite3_file* file, std::unique_ptr<PageCodec> codec) {
    FileState* state = State(file);
    state->database->codec = std::move(codec);
    file->pMethods = state->database->codec ? &kCodecMethods : &kPlainMethods;
}

std::unique_ptr<PageCodec> InitPageCodec() {
    std::unique_ptr<PageCodec> codec(new (std::nothrow) PageCodec());
    if (!codec) return nullptr;
    codec->crypto = drav::platform::OpenCrypto();
    if (!codec->crypto) return nullptr;
    return codec;
}

// A codec whose read and write keys both come from the password.
std::unique_ptr<PageCodec> KeyedCodec(const uint8_t* password, int length) {
    std::unique_ptr<PageCodec> codec = InitPageCodec();
    if (!codec) return nullptr;
    uint8_t key[kKeyBytes];
    bool ok = DerivePageCodecKey(*codec->crypto, password, length, key);
    if (ok) {
        codec->keys.SetReadKey(key);
        codec->keys.SetWriteKey(key);
    }
    WipeSecret(key, sizeof key);
    return ok ? std::move(codec) : nullptr;
}

// Key bytes that are wiped however the function holding them ends.
struct SecretBytes {
    std::vector<uint8_t> bytes;
    int length = 0;  // the bytes in use
    ~SecretBytes() {
        if (!bytes.empty()) WipeSecret(bytes.data(), bytes.size());
    }
};

// ---- database files -------------------------------------------------------

int RealRead(FileState* state, void* buffer, int amount, sqlite3_int64 offset) {
    return state->real->pMethods->xRead(state->real, buffer, amount, offset);
}

int RealWrite(FileState* state, const void* buffer, int amount, sqlite3_int64 offset) {
    return state->real->pMethods->xWrite(state->real, buffer, amount, offset);
}

// A read of part of page 1 (the header, the change counter) at any time,
// also before the engine knows the page size: the blocks that cover the
// range are decrypted alone, with the encrypted block before them as chain.
int ReadHeaderRange(FileState* state, PageCodec& codec, uint8_t* out, int amount, sqlite3_int64 offset) {
    sqlite3_int64 end = offset + amount;
    if (end > static_cast<sqlite3_int64>(kMaxPageBytes)) return SQLITE_IOERR_READ;
    size_t firstBlock = static_cast<size_t>(offset) / kBlockBytes;
    size_t endBlock = (static_cast<size_t>(end) + kBlockBytes - 1) / kBlockBytes;
    size_t rawStart = firstBlock ? (firstBlock - 1) * kBlockBytes : 0;
    size_t rawLength = endBlock * kBlockBytes - rawStart;
    uint8_t* raw = codec.buffer;
    int rc = RealRead(state, raw, static_cast<int>(rawLength), static_cast<sqlite3_int64>(rawStart));
    if (rc == SQLITE_IOERR_SHORT_READ) {
        std::memset(out, 0, static_cast<size_t>(amount));
        return rc;
    }
    if (rc != SQLITE_OK) return rc;
    uint8_t* blocks = raw + (firstBlock ? kBlockBytes : 0);
    const uint8_t* key = codec.KeyOfStoredPage(1);
    if (key && !DecryptPageBlocks(*codec.crypto, 1, key, firstBlock, raw, blocks,
                                  (endBlock - firstBlock) * kBlockBytes, blocks)) {
        return SQLITE_IOERR_READ;
    }
    std::memcpy(out, blocks + (static_cast<size_t>(offset) - firstBlock * kBlockBytes), static_cast<size_t>(amount));
    return SQLITE_OK;
}

// After a short read: how many of the bytes asked for the file holds; the
// rest of the buffer is zero. False when the file's size cannot be had.
bool BytesPresent(FileState* state, int amount, sqlite3_int64 offset, size_t* present) {
    sqlite3_int64 size = 0;
    if (state->real->pMethods->xFileSize(state->real, &size) != SQLITE_OK) return false;
    *present = size > offset ? std::min(static_cast<size_t>(amount), static_cast<size_t>(size - offset)) : 0;
    return true;
}

int DatabaseRead(FileState* state, PageCodec& codec, void* buffer, int amount, sqlite3_int64 offset) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (!IsPageAccess(amount, offset)) return ReadHeaderRange(state, codec, out, amount, offset);
    int rc = RealRead(state, buffer, amount, offset);
    size_t length = static_cast<size_t>(amount);
    if (rc == SQLITE_IOERR_SHORT_READ) {
        // The engine reads page 1 at its default size before it knows the
        // file's: the file may hold only part of the read, one small page
        // or several. CBC decrypts each block from itself and the one
        // before, so the whole blocks present decrypt to what they hold;
        // what lies past the end stays zero, as for a page never written.
        if (!BytesPresent(state, amount, offset, &length)) return SQLITE_IOERR_READ;
        length -= length % kBlockBytes;
        std::memset(out + length, 0, static_cast<size_t>(amount) - length);
    } else if (rc != SQLITE_OK) {
        return rc;
    }
    uint32_t pageNumber = static_cast<uint32_t>(offset / amount) + 1;
    const uint8_t* key = codec.KeyOfStoredPage(pageNumber);
    if (key && length > 0 && !CryptPage(*codec.crypto, pageNumber, false, key, out, length, out)) {
        return SQLITE_IOERR_READ;
    }
    return rc;
}

// The page size page 1's header states (1 stands for 65536).
int HeaderPageSize(const uint8_t* header) {
    int size = (header[kPageSizeAt] << 8) | header[kPageSizeAt + 1];
    return size == 1 ? static_cast<int>(kMaxPageBytes) : size;
}

int DatabaseWrite(FileState* state, PageCodec& codec, const void* buffer, int amount, sqlite3_int64 offset) {
    // The engine writes a database file in whole pages only.
    if (!IsPageAccess(amount, offset)) return SQLITE_IOERR_WRITE;
    const uint8_t* page = static_cast<const uint8_t*>(buffer);
    uint32_t pageNumber = static_cast<uint32_t>(offset / amount) + 1;
    if (pageNumber == 1) {
        // Header bytes 18 and 19 are 2 in WAL mode, which a keyed file refuses.
        if (page[kWalVersionsAt] == 2 || page[kWalVersionsAt + 1] == 2) return SQLITE_IOERR_WRITE;
        // A backup into this file from one of another page size writes the
        // new pages in pieces of the old size, each encrypted as one page,
        // which could not be read back at the new size: refused, as the
        // engine refuses it under a codec, before the first page goes. (A
        // hot journal rolled back under a wrong key writes back pages that
        // show no header; they go back as they were.)
        if (std::memcmp(page, kSqliteHeader, sizeof kSqliteHeader) == 0 && HeaderPageSize(page) != amount) {
            return SQLITE_READONLY;
        }
    }
    if (codec.rekeying) {
        if (codec.rewritten.size() <= pageNumber) codec.rewritten.resize(pageNumber + 1, false);
        codec.rewritten[pageNumber] = true;
    }
    if (!codec.keys.HasWriteKey()) return RealWrite(state, buffer, amount, offset);
    if (!CryptPage(*codec.crypto, pageNumber, true, codec.keys.WriteKey(), page, static_cast<size_t>(amount),
                   codec.buffer)) {
        return SQLITE_IOERR_WRITE;
    }
    return RealWrite(state, codec.buffer, amount, offset);
}

// ---- rollback journals ------------------------------------------------------
//
// A record is three writes: the page number (4 bytes, big-endian), the page,
// and the checksum (4 bytes). The page is stored under the read key and the
// checksum is moved by the difference between the encrypted and the plain
// byte sums, so it holds over the bytes on disk; on reading, the same
// difference is taken back. A torn record fails its checksum either way.

// The codec of a journal's database when its pages are to be encrypted.
PageCodec* JournalCodec(FileState* state) {
    PageCodec* codec = CodecOf(state);
    return codec && codec->keys.HasReadKey() ? codec : nullptr;
}

int JournalWrite(FileState* state, const void* buffer, int amount, sqlite3_int64 offset) {
    PageCodec* codec = JournalCodec(state);
    if (!codec) return RealWrite(state, buffer, amount, offset);
    const uint8_t* data = static_cast<const uint8_t*>(buffer);
    if (amount == 4) {
        if (offset == state->checksumAt) {
            uint8_t checksum[4];
            PutBe32(checksum, GetBe32(data) + state->checksumDelta);
            state->checksumAt = -1;
            return RealWrite(state, checksum, 4, offset);
        }
        state->pageNumber = GetBe32(data);
        state->pageNumberEnd = offset + 4;
        return RealWrite(state, buffer, amount, offset);
    }
    if (IsPageSize(amount) && offset == state->pageNumberEnd && state->pageNumber != LockBytePage(amount)) {
        state->pageNumberEnd = -1;
        if (!CryptPage(*codec->crypto, state->pageNumber, true, codec->keys.ReadKey(), data,
                       static_cast<size_t>(amount), codec->buffer)) {
            return SQLITE_IOERR_WRITE;
        }
        state->checksumDelta = JournalByteSum(codec->buffer, amount) - JournalByteSum(data, amount);
        state->checksumAt = offset + amount;
        return RealWrite(state, codec->buffer, amount, offset);
    }
    return RealWrite(state, buffer, amount, offset);
}

int JournalRead(FileState* state, void* buffer, int amount, sqlite3_int64 offset) {
    PageCodec* owner = CodecOf(state);
    if (owner && owner->rekeying && IsPageSize(amount)) {
        // Pages coming back from the journal during a rekey mean its
        // transaction is rolled back: the old key serves again at once, so
        // the restored pages go back under it.
        owner->keys.RestoreReadKey();
        owner->rekeying = false;
        owner->rekeyRolledBack = true;
        owner->rewritten.clear();
    }
    PageCodec* codec = JournalCodec(state);
    if (!codec) return RealRead(state, buffer, amount, offset);
    uint8_t* data = static_cast<uint8_t*>(buffer);
    if (IsPageSize(amount) && offset >= 4) {
        int rc = RealRead(state, buffer, amount, offset);
        if (rc != SQLITE_OK) return rc;
        uint8_t number[4];
        // A page handed back still encrypted would pass its checksum (which
        // covers the bytes on disk) and go into the database as it is.
        rc = RealRead(state, number, 4, offset - 4);
        if (rc != SQLITE_OK) return rc;
        uint32_t pageNumber = GetBe32(number);
        if (pageNumber == LockBytePage(amount)) return SQLITE_OK;
        uint32_t storedSum = JournalByteSum(data, amount);
        if (!CryptPage(*codec->crypto, pageNumber, false, codec->keys.ReadKey(), data, static_cast<size_t>(amount),
                       data)) {
            return SQLITE_IOERR_READ;
        }
        state->readChecksumDelta = JournalByteSum(data, amount) - storedSum;
        state->readChecksumAt = offset + amount;
        return SQLITE_OK;
    }
    int rc = RealRead(state, buffer, amount, offset);
    if (rc == SQLITE_OK && amount == 4 && offset == state->readChecksumAt) {
        PutBe32(data, GetBe32(data) + state->readChecksumDelta);
        state->readChecksumAt = -1;
    }
    return rc;
}

// ---- scratch files ------------------------------------------------------------

int ScratchRead(FileState* state, void* buffer, int amount, sqlite3_int64 offset) {
    int rc = RealRead(state, buffer, amount, offset);
    size_t valid = static_cast<size_t>(amount);
    if (rc == SQLITE_IOERR_SHORT_READ) {
        // Only the bytes the file holds were encrypted; the rest stay zero.
        if (!BytesPresent(state, amount, offset, &valid)) return SQLITE_IOERR_READ;
    } else if (rc != SQLITE_OK) {
        return rc;
    }
    if (!state->scratch->Apply(static_cast<uint64_t>(offset), static_cast<uint8_t*>(buffer), valid)) {
        return SQLITE_IOERR_READ;
    }
    return rc;
}

int ScratchWrite(FileState* state, const void* buffer, int amount, sqlite3_int64 offset) {
    const uint8_t* data = static_cast<const uint8_t*>(buffer);
    size_t left = static_cast<size_t>(amount);
    if (state->scratchBuffer.size() < std::min(left, kScratchChunkBytes)) {
        state->scratchBuffer.resize(std::min(left, kScratchChunkBytes));
    }
    while (left > 0) {
        size_t n = std::min(left, state->scratchBuffer.size());
        std::memcpy(state->scratchBuffer.data(), data, n);
        if (!state->scratch->Apply(static_cast<uint64_t>(offset), state->scratchBuffer.data(), n)) {
            return SQLITE_IOERR_WRITE;
        }
        int rc = RealWrite(state, state->scratchBuffer.data(), static_cast<int>(n), offset);
        if (rc != SQLITE_OK) return rc;
        data += n;
        offset += static_cast<sqlite3_int64>(n);
        left -= n;
    }
    return SQLITE_OK;
}

// ---- key pragmas ------------------------------------------------------------------

int PragmaError(char** fcntl, const char* message, int rc = SQLITE_ERROR) {
    fcntl[0] = sqlite3_mprintf("%s", message);
    return rc;
}

// The schema name under which the connection holds this file, or nullptr.
const char* SchemaOf(sqlite3* db, sqlite3_file* file) {
    for (int i = 0;; ++i) {
        const char* name = sqlite3_db_name(db, i);
        if (!name) return nullptr;
        sqlite3_file* candidate = nullptr;
        if (sqlite3_file_control(db, name, SQLITE_FCNTL_FILE_POINTER, &candidate) == SQLITE_OK &&
            candidate == file) {
            return name;
        }
    }
}

// The engine reads a file's page size from its header when it opens the
// file, before a key pragma can decrypt it, and would take its default until
// its first read of page 1. So when the key opens the header, the codec tells
// the engine the size at once; the engine ignores it once it has read page 1.
void AdoptPageSize(sqlite3_file* file) {
    FileState* state = State(file);
    DatabaseState& database = *state->database;
    uint8_t header[kHeaderStartBytes];
    if (!database.db || ReadHeaderRange(state, *database.codec, header, sizeof header, 0) != SQLITE_OK) return;
    if (std::memcmp(header, kSqliteHeader, sizeof kSqliteHeader) != 0) return;  // no file yet, or a wrong key
    int size = HeaderPageSize(header);
    const char* schema = SchemaOf(database.db, file);
    if (!IsPageSize(size) || !schema) return;
    char* sql = sqlite3_mprintf("PRAGMA \"%w\".page_size=%d", schema, size);
    if (!sql) return;
    database.adoptingPageSize = true;
    sqlite3_exec(database.db, sql, nullptr, nullptr, nullptr);
    database.adoptingPageSize = false;
    sqlite3_free(sql);
}

// PRAGMA key: a non-empty password installs a codec (the next read shows
// whether it was right); an empty one changes nothing.
int AttachPageCodec(sqlite3_file* file, const uint8_t* password, int length, char** fcntl) {
    if (length <= 0) return SQLITE_OK;
    std::unique_ptr<PageCodec> codec = KeyedCodec(password, length);
    if (!codec) return PragmaError(fcntl, "the page cipher is not available", SQLITE_NOMEM);
    SetCodec(file, std::move(codec));
    AdoptPageSize(file);
    return SQLITE_OK;
}

// PRAGMA rekey: the schema's file is rewritten by a VACUUM, one transaction
// of the engine, with pages written under the new key (or plain) while its
// journal keeps the old content under the old one.
int RekeyDatabase(sqlite3_file* file, const uint8_t* password, int length, char** fcntl) {
    FileState* state = State(file);
    DatabaseState& database = *state->database;
    if (length <= 0 && !database.codec) return SQLITE_OK;
    const char* schema = database.db ? SchemaOf(database.db, file) : nullptr;
    if (!schema) return PragmaError(fcntl, "the database of this rekey is not open on the connection");
    bool wasPlain = !database.codec;
    if (wasPlain) {
        std::unique_ptr<PageCodec> codec = InitPageCodec();
        if (!codec) return PragmaError(fcntl, "the page cipher is not available", SQLITE_NOMEM);
        SetCodec(file, std::move(codec));
    }
    PageCodec& codec = *database.codec;
    if (length > 0) {
        uint8_t key[kKeyBytes];
        bool ok = DerivePageCodecKey(*codec.crypto, password, length, key);
        if (ok) codec.keys.SetWriteKey(key);
        WipeSecret(key, sizeof key);
        if (!ok) {
            codec.keys.RestoreReadKey();
            if (wasPlain) SetCodec(file, nullptr);
            return PragmaError(fcntl, "the page cipher is not available", SQLITE_NOMEM);
        }
    } else {
        codec.keys.ClearWriteKey();
    }
    codec.rekeying = true;
    codec.rekeyRolledBack = false;
    codec.rewritten.clear();

    char* sql = sqlite3_mprintf("VACUUM \"%w\"", schema);
    int rc = sql ? sqlite3_exec(database.db, sql, nullptr, nullptr, nullptr) : SQLITE_NOMEM;
    sqlite3_free(sql);
    bool done = rc == SQLITE_OK && !codec.rekeyRolledBack;
    codec.rekeying = false;
    codec.rewritten.clear();
    if (done) {
        codec.keys.CommitWriteKey();
        if (!codec.keys.HasReadKey()) SetCodec(file, nullptr);
        return SQLITE_OK;
    }
    codec.keys.RestoreReadKey();
    if (!codec.keys.HasReadKey()) SetCodec(file, nullptr);
    fcntl[0] = sqlite3_mprintf("rekey failed: %s", rc == SQLITE_OK ? "rolled back" : sqlite3_errmsg(database.db));
    return rc == SQLITE_OK ? SQLITE_ERROR : rc;
}

bool Named(const char* text, const char* name) { return text && sqlite3_stricmp(text, name) == 0; }

bool IsKeyPragma(const char* name) {
    return Named(name, "key") || Named(name, "hexkey") || Named(name, "rekey") || Named(name, "hexrekey");
}

// Whether the database is in WAL mode, or may be: its connection has opened
// a write-ahead log (which in exclusive locking mode needs no shared
// memory), or the header of a plain file says so before the engine has
// read it.
bool InWalMode(FileState* state) {
    DatabaseState& database = *state->database;
    if (database.usesSharedMemory || database.walFiles.load() > 0) return true;
    if (database.codec) return false;  // a keyed file never takes WAL mode (DatabaseWrite)
    uint8_t header[kHeaderStartBytes] = {};
    return RealRead(state, header, sizeof header, 0) == SQLITE_OK &&
           std::memcmp(header, kSqliteHeader, sizeof kSqliteHeader) == 0 &&
           (header[kWalVersionsAt] == 2 || header[kWalVersionsAt + 1] == 2);
}

// Answers the pragmas the codec owns on a database file; SQLITE_NOTFOUND
// hands every other pragma on to the engine.
int HandlePragma(sqlite3_file* file, char** fcntl) {
    FileState* state = State(file);
    DatabaseState& database = *state->database;
    const char* name = fcntl[1];
    char* value = fcntl[2];
    bool setKey = Named(name, "key") || Named(name, "hexkey");
    bool hex = Named(name, "hexkey") || Named(name, "hexrekey");
    if (IsKeyPragma(name)) {
        if (!value) return SQLITE_OK;  // a key is never read back
        SecretBytes key;
        if (hex && std::strlen(value) > 2 * kMaxHexKeyBytes) {
            WipeSecret(value, std::strlen(value));
            return PragmaError(fcntl, "hexadecimal key too long: at most 4096 bytes (8192 hex digits)");
        }
        if (hex) {
            key.bytes.resize(std::min(std::strlen(value) / 2 + 1, kMaxHexKeyBytes));
            key.length = ParseHexKey(value, key.bytes.data(), key.bytes.size());
        } else {
            key.bytes.assign(value, value + std::strlen(value));
            key.length = static_cast<int>(key.bytes.size());
        }
        int length = key.length;
        // The engine frees its copy of the text right after this call.
        WipeSecret(value, std::strlen(value));
        int rc;
        if (length < 0) {
            rc = PragmaError(fcntl, "malformed hexadecimal key: give two hex digits a byte");
        } else if (InWalMode(state)) {
            rc = PragmaError(fcntl, kWalRefused);
        } else if (setKey) {
            rc = AttachPageCodec(file, key.bytes.data(), length, fcntl);
        } else {
            rc = RekeyDatabase(file, key.bytes.data(), length, fcntl);
        }
        return rc;
    }
    if (database.codec && Named(name, "journal_mode") && Named(value, "wal")) {
        return PragmaError(fcntl, kWalRefused);
    }
    if (database.codec && Named(name, "page_size") && value && !database.adoptingPageSize) {
        // An encrypted database keeps its page size: a change asked for
        // before a VACUUM is dropped. A new, empty file takes it. A file
        // whose size cannot be had is not taken for empty: the VACUUM would
        // rewrite its pages at another size than the codec reads them.
        sqlite3_int64 size = 0;
        int rc = state->real->pMethods->xFileSize(state->real, &size);
        if (rc != SQLITE_OK) return rc;
        if (size > 0) return SQLITE_OK;
    }
    return SQLITE_NOTFOUND;
}

// A keyless ATTACH under an encrypted main database takes a copy of the
// main database's keys; the engine tells a file its connection right after
// opening it.
void InheritMainCodec(sqlite3_file* file) {
    DatabaseState& database = *State(file)->database;
    if (database.keyFromName || database.codec || !database.db) return;
    sqlite3_file* mainFile = nullptr;
    if (sqlite3_file_control(database.db, "main", SQLITE_FCNTL_FILE_POINTER, &mainFile) != SQLITE_OK) return;
    if (!mainFile || mainFile == file || mainFile->pMethods != &kCodecMethods) return;
    PageCodec* mainCodec = CodecOf(State(mainFile));
    if (!mainCodec) return;
    std::unique_ptr<PageCodec> codec = InitPageCodec();
    if (!codec) return;
    codec->keys = mainCodec->keys;
    SetCodec(file, std::move(codec));
}

// ---- io methods -------------------------------------------------------------------

int Close(sqlite3_file* file) {
    FileState* state = State(file);
    if (state->kind == FileKind::kWal && state->database) --state->database->walFiles;
    int rc = state->real->pMethods ? state->real->pMethods->xClose(state->real) : SQLITE_OK;
    sqlite3_free(state->real);
    delete state;
    file->pMethods = nullptr;
    return rc;
}

int ReadFile(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    FileState* state = State(file);
    switch (state->kind) {
    case FileKind::kDatabase:
        if (PageCodec* codec = CodecOf(state)) return DatabaseRead(state, *codec, buffer, amount, offset);
        break;
    case FileKind::kJournal:
        return JournalRead(state, buffer, amount, offset);
    case FileKind::kScratch:
        return ScratchRead(state, buffer, amount, offset);
    case FileKind::kPassThrough:
    case FileKind::kWal:
        break;
    }
    return RealRead(state, buffer, amount, offset);
}

int WriteFile(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    FileState* state = State(file);
    switch (state->kind) {
    case FileKind::kDatabase:
        if (PageCodec* codec = CodecOf(state)) return DatabaseWrite(state, *codec, buffer, amount, offset);
        break;
    case FileKind::kJournal:
        return JournalWrite(state, buffer, amount, offset);
    case FileKind::kScratch:
        return ScratchWrite(state, buffer, amount, offset);
    case FileKind::kPassThrough:
    case FileKind::kWal:
        break;
    }
    return RealWrite(state, buffer, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) { return Real(file)->pMethods->xTruncate(Real(file), size); }
int Sync(sqlite3_file* file, int flags) { return Real(file)->pMethods->xSync(Real(file), flags); }
int FileSize(sqlite3_file* file, sqlite3_int64* size) {
    return Real(file)->pMethods->xFileSize(Real(file), size);
}

int Lock(sqlite3_file* file, int level) {
    int rc = Real(file)->pMethods->xLock(Real(file), level);
    FileState* state = State(file);
    if (rc == SQLITE_OK && state->kind == FileKind::kDatabase) state->database->lockLevel = level;
    return rc;
}

int Unlock(sqlite3_file* file, int level) {
    int rc = Real(file)->pMethods->xUnlock(Real(file), level);
    FileState* state = State(file);
    if (rc == SQLITE_OK && state->kind == FileKind::kDatabase) state->database->lockLevel = level;
    return rc;
}

int CheckReservedLock(sqlite3_file* file, int* out) {
    return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}

int ControlFile(sqlite3_file* file, int op, void* arg) {
    FileState* state = State(file);
    if (state->kind == FileKind::kScratch && op == SQLITE_FCNTL_PRAGMA &&
        IsKeyPragma(static_cast<char**>(arg)[1])) {
        return PragmaError(static_cast<char**>(arg), "a temporary database has a random key of its own");
    }
    if (state->kind == FileKind::kDatabase) {
        if (op == SQLITE_FCNTL_PRAGMA) {
            int rc = HandlePragma(file, static_cast<char**>(arg));
            if (rc != SQLITE_NOTFOUND) return rc;
        } else if (op == SQLITE_FCNTL_PDB) {
            state->database->db = *static_cast<sqlite3**>(arg);
            InheritMainCodec(file);
        }
    }
    return state->real->pMethods->xFileControl(state->real, op, arg);
}

// The engine calls the layer from C: no exception (an allocation that
// failed) may leave it; it becomes the engine's out-of-memory code.
int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    try {
        return ReadFile(file, buffer, amount, offset);
    } catch (...) {
        return SQLITE_IOERR_NOMEM;
    }
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    try {
        return WriteFile(file, buffer, amount, offset);
    } catch (...) {
        return SQLITE_IOERR_NOMEM;
    }
}

int FileControl(sqlite3_file* file, int op, void* arg) {
    try {
        return ControlFile(file, op, arg);
    } catch (...) {
        return SQLITE_NOMEM;
    }
}

int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }
int DeviceCharacteristics(sqlite3_file* file) {
    return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}

int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    sqlite3_file* real = Real(file);
    if (real->pMethods->iVersion < 2 || !real->pMethods->xShmMap) return SQLITE_IOERR_SHMMAP;
    FileState* state = State(file);
    if (state->kind == FileKind::kDatabase) state->database->usesSharedMemory = true;
    return real->pMethods->xShmMap(real, region, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
    sqlite3_file* real = Real(file);
    if (real->pMethods->iVersion < 2 || !real->pMethods->xShmLock) return SQLITE_IOERR_SHMLOCK;
    return real->pMethods->xShmLock(real, offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) {
    sqlite3_file* real = Real(file);
    if (real->pMethods->iVersion >= 2 && real->pMethods->xShmBarrier) real->pMethods->xShmBarrier(real);
}
int ShmUnmap(sqlite3_file* file, int deleteFlag) {
    sqlite3_file* real = Real(file);
    if (real->pMethods->iVersion < 2 || !real->pMethods->xShmUnmap) return SQLITE_OK;
    return real->pMethods->xShmUnmap(real, deleteFlag);
}

// Encrypted pages are never mapped: the engine reads them through Read.
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    *out = nullptr;
    sqlite3_file* real = Real(file);
    if (file->pMethods == &kCodecMethods || real->pMethods->iVersion < 3 || !real->pMethods->xFetch) {
        return SQLITE_OK;
    }
    return real->pMethods->xFetch(real, offset, amount, out);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    sqlite3_file* real = Real(file);
    if (real->pMethods->iVersion < 3 || !real->pMethods->xUnfetch) return SQLITE_OK;
    return real->pMethods->xUnfetch(real, offset, page);
}

const sqlite3_io_methods kPlainMethods = {
    3,         &Close,    &Read,   &Write,     &Truncate,   &Sync,     &FileSize,
    &Lock,     &Unlock,   &CheckReservedLock,  &FileControl, &SectorSize, &DeviceCharacteristics,
    &ShmMap,   &ShmLock,  &ShmBarrier, &ShmUnmap, &Fetch,   &Unfetch,
};

// Without shared memory the engine does not offer WAL mode.
const sqlite3_io_methods kCodecMethods = {
    3,       &Close,  &Read,  &Write, &Truncate, &Sync, &FileSize, &Lock, &Unlock, &CheckReservedLock,
    &FileControl, &SectorSize, &DeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, &Fetch, &Unfetch,
};

// ---- the VFS --------------------------------------------------------------------

FileKind KindOf(int flags) {
    if (flags & SQLITE_OPEN_MAIN_DB) return FileKind::kDatabase;
    if (flags & SQLITE_OPEN_MAIN_JOURNAL) return FileKind::kJournal;
    if (flags & SQLITE_OPEN_WAL) return FileKind::kWal;
    if (flags & (SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_SUBJOURNAL)) {
        return FileKind::kScratch;
    }
    return FileKind::kPassThrough;
}

// The key a database file name carries as a URI parameter ("key" or
// "hexkey"). False when the parameter is malformed; *given tells whether
// there was one.
bool KeyFromName(const char* name, SecretBytes* key, bool* given) {
    const char* text = sqlite3_uri_parameter(name, "key");
    const char* hex = sqlite3_uri_parameter(name, "hexkey");
    *given = text || hex;
    if (text && hex) return false;
    if (text) {
        key->bytes.assign(text, text + std::strlen(text));
        key->length = static_cast<int>(key->bytes.size());
        return true;
    }
    if (!hex || !*hex) return true;  // none, or an empty key: a plain file
    key->bytes.resize(std::min(std::strlen(hex) / 2 + 1, kMaxHexKeyBytes));
    key->length = ParseHexKey(hex, key->bytes.data(), key->bytes.size());
    return key->length >= 0;
}

int OpenFile(sqlite3_vfs* real, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    CodecFile* codecFile = reinterpret_cast<CodecFile*>(file);
    file->pMethods = nullptr;
    codecFile->state = nullptr;
    FileKind kind = KindOf(flags);

    std::shared_ptr<DatabaseState> owner;
    if (kind == FileKind::kJournal) owner = FindDatabase(OwnerPath(name, "-journal"));
    if (kind == FileKind::kWal) {
        owner = FindDatabase(OwnerPath(name, "-wal"));
        if (owner && owner->codec) return SQLITE_CANTOPEN;
    }
    SecretBytes key;
    bool keyGiven = false;
    if (kind == FileKind::kDatabase && name && !KeyFromName(name, &key, &keyGiven)) return SQLITE_CANTOPEN;

    std::unique_ptr<FileState> state(new (std::nothrow) FileState());
    if (!state) return SQLITE_NOMEM;
    state->kind = kind;
    if (kind == FileKind::kScratch) {
        state->scratch = ScratchCipher::Create();
        if (!state->scratch) return SQLITE_IOERR;
    }
    state->real = static_cast<sqlite3_file*>(sqlite3_malloc(real->szOsFile));
    if (!state->real) return SQLITE_NOMEM;
    std::memset(state->real, 0, static_cast<size_t>(real->szOsFile));
    int rc = real->xOpen(real, name, state->real, flags, outFlags);
    if (!state->real->pMethods) {
        sqlite3_free(state->real);
        return rc == SQLITE_OK ? SQLITE_CANTOPEN : rc;
    }
    codecFile->state = state.release();
    file->pMethods = kind == FileKind::kPassThrough || kind == FileKind::kWal ? &kPlainMethods : &kCodecMethods;
    if (kind == FileKind::kJournal || kind == FileKind::kWal) codecFile->state->database = owner;
    if (kind == FileKind::kWal && owner) ++owner->walFiles;
    if (kind == FileKind::kDatabase) {
        auto database = std::make_shared<DatabaseState>();
        database->path = name ? name : "";
        database->keyFromName = keyGiven;
        codecFile->state->database = database;
        file->pMethods = &kPlainMethods;
        RememberDatabase(database);
        if (key.length > 0) {
            std::unique_ptr<PageCodec> codec = KeyedCodec(key.bytes.data(), key.length);
            if (!codec) {
                Close(file);
                return SQLITE_NOMEM;
            }
            SetCodec(file, std::move(codec));
        }
    }
    return rc;
}

int Open(sqlite3_vfs* layer, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    try {
        return OpenFile(BaseOf(layer), name, file, flags, outFlags);
    } catch (...) {
        if (file->pMethods) Close(file);
        return SQLITE_NOMEM;
    }
}

int Delete(sqlite3_vfs* layer, const char* name, int syncDir) {
    sqlite3_vfs* base = BaseOf(layer);
    return base->xDelete(base, name, syncDir);
}
int Access(sqlite3_vfs* layer, const char* name, int flags, int* out) {
    sqlite3_vfs* base = BaseOf(layer);
    return base->xAccess(base, name, flags, out);
}
int FullPathname(sqlite3_vfs* layer, const char* name, int size, char* out) {
    sqlite3_vfs* base = BaseOf(layer);
    return base->xFullPathname(base, name, size, out);
}
void* DlOpen(sqlite3_vfs* layer, const char* name) {
    sqlite3_vfs* base = BaseOf(layer);
    return base->xDlOpen(base, name);
}
void DlError(sqlite3_vfs* layer, int size, char* out) {
    sqlite3_vfs* base = BaseOf(layer);
    base->xDlError(base, size, out);
}
void (*DlSym(sqlite3_vfs* layer, void* handle, const char* symbol))(void) {
    sqlite3_vfs* base = BaseOf(layer);
    return base->xDlSym(base, handle, symbol);
}
void DlClose(sqlite3_vfs* layer, void* handle) {
    sqlite3_vfs* base = BaseOf(layer);
    base->xDlClose(base, handle);
}
int Randomness(sqlite3_vfs* layer, int size, char* out) {
    sqlite3_vfs* base = BaseOf(layer);
    return base->xRandomness(base, size, out);
}
int Sleep(sqlite3_vfs* layer, int microseconds) {
    sqlite3_vfs* base = BaseOf(layer);
    return base->xSleep(base, microseconds);
}
int CurrentTime(sqlite3_vfs* layer, double* out) {
    sqlite3_vfs* base = BaseOf(layer);
    return base->xCurrentTime(base, out);
}
int GetLastError(sqlite3_vfs* layer, int size, char* out) {
    sqlite3_vfs* base = BaseOf(layer);
    return base->xGetLastError ? base->xGetLastError(base, size, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs* layer, sqlite3_int64* out) {
    sqlite3_vfs* base = BaseOf(layer);
    if (base->iVersion >= 2 && base->xCurrentTimeInt64) return base->xCurrentTimeInt64(base, out);
    double days = 0;
    int rc = base->xCurrentTime(base, &days);
    *out = static_cast<sqlite3_int64>(days * 86400000.0);
    return rc;
}

bool IsCodecLayer(const sqlite3_vfs* vfs) { return vfs && vfs->xOpen == &Open; }

// Version 2: no system-call overrides, which belong to the VFS below.
const sqlite3_vfs kLayerMethods = {
    2,        static_cast<int>(sizeof(CodecFile)), 0, nullptr, nullptr, nullptr, &Open, &Delete, &Access,
    &FullPathname, &DlOpen, &DlError, &DlSym, &DlClose, &Randomness, &Sleep, &CurrentTime, &GetLastError,
    &CurrentTimeInt64, nullptr, nullptr, nullptr,
};

// A registration: the engine's VFS record and the name it carries.
struct CodecLayer {
    sqlite3_vfs vfs;
    std::string name;
};

// Every layer ever made, never freed: connections opened through a layer
// keep pointing at it after it was registered anew. A name registered again
// over the same VFS takes its earlier layer back.
std::mutex g_layersMutex;
std::vector<CodecLayer*>* g_layers = nullptr;

CodecLayer* MakeLayer(const char* name, sqlite3_vfs* base) {
    if (!g_layers) g_layers = new std::vector<CodecLayer*>();
    for (CodecLayer* layer : *g_layers) {
        if (layer->name == name && layer->vfs.pAppData == base) {
            // A VFS deleted and made anew may come back at the same
            // address, with other limits.
            layer->vfs.mxPathname = base->mxPathname;
            return layer;
        }
    }
    std::unique_ptr<CodecLayer> layer(new CodecLayer());
    layer->name = name;
    layer->vfs = kLayerMethods;
    layer->vfs.mxPathname = base->mxPathname;
    layer->vfs.zName = layer->name.c_str();
    layer->vfs.pAppData = base;
    g_layers->push_back(layer.get());
    return layer.release();
}

}  // namespace

int RegisterCodecVfs(const char* name, const char* baseVfsName) {
    if (!name || !*name) return SQLITE_MISUSE;
    int rc = sqlite3_initialize();
    if (rc != SQLITE_OK) return rc;
    try {
        std::lock_guard<std::mutex> lock(g_layersMutex);
        sqlite3_vfs* base = sqlite3_vfs_find(baseVfsName);
        if (!base) return SQLITE_NOTFOUND;
        // A codec over a codec would call itself, or encrypt twice.
        if (IsCodecLayer(base)) return SQLITE_MISUSE;
        sqlite3_vfs* previous = sqlite3_vfs_find(name);
        if (previous && !IsCodecLayer(previous)) return SQLITE_CANTOPEN;
        CodecLayer* layer = MakeLayer(name, base);
        if (previous == &layer->vfs) return SQLITE_OK;
        if (previous) sqlite3_vfs_unregister(previous);
        rc = sqlite3_vfs_register(&layer->vfs, 0);
        if (rc != SQLITE_OK && previous) sqlite3_vfs_register(previous, 0);
        return rc;
    } catch (...) {
        return SQLITE_NOMEM;
    }
}

const char* CodecVfsName() {
    static const int registered = RegisterCodecVfs(kVfsName, nullptr);
    (void)registered;
    return kVfsName;
}

}  // namespace pagecodec
}  // namespace drav
