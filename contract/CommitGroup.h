#pragma once
// Not one of the engine's published calls: our engine lets a caller flush the rows of one
// document together. Between BeginCommitGroup and the matching EndCommitGroup, each commit of
// the calling thread's table objects on a file in WAL mode reaches the file at once (every other
// connection and program sees it, and a kill of the program loses nothing) but is flushed to
// the disk only when the outermost group ends: once per file written, instead of once per row.
// A file in another journal mode (a network share) is flushed at each commit as always. The
// caller makes sure that nothing depends on the rows surviving a power loss before the group
// ends (the run journal marks the document's unit done only after it).
//
// Thread contract: groups nest per thread; each Begin has its End on the same thread.

#include <string>

void BeginCommitGroup();
// Ends the group; the outermost end flushes each file written meanwhile and puts its
// connections back to a flush per commit. Returns the engine's text of the first flush that
// failed, empty when all went to the disk. Never throws.
std::string EndCommitGroup();
