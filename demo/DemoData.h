#pragma once
// The demo data generator: writes a complete Money S3 data tree from the table catalogue, for
// the first start of the program, for tests that need real tables and for the benchmarks.
//
// The tree (root / "Agenda." + key / "Rok." + key / <Table>.dat):
//   Agenda.NOVAK   "Novák stavby s.r.o." with Agenda.dat, RelLinks, SkSezSkl, ObjTypy and two
//                  years (Rok.2025, Rok.2026) of InvoicesPerYear issued invoices each;
//   Agenda.JASMIN  "Květinářství Jasmín s.r.o." with two small years (a tenth of the size, 10
//                  to 2000 invoices) whose keys (25, 26) are
//                  not the accounting years;
//   Agenda.PEKARNA an older agenda kept only as Agenda.INI with a year folder holding Rok.INI.
// Every year holds invoices and credit notes with items, bank and cash movements with their
// payment rows (paid, partly paid, unpaid, overpaid or short by a few haléř, paid twice, and
// faulty ones: a row whose movement is gone, a refund against an invoice, a row of the other
// year), settled offsets by internal documents, journal rows, number series with freed and barred
// numbers and year placeholders, and document types of type 7; credit notes of the main agenda
// are linked to their invoices in RelLinks, a few across the two years.
//
// The same seed and options give the same tree, byte for byte in the table contents.
//
// Thread contract: one call builds one tree; calls on different roots may run in parallel.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The page cache of each file being filled, in KiB. A year's seven tables and the agenda's
// relations fill at once: eight caches of 10 MiB keep a tree of 1,000,000 invoices a year under
// 100 MiB (with the bulk writer's default of 64 MiB each, the caches alone grew past 380 MiB).
inline constexpr int kDemoTableCacheKiB = 10 * 1024;

struct TDemoOptions {
    int InvoicesPerYear = 300;  // issued invoices in each year of the main agenda
    uint64_t Seed = 2026;
    int FirstYear = 2025;  // the main agenda keeps FirstYear and FirstYear + 1
    // Called now and then with a line of progress (large trees take minutes); may be empty.
    std::function<void(const std::string&)> Progress;
};

struct TDemoTableCount {
    std::filesystem::path File;  // relative to the root
    int64_t Rows = 0;
};

struct TDemoSummary {
    std::vector<TDemoTableCount> Tables;
    int64_t TotalRows() const;
};

// Writes the tree under root, which must not exist or be an empty folder: the generator never
// replaces anybody's data. Throws Exception naming the folder otherwise, or naming the file
// that cannot be written.
TDemoSummary CreateDemoTree(const std::filesystem::path& root, const TDemoOptions& options);

// The agenda keys and company names that CreateDemoTree writes, in the order it writes them
// (for the tests and the help text).
struct TDemoAgenda {
    std::string Key;
    std::string Company;
};
const std::vector<TDemoAgenda>& DemoAgendas();
