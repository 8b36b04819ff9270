#pragma once
// Not one of the engine's published calls: our engine lets a run of seeks share one read snapshot
// of the table file for a few milliseconds (docs/table-files.md). A caller that is about to yield
// (hand a line to the log or the terminal, wait for anything, start the next document) calls
// EndReadSnapshots, so that no table object of its thread holds a snapshot while it is away; the
// next read takes a fresh one.
//
// Thread contract: ends the snapshots of the calling thread's table objects only. Never throws.

void EndReadSnapshots();
