/*
 * Resolves a path component by component against the directory entries, ignoring case only where
 * the exact spelling does not exist.
 */
#include "base/Paths.h"

#include <system_error>

#include "base/Text.h"

namespace fs = std::filesystem;

fs::path ResolvePathCase(const fs::path& path) {
    std::error_code ec;
    if (path.empty() || fs::exists(path, ec)) return path;
    fs::path resolved;
    bool missing = false;  // once a component matches nothing, the rest stay as written
    for (const fs::path& part : path) {
        fs::path candidate = resolved / part;
        if (missing || part == part.root_path() || part == "." || part == ".." ||
            fs::exists(candidate, ec)) {
            resolved = candidate;
            continue;
        }
        fs::path match;
        // A relative path starts with nothing resolved, so its first component is looked up in the
        // current directory. A folder that cannot be read sets ec, which skips the loop and leaves
        // the component as written.
        fs::directory_iterator it(resolved.empty() ? fs::path(".") : resolved, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            if (SameText(it->path().filename().string(), part.string())) {
                match = it->path().filename();
                break;
            }
        }
        if (match.empty()) missing = true;
        resolved /= match.empty() ? part : match;
    }
    return resolved;
}

bool IsNullDevice(const std::string& name) {
    return SameText(name, "NUL");
}
