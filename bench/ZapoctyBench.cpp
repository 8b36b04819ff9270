// The offset of invoices against their credit notes (VzajemneZapocty), a real run against a raw
// SQLite loop making the same row writes with one durable commit per document and table file
// (WAL, synchronous=FULL, the engine's settings), measured in the same run.
//
// Per pair the offset writes the series (the counter of the internal documents' series in
// CisRady, or a freed number's row out of VolneCis), one internal document (IntDokl), two payment
// rows (Uhrady) and two invoice rows (VFaktury: the invoice and its credit note marked paid). The
// raw loop makes the same writes in one transaction per table file: the series, IntDokl, Uhrady
// (both rows), VFaktury (both rows) — four flushes a pair. The program may spend one flush more
// a pair, the run journal's record of the unit of work. The program posts each row by itself (a
// commit each, seen by other programs at once) and flushes each file once at the pair's end; a
// third side commits each row by itself too, without a flush, and flushes each file written at
// the pair's end: the cost of posting row by row.
//
// The raw loop's rows are the program's own: a rehearsal (the program on a third copy, not
// timed) leaves them, and the raw loop inserts the same rows and writes the same values. Its
// reads are what the program's decisions need: the chunk's invoices in document order with
// the offset's conditions, per invoice its credit-note relation and the credit note, and per pair
// the series row under its write lock. At the end both timed copies must hold the same rows
// (the internal documents' entry time aside, which is the clock's).
//
// Each side works on its own copy of a 100,000-invoice demo year (the agenda's own files and
// the year's tables the offset touches). The invoices are taken in chunks by the first eight
// characters of their numbers (10,000 invoices, about 260 pairs each); the three sides take
// turns per chunk (which goes first rotates), so that all meet the same state of the shared
// disk. Prints the pairs, seconds, flushes (every fdatasync and fsync of the process; SQLite's
// own beside them) and read and write system calls of both sides, the time ratio (goal 1.2) and
// the flushes against the raw loop's plus one a pair, each with OK/OVER.
//
// Usage: bench_zapocty [source root]  (default /work/benchdata/demo-100k; created when missing)
//        [chunks]                     (default 4; 0: every chunk)
//        [work folder]                (default beside the source root; the same disk)
//        [program]                    ("program": the program's run alone, for a profiler)

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/DateTime.h"
#include "base/Exception.h"
#include "bench/DemoTree.h"
#include "bench/RawSqlite.h"
#include "bench/SyncCount.h"
#include "bench/SystemSyncs.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/VzajemneZapocty.h"
#include "ops/dm_MoneyS3.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultRoot = "/work/benchdata/demo-100k";
constexpr const char* kAgenda = "NOVAK";
constexpr const char* kYear = "2026";
constexpr const char* kType = "ZAP";
constexpr const char* kSeries = "IDrrrr";
constexpr int kInvoices = 100000;
constexpr int kChunkPrefix = 8;
constexpr int kDefaultChunks = 4;
constexpr double kBound = 1.2;
const TDateTime kDatum = EncodeDate(2026, 6, 30);

fs::path AgendaFolder(const fs::path& root) {
    return root / (std::string("Agenda.") + kAgenda);
}
fs::path YearFile(const fs::path& root, const char* table) {
    return DemoYearFolder(root, kAgenda, kYear) / (std::string(table) + ".dat");
}

// A copy of what the offset reads and writes: the agenda's own files, every year's Rok.dat (the
// year of a date is looked up there), and the working year's tables.
void CopyAgenda(const fs::path& source, const fs::path& target) {
    fs::remove_all(target);
    const fs::path from = AgendaFolder(source);
    const fs::path to = AgendaFolder(target);
    fs::create_directories(to);
    for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && entry.path().extension() == ".dat")
            fs::copy_file(entry.path(), to / name);
        if (entry.is_directory() && name.rfind("Rok.", 0) == 0 &&
            fs::exists(entry.path() / "Rok.dat")) {
            fs::create_directories(to / name);
            fs::copy_file(entry.path() / "Rok.dat", to / name / "Rok.dat");
        }
    }
    for (const char* table : {"VFaktury", "IntDokl", "Uhrady", "UcDokTyp", "CisRady", "VolneCis"})
        fs::copy_file(YearFile(source, table), YearFile(target, table),
                      fs::copy_options::overwrite_existing);
}

