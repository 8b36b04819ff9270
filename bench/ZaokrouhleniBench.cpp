// The rounding against payments (zaokrouhleni-faktur) over a 100,000-invoice demo year, first as
// a test run and then as a real run, each against a raw SQLite loop doing the same seeks (the
// payment rows of each document in their order, the bank or cash movement of each payment) and,
// in the real run, the same single-row updates with the engine's journal settings (WAL,
// synchronous=FULL, one transaction per row), measured in the same run.
//
// Each side works on its own copy of the year's VFaktury, Uhrady, BankKnih and PoklKnih. The
// documents are taken in chunks by the first eight characters of their numbers; the program
// runs ZaokrouhleniFaktur with that prefix as its filter, the raw loop the same chunk, each a
// run of its own (the program opens its tables and closes them again; so does the raw loop its
// files, preparing its statements anew), and the sides take turns (which goes first rotates), so
// that all meet the same state of the shared disk. The real run has a third side: the program with
// the run journal off, which shows what the journal (the undo's record, which the raw loop has no
// counterpart for) costs. After the real run every copy must hold the same values. Prints the
// documents walked and corrected, documents per second for each side and the ratios program / raw
// against the project's goals: 1.3 for the test run (a walk with seeks), 1.1 for the real run
// (durable edits). The acceptance bounds (1.5 and 1.3) are printed beside them.
//
// Usage: bench_zaokrouhleni [--invoices N] [--root FOLDER] [--work FOLDER] [--test-only]
//                           [--raw-stays-open]
//   --invoices  invoices per year of the demo tree (100000; a smaller number for a quick run)
//   --root      the demo tree (default /work/benchdata/demo-100k, or demo-N for another N;
//               created when missing)
//   --work      where the copies go (default: beside the root, the same disk)
//   --test-only the test run alone (for a profile of the reads)
//   --raw-stays-open  the raw loop keeps its files open from chunk to chunk (sparing itself the
//               opening and the closing, with its checkpoint, that each of the program's runs
//               pays)

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "bench/DemoTree.h"
#include "bench/RawSqlite.h"
#include "log/LogTerm.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/dm_MoneyS3.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kAgenda = "NOVAK";
constexpr const char* kYear = "2026";
constexpr int kInvoices = 100000;
constexpr int kChunkPrefix = 8;
constexpr double kTestGoal = 1.3;
constexpr double kRealGoal = 1.1;
constexpr double kTestBound = 1.5;
constexpr double kRealBound = 1.3;
constexpr std::int64_t kLimitRaw = 10000;  // 1.00

fs::path YearFolder(const fs::path& root) {
    return DemoYearFolder(root, kAgenda, kYear);
}

// A copy of the year's four tables in a tree of its own.
fs::path CopyYear(const fs::path& source, const fs::path& target) {
    return CopyDemoYear(source, target, kAgenda, kYear,
                        {"VFaktury.dat", "Uhrady.dat", "BankKnih.dat", "PoklKnih.dat"});
}

// Money as the engine keeps it: a double holding value x 10 000 rounded, exactly.
std::int64_t Raw(double value) {
    return std::llround(value * 10000);
}
double Value(std::int64_t raw) {
    return static_cast<double>(raw) / 10000;
}

// Whole units, a half going to the even unit.
std::int64_t RoundedToUnits(std::int64_t raw) {
    std::int64_t units = raw / 10000;
    std::int64_t rest = raw % 10000;
    if (rest < 0) {
        rest += 10000;
        --units;
    }
    if (rest > 5000 || (rest == 5000 && units % 2 != 0)) ++units;
    return units * 10000;
}

