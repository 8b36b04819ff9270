#include "engine/TableLocks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "contract/mon2kdbe_TLB.h"

TTableLocks::TTableLocks(std::string tablePath) : FPath(std::move(tablePath) + "-lock") {}

TTableLocks::~TTableLocks() {
    if (FFd >= 0) ::close(FFd);
}

int TTableLocks::Descriptor() {
    if (FFd < 0) {
        FFd = ::open(FPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (FFd < 0)
            throw EOleException("Cannot open lock file " + FPath + ": " + std::strerror(errno));
    }
    return FFd;
}

bool TTableLocks::Set(short type, int64_t start) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(start);
    lock.l_len = 1;
    if (::fcntl(Descriptor(), F_OFD_SETLK, &lock) == 0) return true;
    if (errno == EAGAIN || errno == EACCES) return false;
    throw EOleException("Cannot lock " + FPath + ": " + std::strerror(errno));
}

bool TTableLocks::AcquireShared() {
    if (FShared == 0 && !FTable && !Set(F_RDLCK, 0)) return false;
    ++FShared;
    return true;
}

void TTableLocks::ReleaseShared() {
    if (--FShared == 0 && !FTable) Set(F_UNLCK, 0);
}

bool TTableLocks::LockTable() {
    if (FTable) return true;
    // Converting our own read lock (held for our rows) succeeds unless another holder shares it.
    if (!Set(F_WRLCK, 0)) return false;
    FTable = true;
    return true;
}

void TTableLocks::UnlockTable() {
    if (!FTable) return;
    FTable = false;
    Set(FShared > 0 ? F_RDLCK : F_UNLCK, 0);
}

bool TTableLocks::LockRow(int64_t row) {
    if (HoldsRow(row)) return true;
    if (!AcquireShared()) return false;
    if (!Set(F_WRLCK, row)) {
        ReleaseShared();
        return false;
    }
    FRows.insert(row);
    return true;
}

void TTableLocks::UnlockRow(int64_t row) {
    if (FRows.erase(row) == 0) return;
    Set(F_UNLCK, row);
    ReleaseShared();
}

bool TTableLocks::BeginWrite(int64_t row) {
    if (!AcquireShared()) return false;
    FWriteRow = 0;
    if (row > 0 && !HoldsRow(row)) {
        if (!Set(F_WRLCK, row)) {
            ReleaseShared();
            return false;
        }
        FWriteRow = row;
    }
    return true;
}

void TTableLocks::EndWrite(int64_t row) {
    if (FWriteRow != 0 && FWriteRow == row && !HoldsRow(row)) Set(F_UNLCK, row);
    FWriteRow = 0;
    ReleaseShared();
}
