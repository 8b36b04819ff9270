#pragma once
// A file-system fault for SQLite, as the system would give it, for tests that run as root (whom
// file modes do not stop) and cannot mount a full or read-only disk: while a TFaultyVfs lives it
// is SQLite's default file layer, passing every call to the real one except, for the files whose
// path contains `Match`, the one fault it stands for. The error number SQLite asks for afterwards
// (sqlite3_system_errno) is the one the system would have set.
//
// Thread contract: make and destroy it on the test's thread while no connection is open.

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <string>

enum class TVfsFault {
    vfReadOnly,  // a read-only file system: opened read-only, no new file (EROFS)
    vfFull,      // a full disk: every write fails (ENOSPC)
    vfBusy,      // another program holds the file: every lock is refused
};

class TFaultyVfs {
public:
    TFaultyVfs(TVfsFault fault, std::string match) : FFault(fault), FMatch(std::move(match)) {
        FReal = sqlite3_vfs_find(nullptr);
        FVfs = *FReal;
        FVfs.zName = "davkovna-faulty";
        FVfs.szOsFile = static_cast<int>(sizeof(TFile)) + FReal->szOsFile;
        FVfs.pAppData = this;
        FVfs.xOpen = &Open;
        FVfs.xSleep = [](sqlite3_vfs*, int) { return 0; };  // a busy wait costs no time
        FVfs.xGetLastError = [](sqlite3_vfs* vfs, int, char*) {
            TFaultyVfs& self = Self(vfs);
            return self.FErrno ? self.FErrno : self.FReal->xGetLastError(self.FReal, 0, nullptr);
        };
        sqlite3_vfs_register(&FVfs, 1);
    }
    ~TFaultyVfs() { sqlite3_vfs_unregister(&FVfs); }
    TFaultyVfs(const TFaultyVfs&) = delete;
    TFaultyVfs& operator=(const TFaultyVfs&) = delete;

private:
    struct TFile {
        sqlite3_file Base;
        TFaultyVfs* Owner;
        bool Faulty;
        sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };

    static TFaultyVfs& Self(sqlite3_vfs* vfs) { return *static_cast<TFaultyVfs*>(vfs->pAppData); }
    static TFile& File(sqlite3_file* file) { return *reinterpret_cast<TFile*>(file); }

    bool Matches(const char* name) const {
        return name && std::strstr(name, FMatch.c_str()) != nullptr;
    }

    int Failed(int code, int error) {
        FErrno = error;
        return code;
    }

    static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags,
                    int* outFlags) {
        TFaultyVfs& self = Self(vfs);
        TFile& ours = File(file);
        ours.Owner = &self;
        ours.Faulty = self.Matches(name);
        ours.Base.pMethods = nullptr;
        self.FErrno = 0;
        if (ours.Faulty && self.FFault == TVfsFault::vfReadOnly &&
            (flags & SQLITE_OPEN_READWRITE)) {
            int exists = 0;
            self.FReal->xAccess(self.FReal, name, SQLITE_ACCESS_EXISTS, &exists);
            if ((flags & SQLITE_OPEN_CREATE) && !exists) return self.Failed(SQLITE_CANTOPEN, EROFS);
            // As the system's file layer does on a read-only disk: the file opens read-only.
            flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
        }
        const int rc = self.FReal->xOpen(self.FReal, name, ours.Real(), flags, outFlags);
        if (ours.Real()->pMethods) {
            self.FMethods = *ours.Real()->pMethods;
            self.FMethods.xClose = &Close;
            self.FMethods.xRead = [](sqlite3_file* f, void* data, int amount, sqlite3_int64 at) {
                return Real(f)->pMethods->xRead(Real(f), data, amount, at);
            };
            self.FMethods.xWrite = [](sqlite3_file* f, const void* data, int amount,
                                      sqlite3_int64 at) {
                if (Faults(f, TVfsFault::vfFull)) return Owner(f).Failed(SQLITE_FULL, ENOSPC);
                return Real(f)->pMethods->xWrite(Real(f), data, amount, at);
            };
            self.FMethods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
                return Real(f)->pMethods->xTruncate(Real(f), size);
            };
            self.FMethods.xSync = [](sqlite3_file* f, int flags2) {
                return Real(f)->pMethods->xSync(Real(f), flags2);
            };
            self.FMethods.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
                return Real(f)->pMethods->xFileSize(Real(f), size);
            };
            self.FMethods.xLock = [](sqlite3_file* f, int level) {
                if (Faults(f, TVfsFault::vfBusy)) return Owner(f).Failed(SQLITE_BUSY, 0);
                return Real(f)->pMethods->xLock(Real(f), level);
            };
            self.FMethods.xUnlock = [](sqlite3_file* f, int level) {
                return Real(f)->pMethods->xUnlock(Real(f), level);
            };
            self.FMethods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
                return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
            };
            self.FMethods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
                return Real(f)->pMethods->xFileControl(Real(f), op, arg);
            };
            self.FMethods.xSectorSize = [](sqlite3_file* f) {
                return Real(f)->pMethods->xSectorSize(Real(f));
            };
            self.FMethods.xDeviceCharacteristics = [](sqlite3_file* f) {
                return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
            };
            self.FMethods.xShmMap = [](sqlite3_file* f, int page, int size, int extend,
                                       void volatile** out) {
                if (extend && Faults(f, TVfsFault::vfFull))
                    return Owner(f).Failed(SQLITE_IOERR_SHMSIZE, ENOSPC);
                return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
            };
            self.FMethods.xShmLock = [](sqlite3_file* f, int offset, int n, int flags2) {
                if ((flags2 & SQLITE_SHM_EXCLUSIVE) && Faults(f, TVfsFault::vfBusy))
                    return Owner(f).Failed(SQLITE_BUSY, 0);
                return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags2);
            };
            self.FMethods.xShmBarrier = [](sqlite3_file* f) {
                Real(f)->pMethods->xShmBarrier(Real(f));
            };
            self.FMethods.xShmUnmap = [](sqlite3_file* f, int remove) {
                return Real(f)->pMethods->xShmUnmap(Real(f), remove);
            };
            self.FMethods.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int amount, void** out) {
                return Real(f)->pMethods->xFetch(Real(f), at, amount, out);
            };
            self.FMethods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* page) {
                return Real(f)->pMethods->xUnfetch(Real(f), at, page);
            };
            ours.Base.pMethods = &self.FMethods;
        }
        return rc;
    }

    static int Close(sqlite3_file* f) {
        const int rc = Real(f)->pMethods->xClose(Real(f));
        f->pMethods = nullptr;
        return rc;
    }

    static sqlite3_file* Real(sqlite3_file* f) { return File(f).Real(); }
    static TFaultyVfs& Owner(sqlite3_file* f) { return *File(f).Owner; }
    static bool Faults(sqlite3_file* f, TVfsFault fault) {
        return File(f).Faulty && Owner(f).FFault == fault;
    }

    TVfsFault FFault;
    std::string FMatch;
    sqlite3_vfs* FReal = nullptr;
    sqlite3_vfs FVfs{};
    sqlite3_io_methods FMethods{};
    int FErrno = 0;
};
