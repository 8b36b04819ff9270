#pragma once
// The data tree the agenda tests run on: the demo tree (small) plus a year folder "Rok.Walk" of
// the agenda NOVAK whose VFaktury holds hand-picked rows that show each rule of the invoice
// walk. The tree is built once per test binary and copied for every test.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "log/LogTerm.h"
#include "ops/MoneyS3Agenda.h"
#include "tests/base/TempDir.h"

class TMoneyTable;

// One row of the walk table, in the order the rows are written (the table's default order).
struct TWalkRow {
    std::string Doklad;
    std::string PredKontac;
    bool FlagDel;
    bool Dobropis;
    double Proplatit;
    std::string VarSymbol;
};
const std::vector<TWalkRow>& WalkRows();

inline constexpr const char* kDemoAgenda = "NOVAK";
inline constexpr const char* kDemoYear = "2025";
inline constexpr const char* kWalkYear = "Walk";

// A fresh copy of the template tree, a logger writing to a file in it, and an agenda context.
class TAgendaTree {
public:
    explicit TAgendaTree(const std::string& rok = kWalkYear);

    const std::filesystem::path& Root() const { return root_; }
    TMoneyS3Agenda& Agenda() { return *agenda_; }
    // The log lines written so far (the log file split at its line ends, empty lines dropped).
    std::vector<std::string> LogLines() const;
    // VFaktury of the context's year, opened (index as given).
    std::unique_ptr<TMoneyTable> OpenFaktury(const std::string& index = "") const;

private:
    TTempDir dir_;
    std::filesystem::path root_;
    std::string logFile_;
    std::unique_ptr<TFileTermLogger> log_;
    std::unique_ptr<TMoneyS3Agenda> agenda_;
};

// A table file `file` of the catalogue table `table` holding `rows` (field name -> value; the
// fields not named stay null), in the order given.
using TRowValues = std::map<std::string, Variant>;
void WriteTable(const std::filesystem::path& file, const char* table,
                const std::vector<TRowValues>& rows);

// The bytes of a file, to show that a test run left it as it was.
std::string FileBytes(const std::filesystem::path& file);

// Every Doklad that the walk yields, in order (position starting at -1).
std::vector<std::string> WalkDoklady(const TMoneyS3Agenda& agenda, TMoneyTable& table,
                                     const TFakturyFilter& filter);
