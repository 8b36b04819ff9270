// A real credit-note run (VystaveniDobropisu) over 10,000 invoices of 5 items each against a raw
// SQLite loop making the same reads and row writes with the engine's settings (WAL,
// synchronous=FULL) and one durable commit per document and table file, measured in the same
// run.
//
// Both sides work on their own copy of a generated year: VFaktury with the invoices, VFaktPol
// with their items, the number series in CisRady (with a barred number) and VolneCis, and an
// empty RelLinks. Per invoice both sides check for a relation row, take the next number of the
// series (the counter row written in a transaction of its own), insert the credit note (every
// field of the invoice, the listed fields changed), its 5 items and the relation row. The raw
// loop commits per document and table file: the series, the credit note, its items together,
// the relation — four flushes a credit note. The program posts each row by itself (a commit
// each, seen by other programs at once) and flushes each table file once when the document's
// unit of work ends; it may spend one flush more a document, the run journal's record of the
// unit. A third side commits each row by itself as the program does, without a flush, and
// flushes each table file at the document's end: the cost of posting row by row. The invoices are
// taken in chunks of a thousand by the first four characters of their numbers; the program runs a
// chunk with that prefix as its filter, the raw loops the same chunk, and the three take turns
// (which goes first rotates), so that all meet the same state of the shared disk. At the end both
// copies must hold the same credit notes, items and relations. Prints the credit notes, seconds,
// flushes (every fdatasync and fsync of the process) and read and write system calls of both sides,
// the time ratio program / raw (goal 1.2) and the flushes against the raw loop's plus one a credit
// note, each with OK/OVER, and the program against the loop committing per row.
//
// Usage: bench_vystaveni [work folder]   (default: /work/benchdata/vystaveni-<pid>, removed)
//                        [invoices]      (default 10000)

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/DateTime.h"
#include "base/Exception.h"
#include "bench/RawSqlite.h"
#include "bench/SystemSyncs.h"
#include "engine/TableFile.h"
#include "engine/TableFileWriter.h"
#include "money/Catalog.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/dm_MoneyS3.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kAgenda = "BENCH";
constexpr const char* kYear = "2026";
constexpr const char* kRada = "DBrrrr";
constexpr int kInvoices = 10000;
constexpr int kItems = 5;
constexpr double kBound = 1.2;
const TDateTime kDatum = EncodeDate(2026, 6, 30);

fs::path AgendaFolder(const fs::path& root) {
    return root / (std::string("Agenda.") + kAgenda);
}
fs::path YearFolder(const fs::path& root) {
    return AgendaFolder(root) / (std::string("Rok.") + kYear);
}

// Writes one table file from rows of (field, value).
void Write(const fs::path& file, const char* table,
           const std::vector<std::vector<std::pair<const char*, Variant>>>& rows) {
    CreateTableFile(file, CatalogTable(table).Def);
    TTableFileWriter writer(file);
    for (const auto& row : rows) {
        std::vector<Variant> values(writer.Fields().size());
        for (const auto& [name, value] : row)
            values[static_cast<size_t>(writer.FieldIndex(name))] = value;
        writer.AddRow(values);
    }
    writer.Commit();
}

