// The reference side of the export benchmark: a tight C++ loop over SQLite that writes the same
// lines as the export of issued invoices (without its header and summary), reading the 19 columns
// in the same order and printing money with two decimals, half to even, no "-0.00".
//
// Usage: bench_export_reference VFaktury.dat >lines.txt

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kQuery =
    "SELECT \"Doklad\", \"KUhradeSDP\", \"Proplatit\", \"Zaklad_0\", \"Zaklad_1\", \"DPH_1\", "
    "\"DPH_2\", \"Zaklad_2\", \"DPH_3\", \"Zaklad_3\", \"DPH_4\", \"Zaklad_4\", \"DPH_5\", "
    "\"Zaklad_5\", \"DPH_6\", \"Zaklad_6\", \"PriUhrZbyv\", \"O_NazevOb\", \"UDoklad\" "
    "FROM \"data\" WHERE NOT \"FlagDel\" ORDER BY rowid";

// Money as the program keeps it (value x 10 000, nearest, halves to even), then to hundredths.
void AppendMoney(std::string& out, double value) {
    const auto raw = static_cast<std::int64_t>(std::nearbyint(value * 10000.0));
    std::int64_t cents = raw / 100;
    const std::int64_t rest = raw % 100;
    const std::int64_t twice = 2 * (rest < 0 ? -rest : rest);
    if (twice > 100 || (twice == 100 && cents % 2 != 0)) cents += raw < 0 ? -1 : 1;
    char buffer[32];
    const std::uint64_t magnitude =
        cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    const int length = std::snprintf(buffer, sizeof buffer, "%s%llu.%02llu", cents < 0 ? "-" : "",
                                     static_cast<unsigned long long>(magnitude / 100),
                                     static_cast<unsigned long long>(magnitude % 100));
    out.append(buffer, static_cast<size_t>(length));
}

void AppendText(std::string& out, sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    if (text)
        out.append(reinterpret_cast<const char*>(text),
                   static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_export_reference VFaktury.dat\n");
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", argv[1], db ? sqlite3_errmsg(db) : "cannot open");
        sqlite3_close(db);
        return 1;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, kQuery, -1, &statement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", argv[1], sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    std::string line;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        line.clear();
        AppendText(line, statement, 0);
        for (int column = 1; column <= 16; ++column) {
            line += ';';
            AppendMoney(line, sqlite3_column_double(statement, column));
        }
        for (int column = 17; column <= 18; ++column) {
            line += ';';
            AppendText(line, statement, column);
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    const bool ok = rc == SQLITE_DONE;
    if (!ok) std::fprintf(stderr, "%s: %s\n", argv[1], sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return ok ? 0 : 1;
}
