// fdatasync and fsync taken over for the bench executable: each call is counted and passed to
// the C library's own. The dynamic linker resolves the calls of the shared SQLite library and of
// the program's libraries to these definitions of the executable.

#include "bench/SystemSyncs.h"

#include <dlfcn.h>

#include <atomic>

namespace {

std::atomic<long> gSyncs{0};

using TSyncCall = int (*)(int);

TSyncCall Next(const char* name) {
    return reinterpret_cast<TSyncCall>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

long SystemSyncs() {
    return gSyncs.load();
}

extern "C" int fdatasync(int fd) {
    static const TSyncCall real = Next("fdatasync");
    ++gSyncs;
    return real(fd);
}

extern "C" int fsync(int fd) {
    static const TSyncCall real = Next("fsync");
    ++gSyncs;
    return real(fd);
}
