#pragma once
// The program's one dialect of delimited text, written and read in one place, so that what one
// command writes (the export file, a table dump) another reads back exactly (the record change,
// from a file, standard input or the grid's paste).
//
// The dialect is RFC 4180 with ';' between the cells: a cell that holds the separator, a quote,
// CR or LF, or that begins or ends with a blank (space or tab), stands in double quotes with its
// quotes doubled; so does one holding ';' or a tab whatever the separator (the reader decides
// between them from the header) and one that begins with a byte-order mark; every other cell
// stands as it is. The reader also takes a tab as the
// separator (what a spreadsheet puts on the clipboard), decided from the header line; CR LF, LF
// and CR end a line; the text may be UTF-8, with or without a byte-order mark, or Windows-1250.
//
// Thread contract: plain functions and objects without shared state; any thread.

#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char kCsvSeparator = ';';
inline constexpr char kCsvTab = '\t';

// ---- Writing

struct TCsvWriteOptions {
    char Separator = kCsvSeparator;
    // Written after every record.
    std::string LineEnd = "\n";
    // A UTF-8 byte-order mark before the first record (spreadsheets on Windows need it to read
    // the Czech letters).
    bool Bom = false;
};

// Appends one record: the cells separated, each quoted where the dialect asks for it, then the
// line end. A record of one empty cell is written as "" so that it is no empty line.
void AppendCsvRecord(std::string& out, std::span<const std::string> cells, char separator,
                     std::string_view lineEnd);

// Writes records to a stream. The stream's state tells whether everything was written; the
// writer never throws for it, so the caller decides what a failed write means.
class TCsvWriter {
public:
    // Writes the byte-order mark at once when the options ask for it.
    explicit TCsvWriter(std::ostream& out, TCsvWriteOptions options = {});
    TCsvWriter(const TCsvWriter&) = delete;
    TCsvWriter& operator=(const TCsvWriter&) = delete;

    void WriteRow(std::span<const std::string> cells);
    void WriteRow(std::initializer_list<std::string> cells) {
        WriteRow(std::span<const std::string>(cells.begin(), cells.size()));
    }
    bool Good() const { return static_cast<bool>(FOut); }

private:
    std::ostream& FOut;
    TCsvWriteOptions FOptions;
    std::string FRecord;  // reused: keeps its capacity from one record to the next
};

// ---- Reading
//
// Every refusal is an EProjError with a Czech message naming the line (counted in the text from
// 1; a record is named by the line it begins on), the column (from 1), the header's field name
// where there is one, and the cell as read (shortened, see CsvShownCell).

struct TCsvTable {
    // The separator the header line decided on: ';' or a tab.
    char Separator = kCsvSeparator;
    // Rows[0] is the header; every row has as many cells as the header. Empty when the text
    // holds no record.
    std::vector<std::vector<std::string>> Rows;
    // The line on which each row begins.
    std::vector<size_t> Lines;
};

// The bytes as UTF-8 text: a UTF-8 byte-order mark dropped; bytes that are not valid UTF-8 read
// as Windows-1250.
std::string CsvTextAsUtf8(std::string_view bytes);

// The separator of a text whose first record is a header: ';' when the header read with ';'
// has more than one cell, else a tab when it has with a tab, else ';'.
char CsvSeparatorOf(std::string_view text);

// The whole text (any encoding CsvTextAsUtf8 takes) as a table. Lines without a character are
// skipped. A record with one cell more than the header, that cell empty and unquoted (each cell
// followed by the separator, as older copies of the grid wrote it), drops that cell; so does a
// header. Refuses a NUL, a quote left open, a character after a closing quote other than a
// separator or line end, a quote inside a cell that does not begin with one, and a record
// whose cell count differs from the header's.
TCsvTable ReadCsvTable(std::string_view bytes);

// The cells of a text that holds exactly one record (an option value such as a key range).
std::vector<std::string> ReadCsvRecord(std::string_view text, char separator = kCsvSeparator);

// A cell as an error message shows it: at most 40 characters (then "…"), a NUL, CR and LF
// written as \0, \r and \n, so that a message stays one line.
std::string CsvShownCell(std::string_view cell);