// The generated year: invoices FV00000.. with 5 items each, the credit-note series.
void MakeTree(const fs::path& root, int invoices) {
    fs::create_directories(YearFolder(root));
    std::vector<std::vector<std::pair<const char*, Variant>>> rows, items;
    for (int i = 0; i < invoices; ++i) {
        char doklad[16];
        std::snprintf(doklad, sizeof doklad, "FV%05d", i);
        const double base = 1000 + i % 997 + 0.25;
        const TDateTime date = EncodeDate(2026, 1 + i % 12, 1 + i % 28);
        rows.push_back({{"Cislo", i + 1},
                        {"Doklad", doklad},
                        {"Rada", "FVrrrr"},
                        {"CisRada", i + 1},
                        {"Popis", "Stavební práce, etapa " + std::to_string(i % 40)},
                        {"VarSymbol", std::to_string(2026000000 + i)},
                        {"Vystaveno", Variant::FromDate(date)},
                        {"DatUcPr", Variant::FromDate(date)},
                        {"PlnenoDPH", Variant::FromDate(date)},
                        {"Splatno", Variant::FromDate(date + 14)},
                        {"DatVyst", Variant::FromDate(date)},
                        {"O_NazevOb", "Odběratel " + std::to_string(i % 300) + " s.r.o."},
                        {"O_Ulice", "Dlouhá 12"},
                        {"O_Misto", "Brno"},
                        {"O_ICO", std::to_string(10000000 + i % 300)},
                        {"PredKontac", "3FV"},
                        {"Mena", "Kč"},
                        {"Kurs", 1.0},
                        {"Zaklad_1", base},
                        {"DPH_1", std::round(base * 21) / 100},
                        {"KUhradeSDP", base + std::round(base * 21) / 100},
                        {"Proplatit", base + std::round(base * 21) / 100},
                        {"PriUhrZbyv", base + std::round(base * 21) / 100},
                        {"Vystavil", "Novák"}});
        for (int n = 1; n <= kItems; ++n)
            items.push_back({{"Cislo", i + 1},
                             {"CisloPoloz", n},
                             {"Popis", "Položka " + std::to_string(n)},
                             {"Mnozstvi", 1.0 * n},
                             {"MJ", "ks"},
                             {"Cena", base / kItems},
                             {"SlevaZakl", 0.5 * n},
                             {"SazbaDPH", 21.0},
                             {"PredKontac", "3FV"}});
    }
    Write(YearFolder(root) / "VFaktury.dat", "VFaktury", rows);
    Write(YearFolder(root) / "VFaktPol.dat", "VFaktPol", items);
    Write(YearFolder(root) / "CisRady.dat", "CisRady",
          {{{"Rada", kRada},
            {"Nazev", "Dobropisy"},
            {"Cislo", 1},
            {"Nuly", true},
            {"PocetMist", 5},
            {"VF", true}}});
    Write(YearFolder(root) / "VolneCis.dat", "VolneCis",
          {{{"Rada", kRada}, {"Nenab", true}, {"Cislo", 3}}});
    Write(YearFolder(root) / "Rok.dat", "Rok",
          {{{"Section1", "Global"}, {"Variable", "Účetní rok"}, {"Value", kYear}}});
    Write(AgendaFolder(root) / "RelLinks.dat", "RelLinks", {});
}

std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

std::string TimeNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(
        text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
        static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
            1000));
    return text;
}

// A row copied into a new row of the same table: every column but the row number bound from the
// source row, the columns a caller names bound anew.
class TRowCopy {
public:
    TRowCopy(TRawDb& db) : db_(db) {
        read_ = db.Prepare("SELECT * FROM data WHERE _RowNumber_ = ?1");
        const int count = sqlite3_column_count(read_);
        std::string names, values;
        for (int i = 1; i < count; ++i) {
            const std::string name = sqlite3_column_name(read_, i);
            columns_[name] = i;
            names += std::string(i > 1 ? ", " : "") + "\"" + name + "\"";
            values += std::string(i > 1 ? ", " : "") + "?" + std::to_string(i);
        }
        insert_ = db.Prepare(("INSERT INTO data (" + names + ") VALUES (" + values + ")").c_str());
        count_ = count;
    }

    int Column(const std::string& name) const { return columns_.at(name); }
    // Reads the source row; the caller then reads it and binds the changes.
    void Read(sqlite3_int64 row) {
        sqlite3_bind_int64(read_, 1, row);
        if (!db_.Step(read_)) throw Exception("row gone");
        for (int i = 1; i < count_; ++i)
            sqlite3_bind_value(insert_, i, sqlite3_column_value(read_, i));
    }
    sqlite3_stmt* Source() const { return read_; }
    sqlite3_stmt* Insert() const { return insert_; }
    // Inserts the row, in the caller's transaction.
    void Store() {
        db_.Step(insert_);
        sqlite3_reset(insert_);
        sqlite3_reset(read_);
    }

private:
    TRawDb& db_;
    sqlite3_stmt* read_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    int count_ = 0;
    std::map<std::string, int> columns_;
};

