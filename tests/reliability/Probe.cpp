// reliability-probe: looks at a data tree after a run that was killed, for the kill and
// contention tests (killtest.py).
//
//   reliability-probe check DIR   every table file under DIR: SQLite's integrity check passes,
//                                 the engine opens it, no row or table lock is held (the
//                                 engine's table lock can be taken) and a write transaction can
//                                 begin; then every row is written to standard output as one
//                                 JSON line {"t": file, "r": row number, "v": {field: value}}.
//                                 Each fault found goes to standard error as "CHYBA: ..." and
//                                 makes the status 1.

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "contract/mon2kdbe_TLB.h"

namespace fs = std::filesystem;

namespace {

int gFaults = 0;

void Fault(const std::string& file, const std::string& what) {
    std::cerr << "CHYBA: " << file << ": " << what << '\n';
    ++gFaults;
}

std::string Json(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// A value as text with its kind first ("i:", "r:", "t:"), so that 1 and '1' stay apart.
std::string Value(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return "i:" + std::to_string(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT: {
            char buffer[40];
            std::snprintf(buffer, sizeof buffer, "r:%.17g",
                          sqlite3_column_double(statement, column));
            return buffer;
        }
        case SQLITE_NULL:
            return "n:";
        default: {
            const unsigned char* text = sqlite3_column_text(statement, column);
            return "t:" + std::string(text ? reinterpret_cast<const char*>(text) : "");
        }
    }
}

bool Exec(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// The engine's view: the file opens as a table and its table lock is free.
void CheckWithEngine(const std::string& path, const std::string& name) {
    try {
        std::shared_ptr<IBFTable7> table = CoBFTable::Create();
        if (table->ActivateTable(Variant(path)) != bsOk) {
            Fault(name, "stroj tabulku neotevřel");
            return;
        }
        if (table->LockTable() != bsOk)
            Fault(name, "zámek tabulky nelze získat: drží jej někdo jiný");
        else
            table->UnlockTable();
        table->DeactivateTable();
    } catch (const std::exception& error) {
        Fault(name, std::string("stroj: ") + error.what());
    }
}

void CheckAndDump(const std::string& path, const std::string& name) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        Fault(name, std::string("nelze otevřít: ") + sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    sqlite3_stmt* statement = nullptr;
    std::string result;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            result += text ? reinterpret_cast<const char*>(text) : "";
            result += ' ';
        }
    } else {
        result = sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
    if (result != "ok ") Fault(name, "integrity_check: " + result);

    // No connection holds SQLite's write lock (a dead process holds none; a hung one would).
    std::string error;
    if (!Exec(db, "BEGIN IMMEDIATE", error))
        Fault(name, "zápis nelze začít: " + error);
    else
        Exec(db, "ROLLBACK", error);

    if (sqlite3_prepare_v2(db, "SELECT * FROM \"data\" ORDER BY \"_RowNumber_\"", -1, &statement,
                           nullptr) != SQLITE_OK) {
        Fault(name, std::string("řádky nelze číst: ") + sqlite3_errmsg(db));
    } else {
        const int columns = sqlite3_column_count(statement);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            std::string line = "{\"t\":" + Json(name) +
                               ",\"r\":" + std::to_string(sqlite3_column_int64(statement, 0)) +
                               ",\"v\":{";
            for (int c = 1; c < columns; ++c) {
                if (c > 1) line += ',';
                line += Json(sqlite3_column_name(statement, c)) + ":" + Json(Value(statement, c));
            }
            std::cout << line << "}}\n";
        }
        if (rc != SQLITE_DONE) Fault(name, std::string("čtení řádků: ") + sqlite3_errmsg(db));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "check") {
        std::cerr << "Použití: reliability-probe check SLOŽKA\n";
        return 2;
    }
    const fs::path root = argv[2];
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".dat")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string name = fs::relative(file, root).generic_string();
        CheckWithEngine(file.string(), name);
        CheckAndDump(file.string(), name);
    }
    return gFaults == 0 ? 0 : 1;
}
