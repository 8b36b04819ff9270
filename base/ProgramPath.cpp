#include "base/ProgramPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string_view>

namespace fs = std::filesystem;

namespace {

constexpr const char* kSelf = "/proc/self/exe";

std::string RunningExecutable() {
    std::error_code ec;
    fs::path self = fs::read_symlink(kSelf, ec);
    return ec ? std::string() : self.string();
}

// The search path of an unset PATH, as execvp uses it.
std::string DefaultSearchPath() {
    const size_t size = ::confstr(_CS_PATH, nullptr, 0);
    if (size == 0) return "/bin:/usr/bin";
    std::string path(size, '\0');
    ::confstr(_CS_PATH, path.data(), size);
    path.resize(size - 1);
    return path;
}

bool IsRunningProgram(const fs::path& candidate) {
    struct stat file {
    }, self{};
    return ::stat(candidate.c_str(), &file) == 0 && S_ISREG(file.st_mode) &&
           ::access(candidate.c_str(), X_OK) == 0 && ::stat(kSelf, &self) == 0 &&
           file.st_dev == self.st_dev && file.st_ino == self.st_ino;
}

std::optional<fs::path> SearchPath(const std::string& name, const fs::path& currentDir,
                                   std::string_view folders) {
    for (;;) {
        const size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        // An empty entry is the current directory; a relative one lies below it.
        const fs::path candidate = currentDir / fs::path(folder) / name;
        // The first executable the shell would have run decides: when it is another program,
        // this one was not started from the path as it is now.
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            if (IsRunningProgram(candidate)) return candidate;
            return std::nullopt;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        folders.remove_prefix(colon + 1);
    }
}

}  // namespace

std::string ProgramPathOf(const std::string& argv0, const fs::path& currentDir,
                          const char* searchPath) {
    if (argv0.find('/') != std::string::npos)
        return (currentDir / argv0).lexically_normal().string();
    if (!argv0.empty()) {
        const std::string folders = searchPath ? searchPath : DefaultSearchPath();
        if (auto found = SearchPath(argv0, currentDir, folders))
            return found->lexically_normal().string();
    }
    const std::string self = RunningExecutable();
    return self.empty() ? (currentDir / argv0).lexically_normal().string() : self;
}

std::string ProgramPathOf(const std::string& argv0) {
    std::error_code ec;
    const fs::path currentDir = fs::current_path(ec);
    return ProgramPathOf(argv0, ec ? fs::path("/") : currentDir, std::getenv("PATH"));
}
