#pragma once
// Every file and folder under a folder with the bytes of each file, to show that something left
// a folder exactly as it found it.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

using TFolderSnapshot = std::map<std::string, std::string>;

inline TFolderSnapshot SnapshotFolder(const std::filesystem::path& folder) {
    TFolderSnapshot snapshot;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::string name = std::filesystem::relative(entry.path(), folder).string();
        if (entry.is_directory()) {
            snapshot[name + "/"] = {};
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        snapshot[name] = bytes.str();
    }
    return snapshot;
}

// The names of a snapshot, for readable failure messages.
inline std::string SnapshotNames(const TFolderSnapshot& snapshot) {
    std::string names;
    for (const auto& [name, bytes] : snapshot)
        names += name + " (" + std::to_string(bytes.size()) + ")\n";
    return names;
}
