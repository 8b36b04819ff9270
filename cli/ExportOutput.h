#pragma once
// Where the export goes. Without --output the report (the header, one line per invoice, the
// walk's messages and the summary) goes to standard output exactly as the log pane shows it.
// With --output FILE, or --output - for standard output, the data (the header and one record
// per invoice) is written as CSV by the one writer (base/Csv.h): a text holding ';', a quote
// or a line break stays one cell. The report, which then holds only the walk's messages and the
// summary, goes to standard error, where a person sees it. A UTF-8 byte-order mark at the start
// lets spreadsheets on Windows read the Czech letters.

#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "base/Csv.h"
#include "ops/ExportFaktur.h"

// The name --output takes for standard output.
inline constexpr const char* kExportToStdout = "-";

class TExportOutput {
public:
    // Creates or truncates the file of --output (refused when it cannot be) and writes the
    // byte-order mark first when the options ask for it.
    TExportOutput(std::ostream& out, std::ostream& err, const std::optional<std::string>& file,
                  const TCsvWriteOptions& options);
    TExportOutput(const TExportOutput&) = delete;
    TExportOutput& operator=(const TExportOutput&) = delete;

    // The stream the report goes to.
    std::ostream& Report() { return FWriter ? FErr : FOut; }
    // The receiver of the data rows for the operation; empty without --output. It raises
    // EProjError as soon as the data could not be written.
    TExportRows Rows();
    // Flushes the data; raises EProjError when it could not be written completely.
    void Finish();

private:
    [[noreturn]] void WriteFailed() const;

    std::ostream& FOut;
    std::ostream& FErr;
    std::optional<std::string> FFileName;  // none for standard output
    std::unique_ptr<std::ofstream> FFile;
    std::ostream* FData = nullptr;
    std::unique_ptr<TCsvWriter> FWriter;
};
