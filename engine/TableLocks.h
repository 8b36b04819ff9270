#pragma once
// Row and table locks of one table object, held as open-file-description locks (F_OFD_SETLK)
// on bytes of the table file itself, far beyond any byte SQLite reads, writes or locks: the
// program creates no file for them, and they vanish when their holder unlocks, closes the table
// or ends (also when its process dies). Such locks conflict between table objects of one process
// as well as between processes, and never with SQLite's own locks, which lie on other bytes.
//
// Byte kLockBase stands for the table, byte kLockBase + n for row number n. A table lock is a
// write lock on the table's byte. Whoever locks rows or writes holds a read lock on the table's
// byte meanwhile, so a table lock and row locks or writes of other holders exclude each other.
// Nothing waits: a conflict is reported at once.
//
// A holder that may only read the file (its descriptor is read-only) takes read locks on its
// rows: another holder cannot lock or write such a row meanwhile, and two readers never stop
// each other. It cannot lock the table.
//
// Thread contract: one thread per object.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

// The table's lock byte; row n's byte follows at kLockBase + n.
inline constexpr int64_t kLockBase = int64_t(1) << 40;

class TTableLocks {
public:
    TTableLocks(std::string tablePath, bool readOnly);
    // Releases every lock.
    ~TTableLocks();
    TTableLocks(const TTableLocks&) = delete;
    TTableLocks& operator=(const TTableLocks&) = delete;

    // False when another holder has a row or the table locked (or is writing), and always for a
    // read-only holder.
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
    bool FReadOnly = false;
    int FFd = -1;
    dev_t FDevice = 0;
    ino_t FInode = 0;
    bool FTable = false;
    int FShared = 0;  // reasons to hold the read lock on the table's byte: rows held, writes
    std::set<int64_t> FRows;
    int64_t FWriteRow = 0;  // a row locked for the duration of a write only
};

// Marks a table file as open by one SQLite connection of this process while it lives.
//
// The locks above need descriptors of their own on the table file, and closing any descriptor
// of a file drops every POSIX lock the process holds on it, SQLite's included. So a lock
// descriptor is never closed while a connection of this process has the file open: released
// descriptors wait, without locks, for the next holder, and are closed when the last connection
// to the file ends.
class TOpenFileMark {
public:
    // `path` names the file the connection has just opened.
    explicit TOpenFileMark(const std::string& path);
    ~TOpenFileMark();
    TOpenFileMark(const TOpenFileMark&) = delete;
    TOpenFileMark& operator=(const TOpenFileMark&) = delete;

private:
    bool FMarked = false;
    dev_t FDevice = 0;
    ino_t FInode = 0;
};

// Reads up to `size` bytes from the start of a table file into `buffer` through a descriptor of
// the pool above, for the same reason; returns the number of bytes read. Throws EOleException
// naming the cause when the file cannot be opened for reading.
size_t ReadTableFileStart(const std::string& path, unsigned char* buffer, size_t size);