void RunProgram(TMoneyS3Agenda& agenda, const std::string& prefix) {
    TVzajemneZapoctyData data;
    data.Filter.FPrefixAllow = prefix;
    data.TypDokladu = kType;
    data.Datum = kDatum;
    CheckVzajemneZapocty(data);
    agenda.VzajemneZapocty(data.Filter, data.TypDokladu, data.Datum);
}

// The values of a stored row, kept beyond its statement.
class TStoredRow {
public:
    TStoredRow() = default;
    explicit TStoredRow(sqlite3_stmt* statement, int from) {
        for (int i = from; i < sqlite3_column_count(statement); ++i)
            values_.push_back(sqlite3_value_dup(sqlite3_column_value(statement, i)));
    }
    TStoredRow(TStoredRow&& other) noexcept : values_(std::move(other.values_)) {}
    TStoredRow& operator=(TStoredRow&& other) noexcept {
        std::swap(values_, other.values_);
        return *this;
    }
    ~TStoredRow() {
        for (sqlite3_value* value : values_) sqlite3_value_free(value);
    }
    TStoredRow(const TStoredRow&) = delete;
    TStoredRow& operator=(const TStoredRow&) = delete;

    void Bind(sqlite3_stmt* statement) const {
        for (size_t i = 0; i < values_.size(); ++i)
            sqlite3_bind_value(statement, static_cast<int>(i) + 1, values_[i]);
    }

private:
    std::vector<sqlite3_value*> values_;
};

// What the offset wrote for one pair, as the rehearsal left it.
struct TPairWrites {
    int DCislo = 0;
    TStoredRow Interni;    // IntDokl's columns after the row number
    TStoredRow Uhrady[2];  // Uhrady's columns after the row number, by Poradi
    std::string UDoklad, Uhrazeno;
};

// An INSERT of every column of `data` but the row number, in the table's order.
std::string InsertEveryColumn(TRawDb& db) {
    sqlite3_stmt* probe = db.Prepare("SELECT * FROM data LIMIT 0");
    std::string names, values;
    for (int i = 1; i < sqlite3_column_count(probe); ++i) {
        names += std::string(i > 1 ? ", " : "") + "\"" + sqlite3_column_name(probe, i) + "\"";
        values += std::string(i > 1 ? ", " : "") + "?" + std::to_string(i);
    }
    return "INSERT INTO data (" + names + ") VALUES (" + values + ")";
}

// The pairs' writes, by the invoice's Cislo: the rows the rehearsal added past the source's.
std::map<int, TPairWrites> Rehearsed(const fs::path& source, const fs::path& rehearsal) {
    const long lastInterni =
        TRawDb(YearFile(source, "IntDokl")).Count("SELECT max(_RowNumber_) FROM data");
    const long lastUhrada =
        TRawDb(YearFile(source, "Uhrady")).Count("SELECT max(_RowNumber_) FROM data");
    TRawDb interni(YearFile(rehearsal, "IntDokl"));
    TRawDb uhrady(YearFile(rehearsal, "Uhrady"));
    TRawDb faktury(YearFile(rehearsal, "VFaktury"));
    sqlite3_stmt* documents = interni.Prepare(
        "SELECT Cislo, Doklad, DCislo, * FROM data WHERE _RowNumber_ > ?1 ORDER BY _RowNumber_");
    sqlite3_stmt* payments = uhrady.Prepare(
        "SELECT CisloHDokl, * FROM data WHERE _RowNumber_ > ?1 AND CisloUDokl = ?2 AND "
        "TypeUDokl = 'I' ORDER BY Poradi");
    sqlite3_stmt* paid =
        faktury.Prepare("SELECT UDoklad, Uhrazeno FROM data WHERE Cislo = ?1 AND NOT FlagDel");
    std::map<int, TPairWrites> pairs;
    sqlite3_bind_int64(documents, 1, lastInterni);
    while (interni.Step(documents)) {
        TPairWrites writes;
        writes.DCislo = sqlite3_column_int(documents, 2);
        writes.Interni = TStoredRow(documents, 4);
        sqlite3_bind_int64(payments, 1, lastUhrada);
        sqlite3_bind_int(payments, 2, sqlite3_column_int(documents, 0));
        int invoice = 0, count = 0;
        while (uhrady.Step(payments)) {
            if (count == 0) invoice = sqlite3_column_int(payments, 0);
            if (count < 2) writes.Uhrady[count] = TStoredRow(payments, 2);
            ++count;
        }
        sqlite3_reset(payments);
        if (count != 2) throw Exception("a rehearsed pair without its two payments");
        sqlite3_bind_int(paid, 1, invoice);
        if (!faktury.Step(paid)) throw Exception("a rehearsed pair's invoice is gone");
        writes.UDoklad = reinterpret_cast<const char*>(sqlite3_column_text(paid, 0));
        writes.Uhrazeno = reinterpret_cast<const char*>(sqlite3_column_text(paid, 1));
        sqlite3_reset(paid);
        if (writes.UDoklad != reinterpret_cast<const char*>(sqlite3_column_text(documents, 1)))
            throw Exception("a rehearsed pair's invoice is not paid by its document");
        pairs.emplace(invoice, std::move(writes));
    }
    return pairs;
}

