#pragma once
// The agenda context: which Money S3 data a bulk operation works on (root directory, agenda,
// year), where its report goes (the log component) and whether the run is a test run. Every
// bulk operation is a member of it; besides them it offers the shared services the operations
// rest on: a table dataset on a table of the agenda, the year folder of a date, finishing an
// edit according to the test flag, and the invoice walk over the rows a TFakturyFilter selects.
//
// The context holds no table, folder or file between calls: each operation creates, opens and
// frees its own tables. It lives on the user-interface thread; an operation runs to its end
// inside the handler that started it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/DateTime.h"
#include "money/RowEdit.h"
#include "ops/FakturyFilter.h"
#include "ops/ZmenaZaznamu.h"

class TMoneyTable;
class TFileTermLogger;

class TMoneyS3Agenda {
public:
    // The strings are taken as the settings hold them; nothing is checked here: a missing
    // folder or an empty key shows when an operation opens its first table.
    TMoneyS3Agenda(std::string rootDirectory, std::string agenda, std::string rok,
                   TFileTermLogger* log);

    // The Money S3 root directory as configured; the directory helper normalises it on use.
    std::string FRootDirectory;
    // The agenda key.
    std::string FAgenda;
    // The year key of the working year.
    std::string FRok;
    // Receives every report line of the operations; not owned. None: nothing is logged.
    TFileTermLogger* FLog = nullptr;
    // Test run: changes are cancelled instead of posted and no document is created. Set by the
    // window (or the command line) before every run.
    bool FTest = false;
    // Called by the document walk each time before it looks for the next document, that is
    // between the changes of two documents; it may raise to end the run there (the command line
    // does on a signal or when its report cannot be written). None: the walk runs to its end.
    std::function<void()> FBetweenDocuments;

    // --- Shared services ---

    // A new, closed dataset on the table `tableName` of the agenda: in the year folder `yearKey`
    // (FRok for the working year), or in the agenda folder itself when `yearKey` is empty.
    // Checks no folder; a missing file fails when the caller opens the table.
    std::unique_ptr<TMoneyTable> OpenAgendaTable(const std::string& tableName,
                                                 const std::string& yearKey) const;

    // The key of the agenda's year folder whose accounting year is the calendar year of `date`.
    // Raises EProjError "Rok (yyyy) není založen" when no year folder carries that year, and
    // passes on the directory helper's folder message when the root or agenda is missing.
    std::string RequireYearKey(TDateTime date) const;

    // REQUIRES: table in edit or insert state.
    // Test run: the pending change is cancelled; real run: it is posted.
    void PostOrCancel(TMoneyTable& table) const;

    // A change of the current row of `table` (EditRow) or of a new row (InsertRow) whose Finish
    // posts or cancels it as PostOrCancel does; an error before Finish cancels it (TRowEdit).
    TRowEdit EditRow(TMoneyTable& table) const { return TRowEdit(table, FTest); }
    TRowEdit InsertRow(TMoneyTable& table) const {
        return TRowEdit(table, FTest, TRowEdit::rmInsert);
    }

    // --- Invoice walk ---

    // Moves `table` (open on VFaktury) to the next row that `filter` selects. `position` is the
    // caller's walk state: -1 before the first call, then left as this function sets it.
    // Returns false when the walk has ended. Between two calls the caller may edit and post the
    // current row but must not move the table.
    // Selection by list writes "Nenalezena: %s" / "Odfiltrovana: %s" for entries that are
    // missing (or only deleted) / rejected by the filter; selection by condition logs nothing.
    bool NextDocument(TMoneyTable& table, const TFakturyFilter& filter, int& position) const;

    // Whether the current row of `dataset` (a VFaktury row) passes every test of `filter`.
    bool DocumentMatches(TMoneyTable& dataset, const TFakturyFilter& filter) const;

    // Writes one report line: empty log name, the given channel (1 progress, 3 caught errors).
    void LogLine(std::uint8_t channel, const std::string& text) const;

    // --- The bulk operations: each in a file of its own (ops/<Operation>.cpp), beside the
    // parameter record and check function that both front ends fill and call first ---

    // Writes the header line, one ';'-separated line of 19 values per selected invoice of the
    // working year and "Nalezeno: %d". Reads only.
    void ExportFaktur(const TFakturyFilter& filter) const;

    // Marks every selected invoice of the working year deleted (FlagDel), its journal rows
    // (UcDenik.Del, exact Doklad match) first; one line "%s;%f" per invoice and
    // "Nalezeno: %d, Castka: %f" with the exact total. Each row is posted on its own (cancelled
    // in a test run); an error stops the run with the rows before it marked.
    void VymazaniFaktur(const TFakturyFilter& filter) const;

    // Changes rows of the table `tabulka` (no extension: ".DAT" is added) of the working year
    // (`rok`) or of the agenda folder: the index is set to the key columns' field names, each
    // data row with a first key that is not blank is sought by its untrimmed key entries
    // ("Nalezeno: %s" / "Nenalezeno: %s" with the entries, each followed by ';'), and a found
    // row gets every value column's text, an empty one clearing a field that is not text. Ends
    // with "Nalezeno: %d, Nenalezeno: %d". Every field is resolved before the first row is
    // read; an error in a row cancels that row's change and ends the run with a message naming
    // the data row, the field and the value. Entry 0 of every column is its field name.
    void ZmenaZaznamu(const std::string& tabulka, bool rok, const TStringsArray& keyColumns,
                      const TStringsArray& valueColumns) const;
};
