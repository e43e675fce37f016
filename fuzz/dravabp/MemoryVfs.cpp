// The in-memory file layer: a table of named files, each a byte vector with
// its shared-memory regions. Locks always succeed (one process, one run at
// a time); what SQLite asks of the system besides files (time, randomness,
// sleeping) goes to the layer that was the default before.
#include "MemoryVfs.h"

#include <sqlite3.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace memoryvfs {

namespace {

// Keeps SQLite's files in memory by registering a default VFS whose files are Content objects in
// the table g_files. Open finds or creates a Content and ties it to a Handle, and the I/O methods
// reach the bytes through that handle. Table entry and handles share ownership, so removing a name
// leaves open files readable until their last handle closes. Install has to run before databases
// are opened through the default VFS; PutFile and RemoveAll then set up and clear the table
// between uses.
struct Content {
    std::vector<uint8_t> bytes;
    std::vector<std::unique_ptr<uint8_t[]>> regions;  // shared memory of a WAL database
};

// SQLite allocates this as szOsFile raw bytes and runs no constructor or destructor, so the
// members are plain pointers that Open allocates and Close deletes. base has to stay first,
// because the sqlite3_file pointer SQLite passes is cast straight to Handle.
struct Handle {
    sqlite3_file base;
    std::shared_ptr<Content>* content;  // owned by the handle
    std::string* name;                  // owned; empty for a nameless temporary file
    bool deleteOnClose;
};

// Guards the table g_files only; the bytes and regions of a Content are read and changed without
// it.
std::mutex g_mutex;
std::map<std::string, std::shared_ptr<Content>> g_files;
sqlite3_vfs g_vfs;
sqlite3_vfs* g_system = nullptr;

Content& Of(sqlite3_file* file) { return **reinterpret_cast<Handle*>(file)->content; }

int Close(sqlite3_file* file) {
    Handle* handle = reinterpret_cast<Handle*>(file);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (handle->deleteOnClose && !handle->name->empty()) {
            auto found = g_files.find(*handle->name);
            // The name may by now stand for another Content, put there by PutFile or by a delete
            // and a new open, so the entry goes only if it is still this handle's own.
            if (found != g_files.end() && found->second == *handle->content) g_files.erase(found);
        }
    }
    delete handle->content;
    delete handle->name;
    return SQLITE_OK;
}

int Read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
    const std::vector<uint8_t>& bytes = Of(file).bytes;
    const size_t want = static_cast<size_t>(amount);
    const size_t at = static_cast<size_t>(offset);
    const size_t have = at < bytes.size() ? std::min(want, bytes.size() - at) : 0;
    if (have > 0) std::memcpy(out, bytes.data() + at, have);
    if (have == want) return SQLITE_OK;
    // SQLite relies on the unread part being zeroed on a short read. Reading 16 bytes at offset 96
    // of a 100-byte file copies 4, zeroes 12 and reports the short read.
    std::memset(static_cast<uint8_t*>(out) + have, 0, want - have);
    return SQLITE_IOERR_SHORT_READ;
}

int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    std::vector<uint8_t>& bytes = Of(file).bytes;
    const size_t end = static_cast<size_t>(offset) + static_cast<size_t>(amount);
    try {
        // Grows only, so rewriting a page in the middle keeps the tail; a write starting past the
        // end leaves a gap of zeros.
        if (bytes.size() < end) bytes.resize(end);
    } catch (const std::bad_alloc&) {
        return SQLITE_FULL;
    }
    std::memcpy(bytes.data() + offset, data, static_cast<size_t>(amount));
    return SQLITE_OK;
}

// A file grown far beyond what the run wrote is left to the allocator to
// report (the fuzzer's memory limit), as a file on disk would show it.
int Truncate(sqlite3_file* file, sqlite3_int64 size) {
    try {
        Of(file).bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return SQLITE_FULL;
    }
    return SQLITE_OK;
}

int Sync(sqlite3_file*, int) { return SQLITE_OK; }

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
    *size = static_cast<sqlite3_int64>(Of(file).bytes.size());
    return SQLITE_OK;
}

int Lock(sqlite3_file*, int) { return SQLITE_OK; }
int CheckReservedLock(sqlite3_file*, int* reserved) {
    *reserved = 0;
    return SQLITE_OK;
}
// SQLITE_NOTFOUND is how a VFS tells SQLite that it does not handle a control code.
int FileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int SectorSize(sqlite3_file*) { return 4096; }
int DeviceCharacteristics(sqlite3_file*) { return 0; }

int ShmMap(sqlite3_file* file, int region, int regionSize, int extend, void volatile** out) {
    std::vector<std::unique_ptr<uint8_t[]>>& regions = Of(file).regions;
    *out = nullptr;
    if (static_cast<size_t>(region) >= regions.size()) {
        // Success with a null pointer tells SQLite that the region does not exist yet, which is no
        // error when it did not ask for it to be created.
        if (!extend) return SQLITE_OK;
        // Region numbers are indexes, so lower missing ones are created too. The trailing ()
        // zeroes the memory, as SQLite expects of new shared memory.
        while (regions.size() <= static_cast<size_t>(region))
            regions.emplace_back(new (std::nothrow) uint8_t[static_cast<size_t>(regionSize)]());
        if (!regions.back()) return SQLITE_NOMEM;
    }
    *out = regions[static_cast<size_t>(region)].get();
    return SQLITE_OK;
}
int ShmLock(sqlite3_file*, int, int, int) { return SQLITE_OK; }
void ShmBarrier(sqlite3_file*) {}
int ShmUnmap(sqlite3_file* file, int deleteFlag) {
    // Without the delete flag the regions stay, since other handles on the same Content may still
    // use them.
    if (deleteFlag) Of(file).regions.clear();
    return SQLITE_OK;
}

