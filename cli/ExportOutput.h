#pragma once
// Where the export's lines go. For a spreadsheet the file must hold the data lines only (the
// header and one line per invoice); the walk's messages ("Nenalezena: ...", "Odfiltrovana: ...")
// and the summary "Nalezeno: ..." then go to standard error, where a person sees them. A UTF-8
// byte-order mark at the start lets spreadsheets on Windows read the Czech letters.

#include <fstream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

// Whether a report line of the export is a message rather than data.
bool IsExportMessage(const std::string& line);

// A stream buffer that passes whole lines on: data lines to `data`, messages to `messages`.
class TExportSplitBuf final : public std::streambuf {
public:
    TExportSplitBuf(std::ostream& data, std::ostream& messages)
        : FData(data), FMessages(messages) {}
    ~TExportSplitBuf() override;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    // Writes the line held so far (with its line end, when it has one) to its target.
    bool Route();

    std::ostream& FData;
    std::ostream& FMessages;
    std::string FLine;
};

// The export's destination as the options give it: standard output, or the file of --output
// (created or truncated; refused when it cannot be), with the byte-order mark first for --bom.
class TExportOutput {
public:
    TExportOutput(std::ostream& out, std::ostream& err, const std::string* file, bool bom);
    TExportOutput(const TExportOutput&) = delete;
    TExportOutput& operator=(const TExportOutput&) = delete;
    // The stream the report goes to.
    std::ostream& Stream() { return FFile ? FSplit : FOut; }
    // Flushes the file; raises when it could not be written completely.
    void Finish();

private:
    std::ostream& FOut;
    std::string FFileName;
    std::unique_ptr<std::ofstream> FFile;
    std::unique_ptr<TExportSplitBuf> FSplitBuf;
    std::ostream FSplit{nullptr};
};