// Money as the tables store it, compared in ten-thousandths as the program's Money does.
long long Units(sqlite3_stmt* statement, int column) {
    return std::llround(sqlite3_column_double(statement, column) * 10000);
}

// The raw side.
class TRawZapocty {
public:
    // `perRow`: each row written in a transaction of its own without a flush, and each table
    // file written flushed once at the pair's end, as the program posts and flushes; else a
    // transaction per pair and table file.
    TRawZapocty(const fs::path& root, const std::map<int, TPairWrites>& pairs, bool perRow)
        : faktury_(YearFile(root, "VFaktury")),
          interni_(YearFile(root, "IntDokl")),
          uhrady_(YearFile(root, "Uhrady")),
          rady_(YearFile(root, "CisRady")),
          volne_(YearFile(root, "VolneCis")),
          vazby_(AgendaFolder(root) / "RelLinks.dat"),
          pairs_(pairs),
          perRow_(perRow) {
        if (perRow_)
            for (TRawDb* db : {&faktury_, &interni_, &uhrady_, &rady_, &volne_})
                db->Exec("PRAGMA synchronous=NORMAL");
        invoices_ = faktury_.Prepare(
            "SELECT Cislo, UDoklad, Proplatit, KUhradeSDP, _RowNumber_ FROM data WHERE "
            "Doklad >= ?1 AND Doklad < ?2 AND NOT FlagDel AND NOT Dobropis AND Storno = 0 AND "
            "Mena = '' ORDER BY Doklad, _RowNumber_");
        relation_ = vazby_.Prepare(
            "SELECT DstType, DstYear, DstID FROM data WHERE SrcYear = ?1 AND SrcType = 'FV' AND "
            "SrcID = ?2 AND RelType = 'DB' AND SubRelType = '' ORDER BY ID LIMIT 1");
        note_ = faktury_.Prepare(
            "SELECT Dobropis, UDoklad, Proplatit, KUhradeSDP, _RowNumber_ FROM data WHERE "
            "Cislo = ?1 ORDER BY _RowNumber_ LIMIT 1");
        counter_ = rady_.Prepare("SELECT Cislo FROM data WHERE Rada = ?1");
        advance_ = rady_.Prepare("UPDATE data SET Cislo = ?2 WHERE Rada = ?1");
        freed_ = volne_.Prepare(
            "SELECT _RowNumber_ FROM data WHERE Rada = ?1 AND Nenab = 0 AND Cislo = ?2 LIMIT 1");
        take_ = volne_.Prepare("DELETE FROM data WHERE _RowNumber_ = ?1");
        insertInterni_ = interni_.Prepare(InsertEveryColumn(interni_).c_str());
        insertUhrada_ = uhrady_.Prepare(InsertEveryColumn(uhrady_).c_str());
        pay_ = faktury_.Prepare(
            "UPDATE data SET UDoklad = ?2, Uhrazeno = ?3, Proplatit = 0, PriUhrZbyv = 0 WHERE "
            "_RowNumber_ = ?1");
    }