const sqlite3_io_methods kMethods = {
    2,                                  // shared memory, no memory mapping
    Close,       Read,       Write,  Truncate, Sync, FileSize,
    Lock,        Lock,       CheckReservedLock,       // lock and unlock
    FileControl, SectorSize, DeviceCharacteristics,
    ShmMap,      ShmLock,    ShmBarrier, ShmUnmap,
    nullptr,     nullptr,
};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    std::shared_ptr<Content> content;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (name) {
            auto found = g_files.find(name);
            if (found != g_files.end()) {
                if ((flags & SQLITE_OPEN_EXCLUSIVE) != 0) return SQLITE_CANTOPEN;
                content = found->second;
            } else if ((flags & SQLITE_OPEN_CREATE) == 0) {
                return SQLITE_CANTOPEN;
            }
        }
        // Reached with no content for a new named file or a nameless temporary one. The latter
        // never enters the table, so it lives exactly as long as its handle.
        if (!content) {
            content = std::make_shared<Content>();
            if (name) g_files[name] = content;
        }
    }
    Handle* handle = reinterpret_cast<Handle*>(file);
    handle->base.pMethods = &kMethods;
    handle->content = new std::shared_ptr<Content>(std::move(content));
    handle->name = new std::string(name ? name : "");
    handle->deleteOnClose = (flags & SQLITE_OPEN_DELETEONCLOSE) != 0;
    if (outFlags) *outFlags = flags;
    return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Deleting an unknown name also succeeds.
    g_files.erase(name);
    return SQLITE_OK;
}

// The access mode is ignored: a file in the table counts as readable and writable alike.
int Access(sqlite3_vfs*, const char* name, int, int* result) {
    std::lock_guard<std::mutex> lock(g_mutex);
    *result = g_files.count(name) != 0;
    return SQLITE_OK;
}

int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    // The length must be below size, not equal to it, to leave room for the terminator that strcpy
    // writes.
    if (static_cast<int>(std::strlen(name)) >= size) return SQLITE_CANTOPEN;
    std::strcpy(out, name);
    return SQLITE_OK;
}

void* DlOpen(sqlite3_vfs*, const char* name) { return g_system->xDlOpen(g_system, name); }
void DlError(sqlite3_vfs*, int size, char* out) { g_system->xDlError(g_system, size, out); }
void (*DlSym(sqlite3_vfs*, void* library, const char* symbol))(void) {
    return g_system->xDlSym(g_system, library, symbol);
}
void DlClose(sqlite3_vfs*, void* library) { g_system->xDlClose(g_system, library); }
int Randomness(sqlite3_vfs*, int size, char* out) { return g_system->xRandomness(g_system, size, out); }
int Sleep(sqlite3_vfs*, int microseconds) { return microseconds; }  // nothing to wait for
int CurrentTime(sqlite3_vfs*, double* now) { return g_system->xCurrentTime(g_system, now); }
int GetLastError(sqlite3_vfs*, int, char*) { return 0; }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
    return g_system->xCurrentTimeInt64(g_system, now);
}

}  // namespace

void Install() {
    // The static's initializer runs once, so repeated calls to Install register nothing again.
    static const bool installed = [] {
        if (sqlite3_initialize() != SQLITE_OK) return false;
        // Has to come before the registration below makes g_vfs the default; a later lookup would
        // find g_vfs itself, and the forwarding functions would call themselves without end.
        g_system = sqlite3_vfs_find(nullptr);
        if (!g_system) return false;
        std::memset(&g_vfs, 0, sizeof g_vfs);
        // Version 2 is what makes SQLite use xCurrentTimeInt64.
        g_vfs.iVersion = 2;
        g_vfs.szOsFile = static_cast<int>(sizeof(Handle));
        g_vfs.mxPathname = g_system->mxPathname;
        g_vfs.zName = "fuzz-memory";
        g_vfs.xOpen = Open;
        g_vfs.xDelete = Delete;
        g_vfs.xAccess = Access;
        g_vfs.xFullPathname = FullPathname;
        g_vfs.xDlOpen = DlOpen;
        g_vfs.xDlError = DlError;
        g_vfs.xDlSym = DlSym;
        g_vfs.xDlClose = DlClose;
        g_vfs.xRandomness = Randomness;
        g_vfs.xSleep = Sleep;
        g_vfs.xCurrentTime = CurrentTime;
        g_vfs.xGetLastError = GetLastError;
        g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
        return sqlite3_vfs_register(&g_vfs, 1) == SQLITE_OK;
    }();
    // Stops the process, since going on would send database files to the system's own layer.
    if (!installed) __builtin_trap();
}

void PutFile(const std::string& path, const uint8_t* data, size_t size) {
    auto content = std::make_shared<Content>();
    content->bytes.assign(data, data + size);
    std::lock_guard<std::mutex> lock(g_mutex);
    // Replaces a file of the same name as a whole; handles already open on the old one keep its
    // old bytes.
    g_files[path] = std::move(content);
}

void RemoveAll() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_files.clear();
}

}  // namespace memoryvfs
