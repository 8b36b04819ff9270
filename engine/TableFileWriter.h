#pragma once
// TTableFileWriter: fast bulk loading of an existing table file, for generators and imports.
// One transaction, one prepared INSERT, rows given as values in field order. It takes no row
// or table locks and is meant for files nobody else is writing (a freshly created table).
//
// Thread contract: one thread per object.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "contract/Variant.h"
#include "engine/TableFile.h"

class TTableFileWriter {
public:
    // Opens the table file and begins a transaction. Throws EOleException naming the path when
    // it is not a table file or cannot be opened for writing.
    explicit TTableFileWriter(const std::filesystem::path& path);
    // Rolls back the rows added since the last Commit.
    ~TTableFileWriter();
    TTableFileWriter(const TTableFileWriter&) = delete;
    TTableFileWriter& operator=(const TTableFileWriter&) = delete;

    // The table's fields in engine order.
    const std::vector<TFieldDef>& Fields() const;
    // The position of a field (exact name) in Fields(), or -1.
    int FieldIndex(const std::string& name) const;

    // Appends one row. values[i] is field i (engine order); missing trailing values and empty
    // values are blank. Values convert as SetFieldValue converts them; a value that does not
    // convert or fit throws EOleException naming the field. Returns the new row's number.
    int AddRow(const std::vector<Variant>& values);
    // Commits the rows added so far and begins a new transaction for further rows.
    void Commit();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
