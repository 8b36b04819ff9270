/*
 * Gives tests a private folder, reading and writing of whole files byte for byte, and a change of
 * the current directory that ends with its scope. Both classes undo their work in destructors that
 * ignore errors, so cleaning up cannot throw.
 */
#pragma once
// A scratch folder for one test, removed with everything in it when the test ends.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TTempDir {
public:
    TTempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "davkovna-test-XXXXXX").string();
        // Replaces the X's in the string itself with a unique ending, so afterwards the pattern
        // holds the real path.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        FPath = pattern;
    }
    ~TTempDir() {
        std::error_code ec;
        // A test may have taken write rights from the folder, and without them its entries could
        // not be removed.
        std::filesystem::permissions(FPath, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(FPath, ec);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    std::string File(const std::string& name) const { return (FPath / name).string(); }

private:
    std::filesystem::path FPath;
};

inline void WriteText(const std::string& fileName, const std::string& text) {
    // Binary mode keeps CR and LF exactly as given.
    std::ofstream(fileName, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Restores the current directory when it goes out of scope.
class TCurrentDirGuard {
public:
    explicit TCurrentDirGuard(const std::filesystem::path& dir)
        : FSaved(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~TCurrentDirGuard() {
        std::error_code ec;
        std::filesystem::current_path(FSaved, ec);
    }
    TCurrentDirGuard(const TCurrentDirGuard&) = delete;
    TCurrentDirGuard& operator=(const TCurrentDirGuard&) = delete;

private:
    std::filesystem::path FSaved;
};
