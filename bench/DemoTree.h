#pragma once
// The demo trees the benchmarks measure on, made once and kept under /work/benchdata.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "demo/DemoData.h"

// Makes the demo tree with `invoicesPerYear` invoices per year at `root` unless it exists. The
// tree is built in a private folder and renamed into place, so that a second bench started
// meanwhile never sees half a tree.
inline void EnsureDemoTree(const std::filesystem::path& root, int invoicesPerYear) {
    namespace fs = std::filesystem;
    if (fs::exists(root)) return;
    const fs::path building = root.string() + ".building-" + std::to_string(::getpid());
    std::printf("creating the demo tree with %d invoices per year in %s ...\n", invoicesPerYear,
                root.c_str());
    TDemoOptions options;
    options.InvoicesPerYear = invoicesPerYear;
    options.Progress = [](const std::string& line) { std::printf("  %s\n", line.c_str()); };
    fs::create_directories(root.parent_path());
    CreateDemoTree(building, options);
    std::error_code ec;
    fs::rename(building, root, ec);
    if (ec) fs::remove_all(building);  // another run finished first; use its tree
}
