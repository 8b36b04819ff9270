#pragma once
// Paths of the data tree. Folders and files made on Windows keep their spelling (Agenda.DAT,
// ROK.2026), so a path component that does not exist as written is matched without regard
// to case against the entries of its folder. The null device "NUL" (any case) is /dev/null.

#include <filesystem>
#include <string>

// The path itself when it exists as written; otherwise each missing component replaced by the
// one entry of its folder that equals it without regard to case (the first in directory order
// when several do). Components that match nothing stay as written.
std::filesystem::path ResolvePathCase(const std::filesystem::path& path);

bool IsNullDevice(const std::string& name);
