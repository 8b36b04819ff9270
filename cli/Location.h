#pragma once
// The data location a command needs, checked before any table is opened, so that the common
// mistakes (nothing configured yet, a mistyped agenda or year) read as what they are instead of
// as an engine error about a table file: the message says what is missing or which folder does
// not exist, lists the agendas or years that do, and how to set the location.

#include <string>
#include <vector>

struct TCliContext;

enum class TLocationNeed {
    lnRoot,    // the Money S3 data folder
    lnAgenda,  // the data folder and an agenda in it
    lnYear     // the data folder, an agenda and one of its accounting years
};

// Raises EProjError when the location the context holds does not satisfy `need`.
void RequireLocation(const TCliContext& context, TLocationNeed need);

// The keys of the folders "<prefix>.<key>" in `folder` (case-insensitive prefix, hidden entries
// skipped), sorted; empty when the folder cannot be read.
std::vector<std::string> FolderKeys(const std::string& folder, const std::string& prefix);
