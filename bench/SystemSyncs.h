#pragma once
// Counts the fdatasync and fsync calls of the whole process: SQLite's (through the shared
// library) and the run journal's own flushes of its pending file alike, which a counting SQLite
// file layer (bench/SyncCount.h) does not see. Link bench/SystemSyncs.cpp into the bench.

// The fdatasync and fsync calls the process has made so far.
long SystemSyncs();
