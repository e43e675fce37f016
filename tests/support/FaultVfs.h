// A file-system layer for tests: it wraps SQLite's default layer, becomes
// the default while it lives (and the layer under the library's codec), and
// fails the Nth open, read, write, sync or size query counted from the moment a fault is
// armed. It can also open main database files read-only, and show every
// write to an observer. Connections opened through it must be closed before
// it goes.
#ifndef TESTS_SUPPORT_FAULTVFS_H
#define TESTS_SUPPORT_FAULTVFS_H

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "dravabp/pagecodec/CodecVfs.h"

class FaultVfs {
public:
    FaultVfs() {
        // The codec's own layer is bound to the default VFS of its first use.
        drav::pagecodec::CodecVfsName();
        m_real = sqlite3_vfs_find(nullptr);
        std::memset(&m_vfs, 0, sizeof m_vfs);
        m_vfs.iVersion = 2;
        m_vfs.szOsFile = static_cast<int>(sizeof(File)) + m_real->szOsFile;
        m_vfs.mxPathname = m_real->mxPathname;
        m_vfs.zName = "fault-test";
        m_vfs.pAppData = this;
        m_vfs.xOpen = &Open;
        m_vfs.xDelete = [](sqlite3_vfs* v, const char* n, int s) { return Real(v)->xDelete(Real(v), n, s); };
        m_vfs.xAccess = [](sqlite3_vfs* v, const char* n, int f, int* r) {
            return Real(v)->xAccess(Real(v), n, f, r);
        };
        m_vfs.xFullPathname = &FullPathname;
        m_vfs.xDlOpen = [](sqlite3_vfs* v, const char* n) { return Real(v)->xDlOpen(Real(v), n); };
        m_vfs.xDlError = [](sqlite3_vfs* v, int n, char* m) { Real(v)->xDlError(Real(v), n, m); };
        m_vfs.xDlSym = [](sqlite3_vfs* v, void* h, const char* s) { return Real(v)->xDlSym(Real(v), h, s); };
        m_vfs.xDlClose = [](sqlite3_vfs* v, void* h) { Real(v)->xDlClose(Real(v), h); };
        m_vfs.xRandomness = [](sqlite3_vfs* v, int n, char* out) { return Real(v)->xRandomness(Real(v), n, out); };
        m_vfs.xSleep = [](sqlite3_vfs* v, int us) { return Real(v)->xSleep(Real(v), us); };
        m_vfs.xCurrentTime = [](sqlite3_vfs* v, double* t) { return Real(v)->xCurrentTime(Real(v), t); };
        m_vfs.xGetLastError = [](sqlite3_vfs* v, int n, char* m) { return Real(v)->xGetLastError(Real(v), n, m); };
        m_vfs.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* t) {
            return Real(v)->xCurrentTimeInt64(Real(v), t);
        };
        sqlite3_vfs_register(&m_vfs, 1);
        drav::pagecodec::RegisterCodecVfs(drav::pagecodec::CodecVfsName(), m_vfs.zName);
    }

    ~FaultVfs() {
        drav::pagecodec::RegisterCodecVfs(drav::pagecodec::CodecVfsName(), m_real->zName);
        sqlite3_vfs_register(m_real, 1);
        sqlite3_vfs_unregister(&m_vfs);
    }

    // SQLite keeps the address of m_vfs, and pAppData that of this object, so neither may move or
    // be copied.
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

    // Arms a fault: the nth call from now (1 = the next) fails.
    void FailOpen(int nth) { Arm(m_open, nth); }
    void FailRead(int nth) { Arm(m_read, nth); }
    void FailWrite(int nth) { Arm(m_write, nth); }
    void FailSync(int nth) { Arm(m_sync, nth); }
    void FailFileSize(int nth) { Arm(m_size, nth); }
    // Opens main database files read-only while set.
    void SetReadOnly(bool on) { m_readOnly = on; }
    // Shows each write (the flags its file was opened with, the bytes) to
    // the observer; an empty function stops it.
    using WriteObserver = std::function<void(int openFlags, const uint8_t* data, int amount)>;
    void ObserveWrites(WriteObserver observer) { m_observer = std::move(observer); }

    // Calls counted since the fault of that kind was armed (or since start).
    int Opens() const { return m_open.calls; }
    int Reads() const { return m_read.calls; }
    int Writes() const { return m_write.calls; }
    int Syncs() const { return m_sync.calls; }
    // True once an armed fault has fired.
    bool Fired() const { return m_open.fired || m_read.fired || m_write.fired || m_sync.fired || m_size.fired; }

