// Checks of a rollback journal's header against its database file.
#include "dravabp/sqlaccess/HotJournal.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "dravabp/platform/BinaryFile.h"
#include "dravabp/platform/FileSystem.h"

namespace drav {
namespace sqlaccess {

namespace {

// The journal header's first fields: magic (8 bytes), record count (4),
// checksum start (4), initial database size in pages (4), sector size (4),
// page size (4), all big-endian.
constexpr size_t kJournalHeaderBytes = 28;
const uint8_t kJournalMagic[8] = {0xD9, 0xD5, 0x05, 0xF9, 0x20, 0xA1, 0x63, 0xD7};
constexpr size_t kInitialSizeAt = 16;
constexpr size_t kPageSizeAt = 24;
// Each page record: page number (4), the page, checksum (4).
constexpr int64_t kPageRecordExtra = 8;

// The database header: "SQLite format 3" and a NUL, page size (2 bytes,
// big-endian, 1 meaning 65536) at 16.
constexpr size_t kDatabaseHeaderBytes = 100;
const char kDatabaseMagic[] = "SQLite format 3";
constexpr size_t kDatabasePageSizeAt = 16;

uint32_t Big32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Size and first bytes of a regular file; false when it cannot be read.
bool ReadHead(const std::string& path, uint8_t* head, size_t headBytes, int64_t* size, size_t* got) {
    drav::platform::FileHandle file = drav::platform::OpenForReading(path);
    if (!file) return false;
    *size = drav::platform::FileSize(file.get());
    if (*size < 0) return false;
    *got = std::fread(head, 1, headBytes, file.get());
    return true;
}

}  // namespace

JournalCheck CheckRollbackJournal(const std::string& utf8Path) {
    const std::string journalPath = utf8Path + "-journal";
    if (!drav::platform::PathExists(journalPath)) return JournalCheck::Playable;
    uint8_t journal[kJournalHeaderBytes];
    int64_t journalSize = 0;
    size_t got = 0;
    if (!ReadHead(journalPath, journal, sizeof journal, &journalSize, &got)) return JournalCheck::Foreign;
    // Without a whole header with its magic the engine plays nothing back.
    if (got < sizeof journal || std::memcmp(journal, kJournalMagic, sizeof kJournalMagic) != 0)
        return JournalCheck::Playable;

    uint8_t database[kDatabaseHeaderBytes];
    int64_t databaseSize = 0;
    if (!ReadHead(utf8Path, database, sizeof database, &databaseSize, &got)) return JournalCheck::Foreign;
    // An empty file has nothing to lose; the engine drops such a journal.
    if (databaseSize == 0) return JournalCheck::Playable;
    if (got < sizeof database || std::memcmp(database, kDatabaseMagic, sizeof kDatabaseMagic) != 0)
        return JournalCheck::Foreign;

    const uint32_t filePageField = static_cast<uint32_t>(database[kDatabasePageSizeAt]) << 8 |
                                   database[kDatabasePageSizeAt + 1];
    const int64_t filePageSize = filePageField == 1 ? 65536 : filePageField;
    const int64_t journalPageSize = Big32(journal + kPageSizeAt);
    if (filePageSize == 0 || journalPageSize != filePageSize) return JournalCheck::Foreign;

    const int64_t filePages = (databaseSize + filePageSize - 1) / filePageSize;
    const int64_t journalPages = journalSize / (journalPageSize + kPageRecordExtra);
    const int64_t initialPages = Big32(journal + kInitialSizeAt);
    return initialPages > filePages + journalPages ? JournalCheck::Foreign : JournalCheck::Playable;
}

}  // namespace sqlaccess
}  // namespace drav
