#include "base/Csv.h"

#include "base/AuxProj.h"
#include "base/Format.h"
#include "base/Text.h"

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr size_t kShownCharacters = 40;

bool IsBlank(char c) {
    return c == ' ' || c == kCsvTab;
}

// Besides what RFC 4180 asks for, a cell holding either separator the reader may choose is
// quoted, so that a header never decides on the wrong one; and a cell beginning with a
// byte-order mark, which the reader would take for the text's own.
bool NeedsQuotes(std::string_view cell, char separator) {
    if (cell.empty()) return false;
    if (IsBlank(cell.front()) || IsBlank(cell.back()) || cell.starts_with(kBom)) return true;
    for (char c : cell)
        if (c == separator || c == kCsvSeparator || c == kCsvTab || c == '"' || c == '\r' ||
            c == '\n')
            return true;
    return false;
}

void AppendCell(std::string& out, std::string_view cell, char separator) {
    if (!NeedsQuotes(cell, separator)) {
        out += cell;
        return;
    }
    out += '"';
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

[[noreturn]] void CellError(size_t line, size_t column, const std::string& what) {
    ProjError(Format("Řádek %d, sloupec %d: %s", {line, column, what}));
}

// One record after another from a UTF-8 text. The line count follows every line end, also
// the ones inside quoted cells.
class TCsvParser {
public:
    TCsvParser(std::string_view text, char separator) : FText(text), FSeparator(separator) {}

    // From now on a refusal names the field of the header above the cell as well.
    void SetHeader(const std::vector<std::string>* header) { FHeader = header; }

    // The next record into `cells`, skipping lines without a character; false at the end.
    bool Next(std::vector<std::string>& cells) {
        while (FPos < FText.size() && IsLineEnd(FText[FPos])) SkipLineEnd();
        if (FPos >= FText.size()) return false;
        FRecordLine = FLine;
        cells.clear();
        for (;;) {
            cells.emplace_back();
            FLastQuoted = FPos < FText.size() && FText[FPos] == '"';
            if (FLastQuoted)
                ReadQuoted(cells.back(), cells.size());
            else
                ReadPlain(cells.back(), cells.size());
            if (FPos < FText.size() && FText[FPos] == FSeparator) {
                ++FPos;
                continue;
            }
            if (FPos < FText.size()) SkipLineEnd();
            return true;
        }
    }
    size_t RecordLine() const { return FRecordLine; }
    bool LastQuoted() const { return FLastQuoted; }

private:
    static bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

    [[noreturn]] void Fail(size_t line, size_t column, const std::string& what) const {
        if (FHeader && column <= FHeader->size())
            ProjError(Format("Řádek %d, sloupec %d, pole \"%s\": %s",
                             {line, column, CsvShownCell((*FHeader)[column - 1]), what}));
        CellError(line, column, what);
    }

    void SkipLineEnd() {
        if (FText[FPos] == '\r' && FPos + 1 < FText.size() && FText[FPos + 1] == '\n') ++FPos;
        ++FPos;
        ++FLine;
    }

    void RefuseNul(const std::string& cell, size_t column) const {
        Fail(FLine, column, Format("buňka \"%s\" obsahuje znak NUL", {CsvShownCell(cell + '\0')}));
    }

    // A quote inside a cell that does not begin with one is refused, as RFC 4180 has it: taken
    // as data, it would make the same line read differently with ';' and with a tab.
    void ReadPlain(std::string& cell, size_t column) {
        const char stops[] = {FSeparator, '\r', '\n', '"', '\0'};
        const size_t end = FText.find_first_of(std::string_view(stops, sizeof stops), FPos);
        const size_t stop = end == std::string_view::npos ? FText.size() : end;
        cell.assign(FText.substr(FPos, stop - FPos));
        FPos = stop;
        if (FPos >= FText.size()) return;
        if (FText[FPos] == '\0') RefuseNul(cell, column);
        if (FText[FPos] == '"')
            Fail(FLine, column,
                 Format("uvozovka uvnitř buňky \"%s\", která nezačíná uvozovkou (celou "
                        "buňku dejte do uvozovek a uvozovky v ní zdvojte)",
                        {CsvShownCell(cell + '"')}));
    }

    void ReadQuoted(std::string& cell, size_t column) {
        const size_t openedOn = FLine;
        ++FPos;  // the opening quote
        for (;;) {
            if (FPos >= FText.size())
                Fail(openedOn, column,
                     Format("uvozovky buňky \"%s\" nejsou do konce dat uzavřeny",
                            {CsvShownCell(cell)}));
            const char c = FText[FPos];
            if (c == '"') {
                if (FPos + 1 < FText.size() && FText[FPos + 1] == '"') {
                    cell += '"';
                    FPos += 2;
                    continue;
                }
                ++FPos;
                break;
            }
            if (c == '\0') RefuseNul(cell, column);
            if (IsLineEnd(c)) {
                // Kept as written (CR LF stays CR LF); counted as one line end.
                const size_t from = FPos;
                SkipLineEnd();
                cell.append(FText.substr(from, FPos - from));
                continue;
            }
            cell += c;
            ++FPos;
        }
        if (FPos < FText.size() && FText[FPos] != FSeparator && !IsLineEnd(FText[FPos]))
            Fail(FLine, column,
                 Format("za uzavírací uvozovkou buňky \"%s\" stojí \"%s\" místo oddělovače "
                        "nebo konce řádku",
                        {CsvShownCell(cell), CsvShownCell(FText.substr(FPos, 1))}));
    }

    std::string_view FText;
    char FSeparator;
    size_t FPos = 0;
    size_t FLine = 1;
    size_t FRecordLine = 1;
    bool FLastQuoted = false;
    const std::vector<std::string>* FHeader = nullptr;
};

// A record that ends with a separator (each cell followed by one) has an empty unquoted cell
// after it; it is dropped when the record has that one cell more than `expected`.
void DropTrailingEmptyCell(std::vector<std::string>& cells, const TCsvParser& parser,
                           size_t expected) {
    if (cells.size() == expected + 1 && cells.back().empty() && !parser.LastQuoted())
        cells.pop_back();
}

void RequireHeaderWidth(const std::vector<std::string>& cells,
                        const std::vector<std::string>& header, size_t line) {
    if (cells.size() > header.size())
        CellError(line, header.size() + 1,
                  Format("buňka \"%s\" leží za posledním sloupcem hlavičky (sloupců v hlavičce: "
                         "%d)",
                         {CsvShownCell(cells[header.size()]), header.size()}));
    if (cells.size() < header.size())
        CellError(line, cells.size() + 1,
                  Format("chybí buňka pole \"%s\" (sloupců na řádku: %d, v hlavičce: %d)",
                         {CsvShownCell(header[cells.size()]), cells.size(), header.size()}));
}

}  // namespace

