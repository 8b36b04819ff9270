#pragma once
// The demo trees the benchmarks measure on, made once and kept under /work/benchdata.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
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

// The folder of `year` of `agenda` in a demo tree.
inline std::filesystem::path DemoYearFolder(const std::filesystem::path& root,
                                            const std::string& agenda, const std::string& year) {
    return root / ("Agenda." + agenda) / ("Rok." + year);
}

// Copies the year's table files `files` of the tree `source` into a tree of their own at
// `target` (made anew), so that a benchmark writes on a copy and never on the kept tree.
inline std::filesystem::path CopyDemoYear(const std::filesystem::path& source,
                                          const std::filesystem::path& target,
                                          const std::string& agenda, const std::string& year,
                                          std::initializer_list<const char*> files) {
    namespace fs = std::filesystem;
    fs::remove_all(target);
    const fs::path folder = DemoYearFolder(target, agenda, year);
    fs::create_directories(folder);
    for (const char* file : files)
        fs::copy_file(DemoYearFolder(source, agenda, year) / file, folder / file);
    return target;
}