    // The chunk's pairs, each settled; the number settled.
    long Run(const std::string& prefix) {
        std::string end = prefix;
        ++end.back();
        struct TInvoice {
            int Cislo;
            sqlite3_int64 Row;
            bool Unpaid;
        };
        std::vector<TInvoice> invoices;
        sqlite3_bind_text(invoices_, 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(invoices_, 2, end.c_str(), -1, SQLITE_TRANSIENT);
        while (faktury_.Step(invoices_))
            invoices.push_back({sqlite3_column_int(invoices_, 0),
                                sqlite3_column_int64(invoices_, 4),
                                sqlite3_column_bytes(invoices_, 1) == 0 &&
                                    Units(invoices_, 2) == Units(invoices_, 3)});
        sqlite3_reset(invoices_);

        long settled = 0;
        for (const TInvoice& invoice : invoices) {
            sqlite3_bind_text(relation_, 1, kYear, -1, SQLITE_STATIC);
            sqlite3_bind_int(relation_, 2, invoice.Cislo);
            const bool related = vazby_.Step(relation_);
            const bool here =
                related &&
                std::string(reinterpret_cast<const char*>(sqlite3_column_text(relation_, 0))) ==
                    "FV" &&
                std::string(reinterpret_cast<const char*>(sqlite3_column_text(relation_, 1))) ==
                    kYear;
            const int noteCislo = related ? sqlite3_column_int(relation_, 2) : 0;
            sqlite3_reset(relation_);
            if (!here || !invoice.Unpaid) continue;
            sqlite3_bind_int(note_, 1, noteCislo);
            bool unpaid = false;
            sqlite3_int64 noteRow = 0;
            if (faktury_.Step(note_)) {
                unpaid = sqlite3_column_int(note_, 0) != 0 && sqlite3_column_bytes(note_, 1) == 0 &&
                         Units(note_, 3) == -Units(note_, 2);
                noteRow = sqlite3_column_int64(note_, 4);
            }
            sqlite3_reset(note_);
            if (!unpaid) continue;
            const auto pair = pairs_.find(invoice.Cislo);
            if (pair == pairs_.end()) throw Exception("the raw loop found a pair not rehearsed");
            Settle(pair->second, invoice.Row, noteRow);
            ++settled;
        }
        return settled;
    }

private:
    // Between two rows of one file: a commit of its own for each row when per row.
    void Between(TRawDb& db) {
        if (!perRow_) return;
        db.Exec("COMMIT");
        db.Exec("BEGIN IMMEDIATE");
    }

    // The pair's writes: one transaction per table file (or per row).
    void Settle(const TPairWrites& pair, sqlite3_int64 invoiceRow, sqlite3_int64 noteRow) {
        // The series: a freed number's row goes, the counter moves past a number at or above it.
        rady_.Exec("BEGIN IMMEDIATE");
        sqlite3_bind_text(counter_, 1, kSeries, -1, SQLITE_STATIC);
        if (!rady_.Step(counter_)) throw Exception("no series");
        const int counter = sqlite3_column_int(counter_, 0);
        sqlite3_reset(counter_);
        sqlite3_bind_text(freed_, 1, kSeries, -1, SQLITE_STATIC);
        sqlite3_bind_int(freed_, 2, pair.DCislo);
        const bool fromFreed = volne_.Step(freed_);
        const sqlite3_int64 freedRow = fromFreed ? sqlite3_column_int64(freed_, 0) : 0;
        sqlite3_reset(freed_);
        if (fromFreed) {
            volne_.Exec("BEGIN IMMEDIATE");
            sqlite3_bind_int64(take_, 1, freedRow);
            volne_.Step(take_);
            sqlite3_reset(take_);
            volne_.Exec("COMMIT");
        }
        const bool advance = !fromFreed || pair.DCislo >= counter;
        if (advance) {
            sqlite3_bind_text(advance_, 1, kSeries, -1, SQLITE_STATIC);
            sqlite3_bind_int(advance_, 2, pair.DCislo + 1);
            rady_.Step(advance_);
            sqlite3_reset(advance_);
        }
        rady_.Exec("COMMIT");

        interni_.Exec("BEGIN IMMEDIATE");
        pair.Interni.Bind(insertInterni_);
        interni_.Step(insertInterni_);
        sqlite3_reset(insertInterni_);
        interni_.Exec("COMMIT");

        uhrady_.Exec("BEGIN IMMEDIATE");
        for (const TStoredRow& row : pair.Uhrady) {
            if (&row != pair.Uhrady) Between(uhrady_);
            row.Bind(insertUhrada_);
            uhrady_.Step(insertUhrada_);
            sqlite3_reset(insertUhrada_);
        }
        uhrady_.Exec("COMMIT");

        faktury_.Exec("BEGIN IMMEDIATE");
        for (sqlite3_int64 row : {invoiceRow, noteRow}) {
            if (row == noteRow) Between(faktury_);
            sqlite3_bind_int64(pay_, 1, row);
            sqlite3_bind_text(pay_, 2, pair.UDoklad.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(pay_, 3, pair.Uhrazeno.c_str(), -1, SQLITE_STATIC);
            faktury_.Step(pay_);
            sqlite3_reset(pay_);
        }
        faktury_.Exec("COMMIT");
        if (perRow_) {
            if (fromFreed) volne_.Flush();
            if (advance) rady_.Flush();
            for (TRawDb* db : {&interni_, &uhrady_, &faktury_}) db->Flush();
        }
    }

    TRawDb faktury_, interni_, uhrady_, rady_, volne_, vazby_;
    const std::map<int, TPairWrites>& pairs_;
    const bool perRow_;
    sqlite3_stmt *invoices_, *relation_, *note_, *counter_, *advance_, *freed_, *take_,
        *insertInterni_, *insertUhrada_, *pay_;
};

// Every row of `file` that `where` selects, all columns but `skip`, as text.
std::string Rows(const fs::path& file, const std::string& where,
                 const std::set<std::string>& skip = {}) {
    TRawDb db(file);
    sqlite3_stmt* statement =
        db.Prepare(("SELECT * FROM data WHERE " + where + " ORDER BY _RowNumber_").c_str());
    std::string text;
    while (db.Step(statement)) {
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            if (skip.count(sqlite3_column_name(statement, i))) continue;
            const unsigned char* value = sqlite3_column_text(statement, i);
            text += value ? reinterpret_cast<const char*>(value) : "NULL";
            text += '|';
        }
        text += '\n';
    }
    sqlite3_reset(statement);
    return text;
}

// What the offset leaves: the new documents and payments, the paid invoices, the series.
std::string Outcome(const fs::path& root, long lastInterni, long lastUhrada) {
    return Rows(YearFile(root, "IntDokl"), "_RowNumber_ > " + std::to_string(lastInterni),
                {"DatPor", "TimPor"}) +
           Rows(YearFile(root, "Uhrady"), "_RowNumber_ > " + std::to_string(lastUhrada)) +
           Rows(YearFile(root, "VFaktury"), "UDoklad LIKE 'ID%'") +
           Rows(YearFile(root, "CisRady"), "1") + Rows(YearFile(root, "VolneCis"), "1");
}

struct TSide {
    double Seconds = 0, Processor = 0;
    long Flushes = 0, SqliteFlushes = 0;
    long Pairs = 0;
    long Reads = 0, Writes = 0;  // system calls
};

}  // namespace

