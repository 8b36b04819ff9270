#include "engine/TableLocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "base/FailureText.h"
#include "contract/mon2kdbe_TLB.h"

namespace {

// The process's connections and idle lock descriptors, per file (device and inode).
class TDescriptorPool {
public:
    static TDescriptorPool& Instance() {
        static TDescriptorPool pool;
        return pool;
    }

    void AddConnection(dev_t device, ino_t inode) {
        std::lock_guard<std::mutex> guard(FMutex);
        ForgetInheritedState();
        ++FFiles[{device, inode}].Connections;
    }

    void RemoveConnection(dev_t device, ino_t inode) {
        std::lock_guard<std::mutex> guard(FMutex);
        ForgetInheritedState();
        auto found = FFiles.find({device, inode});
        if (found == FFiles.end()) return;
        if (--found->second.Connections > 0) return;
        // No connection of this process has the file open: closing drops no SQLite lock.
        for (const TIdle& idle : found->second.Idle) ::close(idle.Fd);
        FFiles.erase(found);
    }

    // A descriptor on the file the path names, opened for reading and writing or for reading.
    // Returns -1 and sets errno when the file cannot be opened.
    int Take(const std::string& path, bool writable, dev_t& device, ino_t& inode) {
        std::lock_guard<std::mutex> guard(FMutex);
        ForgetInheritedState();
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            auto found = FFiles.find({info.st_dev, info.st_ino});
            if (found != FFiles.end()) {
                std::vector<TIdle>& idle = found->second.Idle;
                for (size_t i = 0; i < idle.size(); ++i) {
                    if (idle[i].Writable != writable) continue;
                    int fd = idle[i].Fd;
                    idle.erase(idle.begin() + long(i));
                    device = info.st_dev;
                    inode = info.st_ino;
                    return fd;
                }
            }
        }
        int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        if (fd < 0) return -1;
        if (::fstat(fd, &info) != 0) {
            int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
        device = info.st_dev;
        inode = info.st_ino;
        return fd;
    }

    // Takes back a descriptor whose locks are released.
    void Give(int fd, bool writable, dev_t device, ino_t inode) {
        std::lock_guard<std::mutex> guard(FMutex);
        ForgetInheritedState();
        auto found = FFiles.find({device, inode});
        if (found == FFiles.end() || found->second.Connections == 0) {
            ::close(fd);
            return;
        }
        found->second.Idle.push_back({fd, writable});
    }

private:
    struct TIdle {
        int Fd;
        bool Writable;
    };
    struct TFile {
        int Connections = 0;
        std::vector<TIdle> Idle;
    };

    // A child process starts with a copy of its parent's bookkeeping and descriptors that share
    // the parent's open file descriptions, hence its locks: it keeps neither. (The descriptors
    // stay open: closing them could drop the child's own SQLite locks.)
    void ForgetInheritedState() {
        pid_t pid = ::getpid();
        if (pid == FPid) return;
        FPid = pid;
        FFiles.clear();
    }

    std::mutex FMutex;
    pid_t FPid = ::getpid();
    std::map<std::pair<dev_t, ino_t>, TFile> FFiles;
};

// Rows beyond 2^40 do not occur; should one, it shares a byte with another and a conflict
// between the two is reported where there is none, which is safe.
int64_t LockOffset(int64_t start) {
    return kLockBase + (start & ((int64_t(1) << 40) - 1));
}

// Releases every lock of the open file description from byte `start` on (to the end of every
// file).
bool UnlockFrom(int fd, int64_t start) {
    struct flock all {};
    all.l_type = F_UNLCK;
    all.l_whence = SEEK_SET;
    all.l_start = static_cast<off_t>(start);
    all.l_len = 0;
    return ::fcntl(fd, F_OFD_SETLK, &all) == 0;
}

}  // namespace

TOpenFileMark::TOpenFileMark(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return;
    FDevice = info.st_dev;
    FInode = info.st_ino;
    FMarked = true;
    TDescriptorPool::Instance().AddConnection(FDevice, FInode);
}

TOpenFileMark::~TOpenFileMark() {
    if (FMarked) TDescriptorPool::Instance().RemoveConnection(FDevice, FInode);
}

size_t ReadTableFileStart(const std::string& path, unsigned char* buffer, size_t size) {
    dev_t device = 0;
    ino_t inode = 0;
    int fd = TDescriptorPool::Instance().Take(path, false, device, inode);
    // A file that cannot be read (no right to it) is refused for that reason, not taken for one
    // whose first bytes say it is no table file.
    if (fd < 0)
        throw EOleException(
            SystemFailureMessage("Tabulkový soubor " + path + " nelze číst", errno));
    size_t done = 0;
    while (done < size) {
        ssize_t got = ::pread(fd, buffer + done, size - done, off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += size_t(got);
    }
    TDescriptorPool::Instance().Give(fd, false, device, inode);
    return done;
}

TTableLocks::TTableLocks(std::string tablePath, bool readOnly)
    : FPath(std::move(tablePath)), FReadOnly(readOnly) {}

TTableLocks::~TTableLocks() {
    if (FFd < 0) return;
    UnlockFrom(FFd, 0);
    TDescriptorPool::Instance().Give(FFd, !FReadOnly, FDevice, FInode);
}

int TTableLocks::Descriptor() {
    if (FFd < 0) {
        FFd = TDescriptorPool::Instance().Take(FPath, !FReadOnly, FDevice, FInode);
        if (FFd < 0)
            throw EOleException(SystemFailureMessage(
                "Tabulkový soubor " + FPath + " nelze otevřít pro zámky", errno));
    }
    return FFd;
}

bool TTableLocks::Set(short type, int64_t start) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(LockOffset(start));
    lock.l_len = 1;
    if (::fcntl(Descriptor(), F_OFD_SETLK, &lock) == 0) return true;
    if (errno == EAGAIN || errno == EACCES) return false;
    throw EOleException(
        SystemFailureMessage("Tabulkový soubor " + FPath + " nelze zamknout", errno));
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
    if (FReadOnly) return false;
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
    if (!Set(FReadOnly ? F_RDLCK : F_WRLCK, row)) {
        ReleaseShared();
        return false;
    }
    FRows.insert(row);
    return true;
}

void TTableLocks::UnlockRow(int64_t row) {
    if (FRows.erase(row) == 0) return;
    if (FShared == 1 && !FTable) {
        // The row was the only reason for the table's read lock: this holder then holds no byte
        // but the table's and the row's, and one call releases both (every byte from the
        // table's on), where two would cost a system call more on every edit.
        FShared = 0;
        if (UnlockFrom(FFd, kLockBase)) return;
        throw EOleException(
            SystemFailureMessage("Tabulkový soubor " + FPath + " nelze odemknout", errno));
    }
    Set(F_UNLCK, row);
    ReleaseShared();
}

bool TTableLocks::BeginWrite(int64_t row) {
    if (FReadOnly) return false;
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
