// How often a run opens each table file: the credit notes and the offset open their tables, the
// number series and the year's configuration once per run, not once per document. Each run is
// made twice on a demo year, for 10 documents and for 100 more, with an engine that counts the
// openings of every file: the counts are the same.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "base/DateTime.h"
#include "demo/DemoData.h"
#include "log/LogTerm.h"
#include "money/DBMoney.h"
#include "ops/MoneyS3Agenda.h"
#include "tests/base/TempDir.h"
#include "tests/engine/ForwardingTable.h"
#include "tests/ops/AgendaFixture.h"

namespace fs = std::filesystem;

namespace {

using TOpens = std::map<std::string, int>;  // "<year folder>/<file>" -> openings

constexpr const char* kRada = "DBrrrr";

// The real engine, counting its openings by file.
class TCountingTable : public TForwardingTable {
public:
    TCountingTable(TOpens& opens, std::mutex& mutex) : FOpens(opens), FMutex(mutex) {}
    int ActivateTable(const Variant& path) override {
        const fs::path file(path.IsEmpty() ? GetTablePath() : path.AsText());
        {
            std::lock_guard lock(FMutex);
            ++FOpens[(file.parent_path().filename() / file.filename()).string()];
        }
        return TForwardingTable::ActivateTable(path);
    }

private:
    TOpens& FOpens;
    std::mutex& FMutex;
};

class RunOpens : public ::testing::Test {
protected:
    void SetUp() override {
        TDemoOptions options;
        options.InvoicesPerYear = 1000;
        CreateDemoTree(Root(), options);
        ConfigureSystemLog(FLog, FDir.File("run.log"));
        FAgenda = std::make_unique<TMoneyS3Agenda>(Root().string(), kDemoAgenda, kDemoYear, &FLog);
        // Invoices of the working year in the home currency, wholly unpaid and not settled, that
        // have no credit note yet (a test run names them): each gets a credit note, then the
        // offset settles the two.
        TFakturyFilter unpaid;
        unpaid.FDobropisy = false;
        unpaid.FNeuhrazene = 1;
        std::vector<std::string> candidates;
        {
            auto faktury = FAgenda->OpenAgendaTable("VFaktury", kDemoYear);
            faktury->Open();
            int position = -1;
            while (FAgenda->NextDocument(*faktury, unpaid, position))
                if (faktury->FieldNamed("Mena").GetText().empty() &&
                    faktury->FieldNamed("UDoklad").GetText().empty() &&
                    faktury->FieldNamed("Storno").GetInt() == 0 &&
                    faktury->FieldNamed("Proplatit").GetMoney() ==
                        faktury->FieldNamed("KUhradeSDP").GetMoney())
                    candidates.push_back(faktury->FieldNamed("Doklad").GetText());
        }
        TFakturyFilter filter;
        filter.FSeznam = candidates;
        FAgenda->FTest = true;
        const size_t before = LogLines().size();
        FAgenda->VystaveniDobropisu(filter, kRada, Datum());
        FAgenda->FTest = false;
        const std::vector<std::string> lines = LogLines();
        const std::string issued = "Faktura: ";
        for (size_t i = before; i < lines.size(); ++i)
            if (lines[i].rfind(issued, 0) == 0) FInvoices.push_back(lines[i].substr(issued.size()));
    }

    static TDateTime Datum() { return EncodeDate(2025, 12, 31); }

    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadText(FDir.File("run.log")));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) lines.push_back(line);
        }
        return lines;
    }

    fs::path Root() const { return FDir.Path() / "Money"; }

    // The openings of each file during `run`, made on the invoices [from, from + count) of
    // FInvoices.
    template <class TRun>
    TOpens Count(size_t from, size_t count, TRun run) {
        TOpens opens;
        std::mutex mutex;
        CoBFTable::TOverride counting(
            [&] { return std::make_shared<TCountingTable>(opens, mutex); });
        TFakturyFilter filter;
        filter.FSeznam.assign(FInvoices.begin() + static_cast<std::ptrdiff_t>(from),
                              FInvoices.begin() + static_cast<std::ptrdiff_t>(from + count));
        run(filter);
        return opens;
    }

    // The run's summary line: the last line of the log.
    std::string Summary() const { return LogLines().back(); }

    TTempDir FDir;
    TFileTermLogger FLog;
    std::unique_ptr<TMoneyS3Agenda> FAgenda;
    std::vector<std::string> FInvoices;
};

TEST_F(RunOpens, EachTableFileOpensAsOftenForAHundredDocumentsAsForTen) {
    ASSERT_GE(FInvoices.size(), 110u);
    const auto dobropisy = [&](const TFakturyFilter& filter) {
        FAgenda->VystaveniDobropisu(filter, kRada, Datum());
    };
    const auto zapocty = [&](const TFakturyFilter& filter) {
        FAgenda->VzajemneZapocty(filter, "ZAP", Datum());
    };

    const TOpens fewNotes = Count(0, 10, dobropisy);
    EXPECT_EQ(Summary(), "Nalezeno: 10, Dobropisováno: 10");
    const TOpens manyNotes = Count(10, 100, dobropisy);
    EXPECT_EQ(Summary(), "Nalezeno: 100, Dobropisováno: 100");
    EXPECT_EQ(manyNotes, fewNotes);

    const TOpens fewPairs = Count(0, 10, zapocty);
    EXPECT_EQ(Summary(), "Nalezeno: 10, vystaveno dokladů: 10");
    const TOpens manyPairs = Count(10, 100, zapocty);
    EXPECT_EQ(Summary(), "Nalezeno: 100, vystaveno dokladů: 100");
    EXPECT_EQ(manyPairs, fewPairs);
    for (const auto& [file, opens] : manyPairs) RecordProperty(file, opens);
}

}  // namespace