int main(int argc, char** argv) {
    try {
        const fs::path source = argc > 1 ? fs::path(argv[1]) : fs::path(kDefaultRoot);
        const size_t chunks = argc > 2 ? std::stoul(argv[2]) : kDefaultChunks;
        EnsureDemoTree(source, kInvoices);
        const fs::path work =
            argc > 3 && *argv[3] != '\0'
                ? fs::path(argv[3])
                : source.parent_path() /
                      (source.filename().string() + ".zapocty-" + std::to_string(::getpid()));
        const TRemoveOnExit removeWork(work);
        const fs::path rehearsalRoot = work / "rehearsal";
        const fs::path programRoot = work / "program";
        const fs::path rawRoot = work / "raw";
        const fs::path rowRoot = work / "raw-per-row";
        for (const fs::path& root : {rehearsalRoot, programRoot, rawRoot, rowRoot})
            CopyAgenda(source, root);
        std::vector<std::string> prefixes =
            ChunkPrefixes(YearFile(programRoot, "VFaktury"), kChunkPrefix);
        // The invoices' chunks only: the credit notes' own numbers select no pair.
        std::erase_if(prefixes, [](const std::string& prefix) { return prefix.rfind("FV", 0); });
        if (chunks > 0 && prefixes.size() > chunks) prefixes.resize(chunks);

        // The program as the window runs it: the data module's log (stored configuration, file
        // "NUL", no pane) and a real run.
        TMoneyS3DM dm;
        {
            TMoneyS3Agenda agenda(rehearsalRoot.string(), kAgenda, kYear, &dm.Log());
            agenda.FTest = false;
            for (const std::string& prefix : prefixes) RunProgram(agenda, prefix);
        }
        if (argc > 4 && std::string(argv[4]) == "program") return 0;
        const std::map<int, TPairWrites> pairs = Rehearsed(source, rehearsalRoot);
        fs::remove_all(rehearsalRoot);

        TSide sides[3];
        {
            TSyncCount syncs;
            TMoneyS3Agenda agenda(programRoot.string(), kAgenda, kYear, &dm.Log());
            agenda.FTest = false;
            TRawZapocty rawLoop(rawRoot, pairs, false);
            TRawZapocty rowLoop(rowRoot, pairs, true);
            // The three sides take turns, each chunk beginning with the next.
            for (size_t i = 0; i < prefixes.size(); ++i) {
                for (size_t turn = 0; turn < 3; ++turn) {
                    const size_t which = (i + turn) % 3;
                    TSide& side = sides[which];
                    syncs.Reset();
                    const long flushes = SystemSyncs();
                    const auto calls = SystemCalls();
                    const std::clock_t processor = std::clock();
                    const auto start = std::chrono::steady_clock::now();
                    if (which == 0)
                        RunProgram(agenda, prefixes[i]);
                    else
                        side.Pairs += (which == 1 ? rawLoop : rowLoop).Run(prefixes[i]);
                    side.Seconds += Seconds(start);
                    side.Processor +=
                        static_cast<double>(std::clock() - processor) / CLOCKS_PER_SEC;
                    side.SqliteFlushes += syncs.Flushes();
                    side.Flushes += SystemSyncs() - flushes;
                    const auto after = SystemCalls();
                    side.Reads += after.first - calls.first;
                    side.Writes += after.second - calls.second;
                }
            }
        }
        const TSide& program = sides[0];
        const TSide& raw = sides[1];
        const TSide& row = sides[2];
        const long lastInterni =
            TRawDb(YearFile(source, "IntDokl")).Count("SELECT max(_RowNumber_) FROM data");
        const long lastUhrada =
            TRawDb(YearFile(source, "Uhrady")).Count("SELECT max(_RowNumber_) FROM data");
        const std::string rawOutcome = Outcome(rawRoot, lastInterni, lastUhrada);
        const bool same = Outcome(programRoot, lastInterni, lastUhrada) == rawOutcome &&
                          Outcome(rowRoot, lastInterni, lastUhrada) == rawOutcome;
        const double ratio = program.Seconds / raw.Seconds;
        const long flushBound = raw.Flushes + raw.Pairs;
        std::printf(
            "vzajemne-zapocty %zu chunks, %ld pairs (%zu rehearsed): program %7.2f s (processor "
            "%.2f "
            "s) %6ld flushes (%ld SQLite) %ld reads %ld writes | raw loop %7.2f s (processor %.2f "
            "s) %6ld flushes (%ld SQLite) %ld reads %ld writes\n",
            prefixes.size(), raw.Pairs, pairs.size(), program.Seconds, program.Processor,
            program.Flushes, program.SqliteFlushes, program.Reads, program.Writes, raw.Seconds,
            raw.Processor, raw.Flushes, raw.SqliteFlushes, raw.Reads, raw.Writes);
        std::printf(
            "  time ratio %.2f (goal %.1f) %s; flushes %ld against the raw loop's %ld plus one a "
            "pair = %ld: %.2f per pair against %.2f, %s%s\n",
            ratio, kBound, ratio <= kBound ? "OK" : "OVER", program.Flushes, raw.Flushes,
            flushBound, static_cast<double>(program.Flushes) / static_cast<double>(raw.Pairs),
            static_cast<double>(raw.Flushes) / static_cast<double>(raw.Pairs),
            program.Flushes <= flushBound ? "OK" : "OVER", same ? "" : " (COPIES DIFFER)");
        // Each row is posted by itself, a commit each: against a raw loop committing so too.
        std::printf(
            "  each row posted by itself: raw loop per row %.2f s (processor %.2f s) %ld flushes "
            "%ld writes; program / raw loop per row %.2f\n",
            row.Seconds, row.Processor, row.Flushes, row.Writes, program.Seconds / row.Seconds);
        return same && ratio <= kBound && program.Flushes <= flushBound ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_zapocty: %s\n", error.what());
        return 2;
    }
}
