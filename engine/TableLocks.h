#pragma once
// Row and table locks of one table object, held as open-file-description locks (F_OFD_SETLK)
// on a lock file beside the table file ("<table file>-lock"); the table file itself is never
// locked, so SQLite's own locking stays untouched. Such locks conflict between table objects of
// one process as well as between processes, survive the closing of other descriptors of the
// file, and vanish when the holder's descriptor closes, also when its process dies.
//
// Byte 0 of the lock file stands for the table, byte n for row number n. A table lock is a
// write lock on byte 0. Whoever locks rows or writes holds a read lock on byte 0 meanwhile, so a
// table lock and row locks or writes of other holders exclude each other. Nothing waits: a
// conflict is reported at once.
//
// Thread contract: one thread per object.

#include <cstdint>
#include <set>
#include <string>

class TTableLocks {
public:
    explicit TTableLocks(std::string tablePath);
    // Releases every lock (closes the lock file).
    ~TTableLocks();
    TTableLocks(const TTableLocks&) = delete;
    TTableLocks& operator=(const TTableLocks&) = delete;

    // False when another holder has a row or the table locked (or is writing).
    bool LockTable();
    void UnlockTable();
    // False when another holder has the row or the table locked.
    bool LockRow(int64_t row);
    // Harmless when the row is not locked by this object.
    void UnlockRow(int64_t row);
    bool HoldsRow(int64_t row) const { return FRows.count(row) != 0; }
    const std::set<int64_t>& Rows() const { return FRows; }

    // What a write needs for its duration: no table lock of another holder and, for an existing
    // row (row > 0), no row lock of another holder. End with EndWrite(row) when Begin succeeded.
    bool BeginWrite(int64_t row);
    void EndWrite(int64_t row);

private:
    int Descriptor();
    bool Set(short type, int64_t start);
    bool AcquireShared();
    void ReleaseShared();

    std::string FPath;
    int FFd = -1;
    bool FTable = false;
    int FShared = 0;  // reasons to hold the read lock on byte 0: rows held, writes under way
    std::set<int64_t> FRows;
    int64_t FWriteRow = 0;  // a row locked for the duration of a write only
};
