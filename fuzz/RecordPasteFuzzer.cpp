// The record change's paste: any text as the clipboard, split into the grid's columns as the
// paste does, then checked as the run's parameters. The clipboard holds whatever the user copied
// last, so neither step may crash, and the check passes on only what the run can use.

#include <cstdint>
#include <string>

#include "base/AuxProj.h"
#include "fuzz/FuzzInput.h"
#include "ops/ZmenaZaznamu.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    TFuzzInput input(data, size);
    const std::uint8_t head = input.Byte();
    const char separator = (head & 1) ? ';' : static_cast<char>(input.Byte());
    TZmenaZaznamuData params;
    params.PocetPK = static_cast<int>(static_cast<std::int8_t>(input.Byte()));
    params.Rok = head & 2;
    params.Tabulka = input.Text();
    const std::string_view text = input.Rest();

    try {
        params.Columns = CsvColumns(text, separator);
    } catch (const EProjError&) {
        return 0;  // far more cells than the text has characters
    }
    size_t rows = 0;
    for (const auto& column : params.Columns) {
        FUZZ_CHECK(rows == 0 || column.size() == rows);  // every column as long as the text
        rows = column.size();
        for (const std::string& cell : column)
            FUZZ_CHECK(cell.find_first_of("\r\n") == std::string::npos);
    }
    try {
        CheckZmenaZaznamu(params);
    } catch (const EProjError&) {
        return 0;
    }
    FUZZ_CHECK(!params.KeyColumns.empty() && !params.ValueColumns.empty());
    FUZZ_CHECK(params.KeyColumns.size() == static_cast<size_t>(params.PocetPK));
    FUZZ_CHECK(params.Tabulka.find_first_of("/\\") == std::string::npos);
    FUZZ_CHECK(params.Tabulka.find("..") == std::string::npos);
    for (const auto& column : params.KeyColumns) FUZZ_CHECK(column.size() == rows);
    for (const auto& column : params.ValueColumns) FUZZ_CHECK(column.size() == rows);
    return 0;
}
