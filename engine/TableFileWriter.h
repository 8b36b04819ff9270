#pragma once
// TTableFileWriter: fast bulk loading of an existing table file, for generators and imports.
// One transaction, one prepared INSERT. It takes no row or table locks and is meant for files
// nobody else is writing (a freshly created table).
//
// A row is given either as values in field order (AddRow(values)), or value by value with the
// Set... calls followed by AddRow(): these keep each value in the form the file stores it and
// bind it from there, without a Variant or an allocation per value, which is what a generator
// of millions of rows wants. Both ways convert and store exactly as SetFieldValue does.
//
// Thread contract: one thread per object.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/DateTime.h"
#include "contract/Variant.h"
#include "engine/TableFile.h"

class TTableFileWriter {
public:
    // The page cache of a load into an empty file, in KiB: room for the index pages of a large
    // load. A program that fills several files at once gives each a share of its memory.
    static constexpr int kDefaultCacheKiB = 65536;

    // Opens the table file and begins a transaction. Throws EOleException naming the path when
    // it is not a table file or cannot be opened for writing.
    explicit TTableFileWriter(const std::filesystem::path& path, int cacheKiB = kDefaultCacheKiB);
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

    // The next row, value by value: field `field` (a position in Fields()) gets the value, as
    // Variant(value) would give it (SetDate as Variant::FromDate). A value that does not convert
    // or fit throws EOleException naming the field, and the values given for the row so far are
    // dropped. The last value given for a field counts.
    void SetInteger(int field, int64_t value);
    void SetBoolean(int field, bool value);
    void SetDouble(int field, double value);
    void SetText(int field, std::string_view value);
    void SetDate(int field, TDateTime value);
    // Appends the row given by the Set... calls since the last row; the fields not given are
    // blank. Returns the new row's number.
    int AddRow();

    // Commits the rows added so far and begins a new transaction for further rows.
    void Commit();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