std::string Column(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// The raw side: the live documents of a chunk in number order, the payment rows of each in
// their order, the movement of each bank or cash payment, and (in a real run) one update of the
// document and one of its single payment row, each in its own transaction.
class TRawZaokrouhleni {
public:
    explicit TRawZaokrouhleni(const fs::path& root)
        : faktury_(YearFolder(root) / "VFaktury.dat"),
          uhrady_(YearFolder(root) / "Uhrady.dat"),
          banka_(YearFolder(root) / "BankKnih.dat"),
          pokladna_(YearFolder(root) / "PoklKnih.dat") {
        documents_ = faktury_.Prepare(
            "SELECT rowid, Cislo, Dobropis, KUhradeSDP, Zaklad_0, Uhrazeno FROM data WHERE "
            "Doklad >= ?1 AND Doklad < ?2 AND NOT FlagDel ORDER BY Doklad, rowid");
        payments_ = uhrady_.Prepare(
            "SELECT rowid, Prijem, TypeUDokl, CisloUDokl FROM data WHERE TypeHDokl = 'FV' AND "
            "CisloHDokl = ?1 AND HRok = ?2 ORDER BY Poradi, rowid");
        bank_ = banka_.Prepare("SELECT DatUcPr, Vydej, Celkem FROM data WHERE Cislo = ?1");
        cash_ = pokladna_.Prepare("SELECT DatUcPr, Vydej, Celkem FROM data WHERE Cislo = ?1");
        correct_ = faktury_.Prepare(
            "UPDATE data SET KUhradeSDP = ?2, Zaklad_0 = ?3, Proplatit = ?4, PriUhrZbyv = ?4, "
            "Uhrazeno = ?5, KorekceCen = 1 WHERE rowid = ?1");
        payment_ = uhrady_.Prepare(
            "UPDATE data SET Castka = ?2, CastkaVMU = ?2, Valuty = ?2 WHERE rowid = ?1");
    }

    struct TCounts {
        long Documents = 0, Corrected = 0;
    };

    TCounts Run(const std::string& prefix, bool test) {
        std::string end = prefix;
        ++end.back();
        struct TDocument {
            sqlite3_int64 Id;
            int Cislo;
            bool Dobropis;
            std::int64_t Amount, Base;
            std::string Uhrazeno;
        };
        std::vector<TDocument> documents;
        sqlite3_bind_text(documents_, 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(documents_, 2, end.c_str(), -1, SQLITE_TRANSIENT);
        while (faktury_.Step(documents_))
            documents.push_back(
                {sqlite3_column_int64(documents_, 0), sqlite3_column_int(documents_, 1),
                 sqlite3_column_int(documents_, 2) != 0, Raw(sqlite3_column_double(documents_, 3)),
                 Raw(sqlite3_column_double(documents_, 4)), Column(documents_, 5)});
        sqlite3_reset(documents_);

        TCounts counts;
        for (const TDocument& doc : documents) {
            ++counts.Documents;
            int n = 0;
            std::int64_t sum = 0;
            std::string date;
            bool notes = false;
            sqlite3_int64 firstPayment = 0;
            sqlite3_bind_int(payments_, 1, doc.Cislo);
            sqlite3_bind_text(payments_, 2, kYear, -1, SQLITE_STATIC);
            while (uhrady_.Step(payments_)) {
                if (++n == 1) firstPayment = sqlite3_column_int64(payments_, 0);
                const bool prijem = sqlite3_column_int(payments_, 1) != 0;
                const std::string type = Column(payments_, 2);
                if (prijem == doc.Dobropis || (type != "B" && type != "P")) {
                    notes = true;
                    continue;
                }
                TRawDb& book = type == "B" ? banka_ : pokladna_;
                sqlite3_stmt* movement = type == "B" ? bank_ : cash_;
                sqlite3_bind_int(movement, 1, sqlite3_column_int(payments_, 3));
                if (book.Step(movement)) {
                    const std::int64_t total = Raw(sqlite3_column_double(movement, 2));
                    sum += sqlite3_column_int(movement, 1) != 0 ? -total : total;
                    date = Column(movement, 0);
                } else {
                    notes = true;
                }
                sqlite3_reset(movement);
            }
            sqlite3_reset(payments_);
            const std::int64_t c =
                n == 0 ? RoundedToUnits(doc.Amount) - doc.Amount : sum - doc.Amount;
            if (c == 0 || std::llabs(c) >= kLimitRaw || notes || n > 1) continue;
            ++counts.Corrected;
            if (test) continue;
            const std::int64_t amount = doc.Amount + c;
            faktury_.Exec("BEGIN IMMEDIATE");
            sqlite3_bind_int64(correct_, 1, doc.Id);
            sqlite3_bind_double(correct_, 2, Value(amount));
            sqlite3_bind_double(correct_, 3, Value(doc.Base + c));
            sqlite3_bind_double(correct_, 4, n == 0 ? Value(std::llabs(amount)) : 0.0);
            const std::string paid = n == 1 && doc.Uhrazeno.empty() ? date : doc.Uhrazeno;
            sqlite3_bind_text(correct_, 5, paid.c_str(), -1, SQLITE_TRANSIENT);
            faktury_.Step(correct_);
            sqlite3_reset(correct_);
            faktury_.Exec("COMMIT");
            if (n == 1) {
                uhrady_.Exec("BEGIN IMMEDIATE");
                sqlite3_bind_int64(payment_, 1, firstPayment);
                sqlite3_bind_double(payment_, 2, Value(std::llabs(amount)));
                uhrady_.Step(payment_);
                sqlite3_reset(payment_);
                uhrady_.Exec("COMMIT");
            }
        }
        return counts;
    }

private:
    TRawDb faktury_, uhrady_, banka_, pokladna_;
    sqlite3_stmt* documents_ = nullptr;
    sqlite3_stmt* payments_ = nullptr;
    sqlite3_stmt* bank_ = nullptr;
    sqlite3_stmt* cash_ = nullptr;
    sqlite3_stmt* correct_ = nullptr;
    sqlite3_stmt* payment_ = nullptr;
};

// What a rounding leaves: the corrected documents and the exact sums of the changed fields.
std::string Outcome(const fs::path& root) {
    TRawDb faktury(YearFolder(root) / "VFaktury.dat");
    TRawDb uhrady(YearFolder(root) / "Uhrady.dat");
    return faktury.Text(
               "SELECT count(*) || ' corrected, KUhradeSDP ' || sum(round(KUhradeSDP * 10000)) || "
               "', Zaklad_0 ' || sum(round(Zaklad_0 * 10000)) || ', Proplatit ' || "
               "sum(round(Proplatit * 10000)) || ', PriUhrZbyv ' || sum(round(PriUhrZbyv * "
               "10000)) || ', paid ' || sum(Uhrazeno <> '') FROM data WHERE KorekceCen AND NOT "
               "FlagDel") +
           "; payments " +
           uhrady.Text(
               "SELECT sum(round(Castka * 10000)) || '/' || sum(round(CastkaVMU * 10000)) "
               "|| '/' || sum(round(Valuty * 10000)) FROM data");
}

// One side of a phase: the program on its copy (with or without the run journal) or the raw
// loop on its own.
struct TSide {
    const char* Name;
    TMoneyS3Agenda* Agenda;  // null: the raw loop
    double Seconds = 0;
};

struct TPhase {
    std::vector<TSide> Sides;
    long Documents = 0, Corrected = 0;
};

// The raw loop's files: opened for every chunk, or (`open` set) kept open from chunk to chunk.
struct TRawSide {
    fs::path Root;
    std::unique_ptr<TRawZaokrouhleni> Open;

    TRawZaokrouhleni::TCounts Run(const std::string& prefix, bool test) {
        if (Open) return Open->Run(prefix, test);
        TRawZaokrouhleni raw(Root);  // a run of its own, as the program's
        return raw.Run(prefix, test);
    }
};

// One pass over every chunk, the sides taking turns (the order rotating from chunk to chunk).
void RunPhase(TPhase& phase, TRawSide& raw, const std::vector<std::string>& prefixes, bool test) {
    const Money limit = Money::FromRaw(kLimitRaw);
    const size_t sides = phase.Sides.size();
    for (size_t i = 0; i < prefixes.size(); ++i) {
        TFakturyFilter filter;
        filter.FPrefixAllow = prefixes[i];
        for (size_t turn = 0; turn < sides; ++turn) {
            TSide& side = phase.Sides[(i + turn) % sides];
            const auto start = std::chrono::steady_clock::now();
            if (side.Agenda) {
                side.Agenda->FTest = test;
                side.Agenda->ZaokrouhleniFaktur(filter, limit);
                side.Seconds += Seconds(start);
            } else {
                const TRawZaokrouhleni::TCounts counts = raw.Run(prefixes[i], test);
                side.Seconds += Seconds(start);
                phase.Documents += counts.Documents;
                phase.Corrected += counts.Corrected;
            }
        }
    }
}

// Prints the phase; true when the first side (the program as users run it) meets the goal.
bool Report(const char* name, const TPhase& phase, double goal, double bound) {
    std::printf("%s: %ld documents, %ld to correct\n", name, phase.Documents, phase.Corrected);
    double raw = 0;
    for (const TSide& side : phase.Sides) {
        std::printf("  %-26s %8.2f s  %8.0f documents/s\n", side.Name, side.Seconds,
                    phase.Documents / side.Seconds);
        if (!side.Agenda) raw = side.Seconds;
    }
    bool ok = true;
    for (const TSide& side : phase.Sides) {
        if (!side.Agenda) continue;
        const double ratio = side.Seconds / raw;
        std::printf("  ratio %s / raw: %.2f (goal %.1f) %s; acceptance bound %.1f %s\n", side.Name,
                    ratio, goal, ratio <= goal ? "OK" : "OVER", bound,
                    ratio <= bound ? "met" : "MISSED");
        if (&side == &phase.Sides.front()) ok = ratio <= goal;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        int invoices = kInvoices;
        fs::path source, work;
        bool testOnly = false;
        bool rawStaysOpen = false;
        for (int i = 1; i < argc; i += 2) {
            if (std::strcmp(argv[i], "--raw-stays-open") == 0) {
                rawStaysOpen = true;
                --i;
                continue;
            }
            if (std::strcmp(argv[i], "--test-only") == 0) {
                testOnly = true;
                --i;
                continue;
            }
            if (i + 1 == argc) throw Exception(std::string("option without value ") + argv[i]);
            if (std::strcmp(argv[i], "--invoices") == 0)
                invoices = std::atoi(argv[i + 1]);
            else if (std::strcmp(argv[i], "--root") == 0)
                source = argv[i + 1];
            else if (std::strcmp(argv[i], "--work") == 0)
                work = argv[i + 1];
            else
                throw Exception(std::string("unknown option ") + argv[i]);
        }
        if (invoices <= 0) throw Exception("--invoices needs a positive number");
        if (source.empty())
            source = invoices == kInvoices
                         ? fs::path("/work/benchdata/demo-100k")
                         : fs::path("/work/benchdata/demo-" + std::to_string(invoices));
        EnsureDemoTree(source, invoices);
        if (work.empty())
            work = source.parent_path() /
                   (source.filename().string() + ".zaokrouhleni-" + std::to_string(::getpid()));
        const TRemoveOnExit removeWork(work);
        const fs::path programRoot = CopyYear(source, work / "program");
        const fs::path rawRoot = CopyYear(source, work / "raw");
        const fs::path bareRoot = CopyYear(source, work / "no-journal");
        const std::vector<std::string> prefixes =
            ChunkPrefixes(YearFolder(programRoot) / "VFaktury.dat", kChunkPrefix);

        // The program as the window runs it: the data module's log (stored configuration, file
        // "NUL", no pane).
        TMoneyS3DM dm;
        TMoneyS3Agenda agenda(programRoot.string(), kAgenda, kYear, &dm.Log());
        // The same program with the run journal off: what the journal costs the real run.
        TMoneyS3Agenda bare(bareRoot.string(), kAgenda, kYear, &dm.Log());
        bare.FRunJournal = TMoneyS3Agenda::rjOff;
        TRawSide raw{rawRoot, rawStaysOpen ? std::make_unique<TRawZaokrouhleni>(rawRoot) : nullptr};

        std::printf("%zu chunks of %s/%s\n", prefixes.size(), source.c_str(),
                    YearFolder(source).filename().c_str());
        const std::string before = Outcome(programRoot);
        TPhase test{{{"program", &agenda}, {"raw loop", nullptr}}};
        RunPhase(test, raw, prefixes, true);
        const bool untouched = Outcome(programRoot) == before && Outcome(rawRoot) == before;
        const bool testOk = Report("test run", test, kTestGoal, kTestBound);
        std::printf("  tables after the test run %s\n", untouched ? "unchanged" : "CHANGED");
        if (testOnly) return untouched && testOk ? 0 : 1;

        TPhase real{
            {{"program", &agenda}, {"program without journal", &bare}, {"raw loop", nullptr}}};
        RunPhase(real, raw, prefixes, false);
        const bool realOk = Report("real run", real, kRealGoal, kRealBound);
        const std::string programOutcome = Outcome(programRoot);
        const std::string bareOutcome = Outcome(bareRoot);
        const std::string rawOutcome = Outcome(rawRoot);
        const bool same = programOutcome == rawOutcome && bareOutcome == rawOutcome;
        std::printf("  program: %s\n  raw:     %s%s\n", programOutcome.c_str(), rawOutcome.c_str(),
                    same ? " (same values on all three copies)" : " (VALUES DIFFER)");
        return untouched && same && testOk && realOk ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_zaokrouhleni: %s\n", error.what());
        return 2;
    }
}
