#pragma once
// Counts the flushes SQLite asks of the system (each xSync is one fdatasync or fsync of a file),
// for the benchmarks that print the flushes of the program and of its raw reference side by
// side. While a TSyncCount lives it is SQLite's default file layer and passes every call to the
// real one; Flushes() is the number of syncs since it was made (or since the last Reset).
//
// Thread contract: make and destroy it on the benchmark's thread while no connection is open.

#include <sqlite3.h>

#include <atomic>

class TSyncCount {
public:
    TSyncCount() {
        FReal = sqlite3_vfs_find(nullptr);
        FVfs = *FReal;
        FVfs.zName = "davkovna-sync-count";
        FVfs.szOsFile = static_cast<int>(sizeof(TFile)) + FReal->szOsFile;
        FVfs.pAppData = this;
        FVfs.xOpen = &Open;
        sqlite3_vfs_register(&FVfs, 1);
    }
    ~TSyncCount() { sqlite3_vfs_unregister(&FVfs); }
    TSyncCount(const TSyncCount&) = delete;
    TSyncCount& operator=(const TSyncCount&) = delete;

    long Flushes() const { return FFlushes.load(); }
    void Reset() { FFlushes = 0; }

private:
    struct TFile {
        sqlite3_file Base;
        TSyncCount* Owner;
        sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };

    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<TFile*>(f)->Real(); }

    static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags,
                    int* outFlags) {
        TSyncCount& self = *static_cast<TSyncCount*>(vfs->pAppData);
        TFile& ours = *reinterpret_cast<TFile*>(file);
        ours.Owner = &self;
        ours.Base.pMethods = nullptr;
        const int rc = self.FReal->xOpen(self.FReal, name, ours.Real(), flags, outFlags);
        if (!ours.Real()->pMethods) return rc;
        sqlite3_io_methods& m = self.FMethods;
        m = *ours.Real()->pMethods;
        m.xClose = [](sqlite3_file* f) {
            const int result = Real(f)->pMethods->xClose(Real(f));
            f->pMethods = nullptr;
            return result;
        };
        m.xRead = [](sqlite3_file* f, void* data, int amount, sqlite3_int64 at) {
            return Real(f)->pMethods->xRead(Real(f), data, amount, at);
        };
        m.xWrite = [](sqlite3_file* f, const void* data, int amount, sqlite3_int64 at) {
            return Real(f)->pMethods->xWrite(Real(f), data, amount, at);
        };
        m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
            return Real(f)->pMethods->xTruncate(Real(f), size);
        };
        m.xSync = [](sqlite3_file* f, int flags2) {
            ++reinterpret_cast<TFile*>(f)->Owner->FFlushes;
            return Real(f)->pMethods->xSync(Real(f), flags2);
        };
        m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
            return Real(f)->pMethods->xFileSize(Real(f), size);
        };
        m.xLock = [](sqlite3_file* f, int level) {
            return Real(f)->pMethods->xLock(Real(f), level);
        };
        m.xUnlock = [](sqlite3_file* f, int level) {
            return Real(f)->pMethods->xUnlock(Real(f), level);
        };
        m.xCheckReservedLock = [](sqlite3_file* f, int* out) {
            return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
        };
        m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
            return Real(f)->pMethods->xFileControl(Real(f), op, arg);
        };
        m.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
        m.xDeviceCharacteristics = [](sqlite3_file* f) {
            return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
        };
        m.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
            return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
        };
        m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags2) {
            return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags2);
        };
        m.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
        m.xShmUnmap = [](sqlite3_file* f, int remove) {
            return Real(f)->pMethods->xShmUnmap(Real(f), remove);
        };
        m.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int amount, void** out) {
            return Real(f)->pMethods->xFetch(Real(f), at, amount, out);
        };
        m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* page) {
            return Real(f)->pMethods->xUnfetch(Real(f), at, page);
        };
        ours.Base.pMethods = &m;
        return rc;
    }

    sqlite3_vfs* FReal = nullptr;
    sqlite3_vfs FVfs{};
    sqlite3_io_methods FMethods{};
    std::atomic<long> FFlushes{0};
};