void BindText(sqlite3_stmt* statement, int column, const std::string& text) {
    sqlite3_bind_text(statement, column, text.c_str(), -1, SQLITE_TRANSIENT);
}

// The raw side.
class TRawVystaveni {
public:
    // `perRow`: each row in a transaction of its own without a flush, and each table file
    // flushed once at the document's end, as the program posts and flushes; else a
    // transaction per document and table file.
    TRawVystaveni(const fs::path& root, bool perRow)
        : faktury_(YearFolder(root) / "VFaktury.dat"),
          polozky_(YearFolder(root) / "VFaktPol.dat"),
          rady_(YearFolder(root) / "CisRady.dat"),
          volne_(YearFolder(root) / "VolneCis.dat"),
          vazby_(AgendaFolder(root) / "RelLinks.dat"),
          noteCopy_(faktury_),
          itemCopy_(polozky_),
          perRow_(perRow) {
        if (perRow_)
            for (TRawDb* db : {&faktury_, &polozky_, &rady_, &volne_, &vazby_})
                db->Exec("PRAGMA synchronous=NORMAL");
        invoices_ = faktury_.Prepare(
            "SELECT _RowNumber_, Cislo, Doklad, Popis, KUhradeSDP, Dobropis, Storno FROM data "
            "WHERE Doklad >= ?1 AND Doklad < ?2 AND NOT FlagDel ORDER BY Doklad, _RowNumber_");
        related_ = vazby_.Prepare(
            "SELECT 1 FROM data WHERE SrcYear = ?1 AND SrcType = 'FV' AND SrcID = ?2 AND "
            "RelType = 'DB' AND SubRelType = '' LIMIT 1");
        nextCislo_ = faktury_.Prepare("SELECT max(Cislo) + 1 FROM data");
        series_ = rady_.Prepare("SELECT Cislo, PocetMist FROM data WHERE Rada = ?1");
        counter_ = rady_.Prepare("UPDATE data SET Cislo = ?2 WHERE Rada = ?1");
        freed_ = volne_.Prepare(
            "SELECT _RowNumber_, Cislo FROM data WHERE Rada = ?1 AND Nenab = 0 ORDER BY Cislo "
            "LIMIT 1");
        barred_ = volne_.Prepare(
            "SELECT 1 FROM data WHERE Rada = ?1 AND Nenab = 1 AND Cislo = ?2 LIMIT 1");
        items_ = polozky_.Prepare(
            "SELECT _RowNumber_ FROM data WHERE Cislo = ?1 ORDER BY Cislo, CisloPoloz, "
            "_RowNumber_");
        nextId_ = vazby_.Prepare("SELECT max(ID) + 1 FROM data");
        link_ = vazby_.Prepare(
            "INSERT INTO data (ID, RelType, SubRelType, SrcYear, SrcType, SrcID, DstYear, "
            "DstType, DstID) VALUES (?1, 'DB', '', ?2, 'FV', ?3, ?2, 'FV', ?4)");
    }