private:
    struct Counter {
        int calls = 0;
        int failAt = 0;  // 0: never
        bool fired = false;
        // Counts one call; true when this call is to fail.
        bool Hit() {
            ++calls;
            // Fires on one call only. With failAt 2, call 1 passes, call 2 fails and call 3 passes
            // again, so a retry by the caller succeeds.
            if (failAt == 0 || calls != failAt) return false;
            fired = true;
            return true;
        }
    };

    // base must stay the first member: SQLite knows only a sqlite3_file pointer, and Wrap casts it
    // back to File.
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        FaultVfs* owner;
        int flags;
    };

    // Starting from a fresh Counter makes nth count from this moment and clears an earlier fired
    // mark. An nth of 0 disarms the fault.
    static void Arm(Counter& c, int nth) {
        c = Counter();
        c.failAt = nth;
    }
    static FaultVfs* Self(sqlite3_vfs* v) { return static_cast<FaultVfs*>(v->pAppData); }
    static sqlite3_vfs* Real(sqlite3_vfs* v) { return Self(v)->m_real; }
    static File* Wrap(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
    static sqlite3_file* Inner(sqlite3_file* f) { return Wrap(f)->real; }

    static int FullPathname(sqlite3_vfs* v, const char* name, int size, char* out) {
        return Real(v)->xFullPathname(Real(v), name, size, out);
    }

    static int Open(sqlite3_vfs* v, const char* name, sqlite3_file* file, int flags, int* outFlags) {
        FaultVfs* self = Self(v);
        File* f = Wrap(file);
        // SQLite closes a file whose pMethods is set even when the open failed. Null here keeps it
        // from closing a file that the armed fault never opened.
        f->base.pMethods = nullptr;
        // The address just behind the wrapper, in the extra room that szOsFile asked for.
        f->real = reinterpret_cast<sqlite3_file*>(f + 1);
        f->owner = self;
        // Keeps the flags as SQLite asked for them, before the read-only change below, so
        // observers can tell a database from a journal by them.
        f->flags = flags;
        if (self->m_open.Hit()) return SQLITE_CANTOPEN;
        // Journals and temporary files keep their flags, as only main database files are affected.
        if (self->m_readOnly && (flags & SQLITE_OPEN_MAIN_DB)) {
            // Read-only excludes both read-write and create, so those bits have to go before the
            // new one is added.
            flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
        }
        int rc = self->m_real->xOpen(self->m_real, name, f->real, flags, outFlags);
        // Follows the real file instead of the return code: if the real layer set methods, SQLite
        // must call Close so that the real file gets closed too.
        if (f->real->pMethods) f->base.pMethods = &kMethods;
        return rc;
    }

    static int Close(sqlite3_file* f) {
        int rc = Inner(f)->pMethods->xClose(Inner(f));
        f->pMethods = nullptr;
        return rc;
    }
    static int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
        if (Wrap(f)->owner->m_read.Hit()) return SQLITE_IOERR_READ;
        return Inner(f)->pMethods->xRead(Inner(f), p, n, at);
    }
    static int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
        FaultVfs* owner = Wrap(f)->owner;
        if (owner->m_observer) owner->m_observer(Wrap(f)->flags, static_cast<const uint8_t*>(p), n);
        if (owner->m_write.Hit()) return SQLITE_IOERR_WRITE;
        return Inner(f)->pMethods->xWrite(Inner(f), p, n, at);
    }
    static int Truncate(sqlite3_file* f, sqlite3_int64 size) {
        return Inner(f)->pMethods->xTruncate(Inner(f), size);
    }
    static int Sync(sqlite3_file* f, int flags) {
        if (Wrap(f)->owner->m_sync.Hit()) return SQLITE_IOERR_FSYNC;
        return Inner(f)->pMethods->xSync(Inner(f), flags);
    }
    static int FileSize(sqlite3_file* f, sqlite3_int64* size) {
        if (Wrap(f)->owner->m_size.Hit()) return SQLITE_IOERR_FSTAT;
        return Inner(f)->pMethods->xFileSize(Inner(f), size);
    }
    static int Lock(sqlite3_file* f, int level) { return Inner(f)->pMethods->xLock(Inner(f), level); }
    static int Unlock(sqlite3_file* f, int level) { return Inner(f)->pMethods->xUnlock(Inner(f), level); }
    static int CheckReservedLock(sqlite3_file* f, int* out) {
        return Inner(f)->pMethods->xCheckReservedLock(Inner(f), out);
    }
    static int FileControl(sqlite3_file* f, int op, void* arg) {
        return Inner(f)->pMethods->xFileControl(Inner(f), op, arg);
    }
    static int SectorSize(sqlite3_file* f) { return Inner(f)->pMethods->xSectorSize(Inner(f)); }
    static int DeviceCharacteristics(sqlite3_file* f) {
        return Inner(f)->pMethods->xDeviceCharacteristics(Inner(f));
    }

    // Version 1 offers no shared-memory or memory-mapping functions, hence the null entries. File
    // content therefore moves through Read and Write, where it can be counted and observed.
    static constexpr sqlite3_io_methods kMethods = {
        1, &Close, &Read, &Write, &Truncate, &Sync, &FileSize, &Lock, &Unlock, &CheckReservedLock,
        &FileControl, &SectorSize, &DeviceCharacteristics, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr,
    };

    sqlite3_vfs m_vfs;
    sqlite3_vfs* m_real = nullptr;
    Counter m_open;
    Counter m_read;
    Counter m_write;
    Counter m_sync;
    Counter m_size;
    bool m_readOnly = false;
    WriteObserver m_observer;
};

#endif
