#pragma once
// What every command of an invoice operation shares: the filter of the window's filter frame as
// options, --test, the report on standard output, and the run itself on an agenda context of the
// data location (the global options --root/--agenda/--year, else the settings' "Money" section).
//
// A run stops between two documents, never inside one document's changes: on SIGINT or SIGTERM
// (the report ends with "Přerušeno uživatelem po %d dokladech", the status is 130; a second
// SIGINT ends the program at once) and when its report cannot be written (a full disk, a closed
// pipe: status 1 with a message on standard error). Its progress goes to standard error when
// that is a terminal, or with the global option --progress (TProgressLine). A writing
// operation's report goes out line by line, each line before the next document changes, so that
// the report of an interrupted run names exactly what it changed.

#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "base/DateTime.h"
#include "cli/Cli.h"
#include "cli/Location.h"
#include "ops/FakturyFilter.h"

class TMoneyS3Agenda;

// The options of the filter that take a value, and the flags (--test among them).
extern const std::vector<std::string> kInvoiceOptions;
extern const std::vector<std::string> kInvoiceFlags;
// Their help text.
extern const char* const kInvoiceSynopsis;

// The filter the options describe. A --list that yields no document number, that cannot be read
// to its end, that is neither a file nor a pipe, or that holds a line over 1,000 characters is
// refused: an explicit list must never widen the selection to every document.
TFakturyFilter FilterFromArgs(const TCliArgs& args);

// The invoice options and the command's own ones, for TCliArgs.
std::vector<std::string> InvoiceOptionsWith(std::initializer_list<const char*> own);

// The date given to `option` as RRRR-MM-DD; 0 (no date) when the option is missing, so that the
// operation's check refuses it with the page's message. A text that is not a day of the calendar
// is a usage error.
TDateTime DateFromArgs(const TCliArgs& args, const std::string& option);

// The document numbers of a list: one per line (LF, CR LF or CR), a UTF-8 byte-order mark
// skipped, text that is not UTF-8 read as Windows-1250, each line trimmed of characters of code
// 32 or below, blank lines dropped. `name` names the list in the refusals.
std::vector<std::string> ReadDocumentList(std::istream& in, const std::string& name);

enum class TReportMode {
    rmBlocks,  // a read-only operation: the report in large blocks
    rmLines    // a writing operation: each line written out before the next document changes
};

// Runs `operation` on an agenda context of the data location with its test flag set to `test`,
// its report on the context's output. The location is checked first against `need`. `changes`:
// the value of a writing command's --changes (cli/ChangesOutput.h), none without it.
void RunOnAgenda(TCliContext& context, bool test, TReportMode mode,
                 const std::function<void(TMoneyS3Agenda&)>& operation,
                 TLocationNeed need = TLocationNeed::lnYear,
                 const std::optional<std::string>& changes = std::nullopt);

// A writing command's options with --changes added.
std::vector<std::string> WithChanges(std::vector<std::string> options);