    long Run(const std::string& prefix) {
        std::string end = prefix;
        ++end.back();
        struct TInvoice {
            sqlite3_int64 Row;
            int Cislo;
            std::string Doklad, Popis;
            double Total;
        };
        std::vector<TInvoice> invoices;
        BindText(invoices_, 1, prefix);
        BindText(invoices_, 2, end);
        while (faktury_.Step(invoices_)) {
            if (sqlite3_column_int(invoices_, 5) != 0 || sqlite3_column_int(invoices_, 6) != 0)
                continue;
            invoices.push_back({sqlite3_column_int64(invoices_, 0),
                                sqlite3_column_int(invoices_, 1),
                                reinterpret_cast<const char*>(sqlite3_column_text(invoices_, 2)),
                                reinterpret_cast<const char*>(sqlite3_column_text(invoices_, 3)),
                                sqlite3_column_double(invoices_, 4)});
        }
        sqlite3_reset(invoices_);

        long issued = 0;
        for (const TInvoice& invoice : invoices) {
            BindText(related_, 1, kYear);
            sqlite3_bind_int(related_, 2, invoice.Cislo);
            const bool related = vazby_.Step(related_);
            sqlite3_reset(related_);
            if (related) continue;
            const int cislo = Issue(invoice.Row, invoice.Doklad, invoice.Popis, invoice.Total);
            CopyItems(invoice.Cislo, cislo);
            vazby_.Exec("BEGIN IMMEDIATE");
            const int id = vazby_.Step(nextId_) && sqlite3_column_type(nextId_, 0) != SQLITE_NULL
                               ? sqlite3_column_int(nextId_, 0)
                               : 1;
            sqlite3_reset(nextId_);
            sqlite3_bind_int(link_, 1, id);
            BindText(link_, 2, kYear);
            sqlite3_bind_int(link_, 3, invoice.Cislo);
            sqlite3_bind_int(link_, 4, cislo);
            vazby_.Step(link_);
            sqlite3_reset(link_);
            vazby_.Exec("COMMIT");
            if (perRow_)
                for (TRawDb* db : {&rady_, &faktury_, &polozky_, &vazby_}) db->Flush();
            ++issued;
        }
        return issued;
    }

private:
    // The next number of the series, its counter written at once.
    std::string Allocate(int& number) {
        rady_.Exec("BEGIN IMMEDIATE");
        BindText(series_, 1, kRada);
        if (!rady_.Step(series_)) throw Exception("no series");
        number = sqlite3_column_int(series_, 0);
        const int digits = sqlite3_column_int(series_, 1);
        sqlite3_reset(series_);
        BindText(freed_, 1, kRada);
        const bool freed = volne_.Step(freed_);
        sqlite3_reset(freed_);
        if (freed) throw Exception("the bench has no freed numbers");
        for (;;) {
            BindText(barred_, 1, kRada);
            sqlite3_bind_int(barred_, 2, number);
            const bool barred = volne_.Step(barred_);
            sqlite3_reset(barred_);
            if (!barred) break;
            ++number;
        }
        BindText(counter_, 1, kRada);
        sqlite3_bind_int(counter_, 2, number + 1);
        rady_.Step(counter_);
        sqlite3_reset(counter_);
        rady_.Exec("COMMIT");
        char text[32];
        std::snprintf(text, sizeof text, "DB%s%0*d", kYear, digits, number);
        return text;
    }

    int Issue(sqlite3_int64 row, const std::string& doklad, const std::string& popis,
              double total) {
        TRowCopy& copy = noteCopy_;
        copy.Read(row);
        sqlite3_stmt* source = copy.Source();
        sqlite3_stmt* insert = copy.Insert();
        auto negate = [&](const char* name) {
            const int column = copy.Column(name);
            sqlite3_bind_double(insert, column, -sqlite3_column_double(source, column));
        };
        const int cislo = faktury_.Step(nextCislo_) ? sqlite3_column_int(nextCislo_, 0) : 1;
        sqlite3_reset(nextCislo_);
        sqlite3_bind_int(insert, copy.Column("Cislo"), cislo);
        BindText(insert, copy.Column("Popis"), "*** Dobropis faktury " + doklad + " *** " + popis);
        sqlite3_bind_int(insert, copy.Column("Dobropis"), 1);
        BindText(insert, copy.Column("ParSymbol"), doklad);
        const std::string datum = DateTimeToIso(kDatum);
        for (const char* date : {"Vystaveno", "DatUcPr", "PlnenoDPH", "Splatno", "Doruceno"})
            BindText(insert, copy.Column(date), datum);
        BindText(insert, copy.Column("UDoklad"), "");
        BindText(insert, copy.Column("Uhrazeno"), "");
        BindText(insert, copy.Column("DatVyst"), Today());
        BindText(insert, copy.Column("CasVyst"), TimeNow());
        negate("KUhradeSDP");
        sqlite3_bind_double(insert, copy.Column("Proplatit"), total);
        sqlite3_bind_double(insert, copy.Column("PriUhrZbyv"), total);
        for (int n = 0; n <= 6; ++n) {
            negate(("Zaklad_" + std::to_string(n)).c_str());
            if (n > 0) negate(("DPH_" + std::to_string(n)).c_str());
        }
        sqlite3_bind_double(insert, copy.Column("SumZaloha"), 0);
        sqlite3_bind_double(insert, copy.Column("SumZalohaC"), 0);
        int number = 0;
        const std::string text = Allocate(number);
        BindText(insert, copy.Column("Doklad"), text);
        BindText(insert, copy.Column("VarSymbol"), text);
        sqlite3_bind_int(insert, copy.Column("CisRada"), number);
        BindText(insert, copy.Column("Rada"), kRada);
        faktury_.Exec("BEGIN IMMEDIATE");
        copy.Store();
        faktury_.Exec("COMMIT");
        return cislo;
    }