void AppendCsvRecord(std::string& out, std::span<const std::string> cells, char separator,
                     std::string_view lineEnd) {
    if (cells.size() == 1 && cells.front().empty()) {
        out += "\"\"";
    } else {
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) out += separator;
            AppendCell(out, cells[i], separator);
        }
    }
    out += lineEnd;
}

TCsvWriter::TCsvWriter(std::ostream& out, TCsvWriteOptions options)
    : FOut(out), FOptions(std::move(options)) {
    if (FOptions.Bom) FOut << kBom;
}

void TCsvWriter::WriteRow(std::span<const std::string> cells) {
    FRecord.clear();
    AppendCsvRecord(FRecord, cells, FOptions.Separator, FOptions.LineEnd);
    FOut.write(FRecord.data(), static_cast<std::streamsize>(FRecord.size()));
}

std::string CsvTextAsUtf8(std::string_view bytes) {
    if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
    return IsValidUtf8(bytes) ? std::string(bytes) : Windows1250ToUtf8(bytes);
}

char CsvSeparatorOf(std::string_view text) {
    // The header read as the reader reads it: with ';' when that gives it more than one cell,
    // else with a tab when that does.
    for (char separator : {kCsvSeparator, kCsvTab}) {
        try {
            TCsvParser parser(text, separator);
            std::vector<std::string> cells;
            if (parser.Next(cells) && cells.size() > 1) return separator;
        } catch (const EProjError&) {
            // Not a header with this separator; the reading proper names what is wrong.
        }
    }
    return kCsvSeparator;
}

TCsvTable ReadCsvTable(std::string_view bytes) {
    const std::string text = CsvTextAsUtf8(bytes);
    TCsvTable table;
    table.Separator = CsvSeparatorOf(text);
    TCsvParser parser(text, table.Separator);
    std::vector<std::string> cells, header;
    while (parser.Next(cells)) {
        if (table.Rows.empty()) {
            if (cells.size() > 1) DropTrailingEmptyCell(cells, parser, cells.size() - 1);
        } else {
            DropTrailingEmptyCell(cells, parser, table.Rows.front().size());
            RequireHeaderWidth(cells, table.Rows.front(), parser.RecordLine());
        }
        table.Rows.push_back(std::move(cells));
        table.Lines.push_back(parser.RecordLine());
        cells = {};
        if (header.empty()) {
            header = table.Rows.front();
            parser.SetHeader(&header);
        }
    }
    return table;
}

std::vector<std::string> ReadCsvRecord(std::string_view text, char separator) {
    TCsvParser parser(text, separator);
    std::vector<std::string> cells;
    if (!parser.Next(cells)) return {std::string()};
    std::vector<std::string> more;
    if (parser.Next(more))
        CellError(parser.RecordLine(), 1,
                  Format("čeká se jediný řádek hodnot, další začíná buňkou \"%s\"",
                         {CsvShownCell(more.front())}));
    return cells;
}

std::string CsvShownCell(std::string_view cell) {
    const bool cut = Utf8Length(cell) > kShownCharacters;
    const std::string kept = cut ? Utf8Left(cell, kShownCharacters) : std::string(cell);
    std::string shown;
    for (char c : kept) {
        if (c == '\0')
            shown += "\\0";
        else if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else
            shown += c;
    }
    return cut ? shown + "…" : shown;
}
