// The record change's paste: any text as the clipboard or a data file, read by the CSV reader
// into the run's columns, then checked as the run's parameters. The clipboard holds whatever the
// user copied last, so neither step may crash, and the check passes on only what the run can
// use. What the reader takes, the writer writes back into a text that reads the same.

#include <cstdint>
#include <sstream>
#include <string>

#include "base/AuxProj.h"
#include "base/Csv.h"
#include "fuzz/FuzzInput.h"
#include "ops/ZmenaZaznamu.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    TFuzzInput input(data, size);
    const std::uint8_t head = input.Byte();
    if (!(head & 1)) input.Byte();  // was a separator byte; the reader now decides it
    TZmenaZaznamuData params;
    params.PocetPK = static_cast<int>(static_cast<std::int8_t>(input.Byte()));
    params.Rok = head & 2;
    params.Tabulka = input.Text();
    const std::string_view text = input.Rest();

    TCsvTable table;
    try {
        table = ReadCsvTable(text);
    } catch (const EProjError&) {
        return 0;  // not CSV the program reads: refused with the line and column
    }
    FUZZ_CHECK(table.Lines.size() == table.Rows.size());
    for (const auto& row : table.Rows) FUZZ_CHECK(row.size() == table.Rows.front().size());

    // Written back with the separator the reader found, the rows read the same.
    std::ostringstream written;
    TCsvWriter writer(written, {.Separator = table.Separator});
    for (const auto& row : table.Rows) writer.WriteRow(row);
    // (A header ending in an empty name reads as the old trailing separator and loses it.)
    if (table.Rows.empty() || !table.Rows.front().back().empty())
        FUZZ_CHECK(ReadCsvTable(written.str()).Rows == table.Rows);

    params.Columns = CsvColumns(table);
    params.Lines = table.Lines;
    try {
        CheckZmenaZaznamu(params);
    } catch (const EProjError&) {
        return 0;
    }
    const size_t rows = table.Rows.size();
    FUZZ_CHECK(!params.KeyColumns.empty() && !params.ValueColumns.empty());
    FUZZ_CHECK(params.KeyColumns.size() == static_cast<size_t>(params.PocetPK));
    FUZZ_CHECK(params.Tabulka.find_first_of("/\\") == std::string::npos);
    FUZZ_CHECK(params.Tabulka.find("..") == std::string::npos);
    for (const auto& column : params.KeyColumns) FUZZ_CHECK(column.size() == rows);
    for (const auto& column : params.ValueColumns) FUZZ_CHECK(column.size() == rows);
    return 0;
}