    void CopyItems(int source, int target) {
        std::vector<sqlite3_int64> rows;
        sqlite3_bind_int(items_, 1, source);
        while (polozky_.Step(items_)) rows.push_back(sqlite3_column_int64(items_, 0));
        sqlite3_reset(items_);
        TRowCopy& copy = itemCopy_;
        if (!perRow_) polozky_.Exec("BEGIN IMMEDIATE");
        for (sqlite3_int64 row : rows) {
            if (perRow_) polozky_.Exec("BEGIN IMMEDIATE");
            copy.Read(row);
            sqlite3_bind_int(copy.Insert(), copy.Column("Cislo"), target);
            for (const char* name : {"Cena", "SlevaZakl"})
                sqlite3_bind_double(copy.Insert(), copy.Column(name),
                                    -sqlite3_column_double(copy.Source(), copy.Column(name)));
            copy.Store();
            if (perRow_) polozky_.Exec("COMMIT");
        }
        if (!perRow_) polozky_.Exec("COMMIT");
    }

    TRawDb faktury_, polozky_, rady_, volne_, vazby_;
    TRowCopy noteCopy_, itemCopy_;
    const bool perRow_;
    sqlite3_stmt *invoices_, *related_, *nextCislo_, *series_, *counter_, *freed_, *barred_,
        *items_, *nextId_, *link_;
};

// What a run leaves: the credit notes with their numbers and amounts, the items, the relations.
std::string Outcome(const fs::path& root) {
    TRawDb faktury(YearFolder(root) / "VFaktury.dat");
    TRawDb polozky(YearFolder(root) / "VFaktPol.dat");
    TRawDb vazby(AgendaFolder(root) / "RelLinks.dat");
    return faktury.Text(
               "SELECT count(*) || ' credit notes ' || min(Doklad) || '..' || max(Doklad) || "
               "', KUhradeSDP ' || sum(round(KUhradeSDP * 10000)) || ', Proplatit ' || "
               "sum(round(Proplatit * 10000)) || ', Zaklad_1 ' || sum(round(Zaklad_1 * 10000)) "
               "|| ', ParSymbol ' || count(DISTINCT ParSymbol) FROM data WHERE Dobropis") +
           "; " +
           polozky.Text(
               "SELECT count(*) || ' items, Cena ' || sum(round(Cena * 10000)) || ', SlevaZakl ' "
               "|| sum(round(SlevaZakl * 10000)) FROM data WHERE Cena < 0") +
           "; " +
           vazby.Text(
               "SELECT count(*) || ' relations, ' || count(DISTINCT SrcID) || ' invoices, ' || "
               "count(DISTINCT DstID) || ' credit notes' FROM data WHERE RelType = 'DB'");
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const fs::path work =
            argc > 1 && *argv[1] != '\0'
                ? fs::path(argv[1])
                : fs::path("/work/benchdata") / ("vystaveni-" + std::to_string(::getpid()));
        const int invoices = argc > 2 ? std::stoi(argv[2]) : kInvoices;
        const TRemoveOnExit removeWork(work);
        const fs::path programRoot = work / "program";
        const fs::path rawRoot = work / "raw";
        const fs::path rowRoot = work / "raw-per-row";
        std::printf("generating %d invoices with %d items each ...\n", invoices, kItems);
        MakeTree(programRoot, invoices);
        fs::copy(programRoot, rawRoot, fs::copy_options::recursive);
        fs::copy(programRoot, rowRoot, fs::copy_options::recursive);

        // The program as the window runs it: the data module's log (stored configuration, file
        // "NUL", no pane) and a real run.
        TMoneyS3DM dm;
        TMoneyS3Agenda agenda(programRoot.string(), kAgenda, kYear, &dm.Log());
        agenda.FTest = false;
        TRawVystaveni rawLoop(rawRoot, false);
        TRawVystaveni rowLoop(rowRoot, true);

        struct TSide {
            const char* Name;
            double Seconds = 0;
            long Flushes = 0, Reads = 0, Writes = 0, Issued = 0;
        };
        TSide sides[] = {{"program           "}, {"raw loop          "}, {"raw loop, per row "}};
        // Chunks of a thousand invoices: FV00..., FV01..., and so on; the three sides take turns,
        // each chunk beginning with the next.
        for (int chunk = 0; chunk * 1000 < invoices; ++chunk) {
            char prefix[16];
            std::snprintf(prefix, sizeof prefix, "FV%02d", chunk);
            TFakturyFilter filter;
            filter.FPrefixAllow = prefix;
            for (int turn = 0; turn < 3; ++turn) {
                const int which = (chunk + turn) % 3;
                TSide& side = sides[which];
                const long flushes = SystemSyncs();
                const auto calls = SystemCalls();
                const auto start = std::chrono::steady_clock::now();
                if (which == 0)
                    agenda.VystaveniDobropisu(filter, kRada, kDatum);
                else
                    side.Issued += (which == 1 ? rawLoop : rowLoop).Run(prefix);
                side.Seconds += Seconds(start);
                side.Flushes += SystemSyncs() - flushes;
                const auto after = SystemCalls();
                side.Reads += after.first - calls.first;
                side.Writes += after.second - calls.second;
            }
        }

        const std::string programOutcome = Outcome(programRoot);
        const std::string rawOutcome = Outcome(rawRoot);
        const bool same = programOutcome == rawOutcome && Outcome(rowRoot) == rawOutcome;
        std::printf("program: %s\nraw:     %s\n%s\n", programOutcome.c_str(), rawOutcome.c_str(),
                    same ? "(same values on all three sides)" : "(VALUES DIFFER)");
        const TSide& program = sides[0];
        const TSide& raw = sides[1];
        const long issued = raw.Issued;
        for (const TSide& side : sides)
            std::printf(
                "%s %8.2f s  %8.0f credit notes/s  %6ld flushes (%.2f a credit note)  %ld reads "
                "%ld writes\n",
                side.Name, side.Seconds, issued / side.Seconds, side.Flushes,
                static_cast<double>(side.Flushes) / static_cast<double>(issued), side.Reads,
                side.Writes);
        const double ratio = program.Seconds / raw.Seconds;
        const long flushBound = raw.Flushes + issued;
        std::printf(
            "%ld credit notes, %d items each; time ratio program / raw %.2f (goal %.1f) %s; "
            "flushes %ld against the raw loop's %ld plus one a credit note = %ld: %s\n",
            issued, kItems, ratio, kBound, ratio <= kBound ? "OK" : "OVER", program.Flushes,
            raw.Flushes, flushBound, program.Flushes <= flushBound ? "OK" : "OVER");
        // Each row is posted by itself, a commit each: against a raw loop committing so too.
        std::printf("each row posted by itself: program / raw loop per row %.2f\n",
                    program.Seconds / sides[2].Seconds);
        return same && issued == invoices && ratio <= kBound && program.Flushes <= flushBound ? 0
                                                                                              : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_vystaveni: %s\n", error.what());
        return 2;
    }
}
