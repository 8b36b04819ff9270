#pragma once
// The agenda context: which Money S3 data a bulk operation works on (root directory, agenda,
// year), where its report goes (the log component) and whether the run is a test run. Every
// bulk operation is a member of it; besides them it offers the shared services the operations
// rest on: a table dataset on a table of the agenda, the year folder of a date, finishing an
// edit according to the test flag, and the invoice walk over the rows a TFakturyFilter selects.
//
// The context holds no table, folder or file between calls: each operation creates, opens and
// frees its own tables. While a run lasts it keeps what the run reads once (ops/RunCache.h).
//
// Thread rule: the context, the tables an operation opens through it and their engine
// connections are used by one thread at a time: the thread that runs the operation, from its
// start to its end (the window runs it on a worker thread while its own thread waits or shows
// the progress dialog; the command line on its main thread). Only the run's progress channel
// (FProgress, TRunProgress) is shared while a run lasts: its counts are read and its cancel is
// asked for from any thread.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/DateTime.h"
#include "base/Money.h"
#include "money/RowEdit.h"
#include "ops/ExportFaktur.h"
#include "ops/FakturyFilter.h"
#include "ops/ZmenaZaznamu.h"

class TMoneyTable;
class TMoneyField;
class TFileTermLogger;
class TRunJournal;
struct TJournalRun;
class TRunProgress;
struct TOpravaDobropisuData;
struct TRunCache;
class TChangeList;
class TChangeCollector;
struct TRowOverlay;

// A test run's view of the recovery: each table file (its path as the agenda opens it) with its
// rows as the recovery of the waiting units will leave them (money/RowOverlay.h).
using TTableOverlays = std::map<std::string, std::shared_ptr<TRowOverlay>>;

// What the recovery of unfinished units did: units taken back as a whole, and units found whole
// after their run was killed before reporting them (finished forward and reported then).
struct TRecovery {
    int TakenBack = 0;
    int Finished = 0;
    std::vector<std::int64_t> TakenBackRuns;  // the run of each unit taken back
};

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
    // does on a signal or when its report cannot be written). A hook that waits calls
    // EndReadSnapshots first, so that the run holds no snapshot of a table file meanwhile.
    // None: the walk runs to its end.
    std::function<void()> FBetweenDocuments;
    // The progress and cancel channel of the current run (RunWithProgress sets it for the run's
    // duration); not owned. None: nothing is counted and nothing cancels.
    TRunProgress* FProgress = nullptr;
    // Called by the mutual offset just before each write of a pair (1 the internal document,
    // 2 the invoice's payment row, 3 the invoice, 4 the credit note's payment row, 5 the credit
    // note) and after the last (6). A fault raised here, or a process ending here, shows that a
    // pair is settled wholly or not at all. None: nothing is called.
    std::function<void(int)> FZapocetWriteHook;
    // How a real run is recorded in the agenda's run journal (so that it can be undone):
    // rjNormal hands each entry to the system before its change (it survives the program being
    // killed; the system writes it to the disk); rjFull flushes every entry; rjOff records
    // nothing. rjOff is a measurement mode only (the benches compare a run with and without the
    // journal): neither front end nor the settings file can select it, and a run with it has no
    // units of work, so nothing takes back a document an error or a kill stopped half way.
    enum TRunJournalMode { rjOff, rjNormal, rjFull };
    TRunJournalMode FRunJournal = rjNormal;
    // How long a change waits for a row another program holds (settings: [Money] LockWait, in
    // milliseconds).
    std::chrono::milliseconds FLockWait{2000};
    // After each recorded run, runs older than FJournalKeepDays days go from the journal, and the
    // oldest runs while it holds more than FJournalMaxBytes (ReadRunJournalSettings).
    int FJournalKeepDays = 90;
    std::int64_t FJournalMaxBytes = std::int64_t{256} << 20;
    // Where the run hands every field change it makes, or in a test run would make (the change
    // list, ops/ChangeList.h); not owned. None: the changes are listed nowhere.
    TChangeList* FChangeList = nullptr;

    // --- Shared services ---

    // A new, closed dataset on the table `tableName` of the agenda: in the year folder `yearKey`
    // (FRok for the working year), or in the agenda folder itself when `yearKey` is empty.
    // Checks no folder; a missing file fails when the caller opens the table.
    std::unique_ptr<TMoneyTable> OpenAgendaTable(const std::string& tableName,
                                                 const std::string& yearKey) const;

    // A configuration value of the agenda's year `yearKey` (TMoneyS3Helper::GetConfigValue with
    // the root, the agenda and that year), read once per run: while a run lasts, the value first
    // read is the answer (with the default passed now where the file has no entry).
    std::string ConfigValue(const std::string& yearKey, const std::string& section,
                            const std::string& variable, const std::string& defaultValue) const;

    // The key of the agenda's year folder whose accounting year is the calendar year of `date`.
    // Raises EProjError "Rok (yyyy) není založen" when no year folder carries that year, and
    // passes on the directory helper's folder message when the root or agenda is missing.
    std::string RequireYearKey(TDateTime date) const;

    // REQUIRES: table in edit or insert state.
    // Test run: the pending change is cancelled; real run: it is posted.
    void PostOrCancel(TMoneyTable& table) const;

    // A change of the current row of `table` (EditRow) or of a new row (InsertRow) whose Finish
    // posts or cancels it as PostOrCancel does; an error before Finish cancels it (TRowEdit).
    // A row another program holds is waited for up to FLockWait.
    TRowEdit EditRow(TMoneyTable& table) const {
        return TRowEdit(table, FTest, TRowEdit::rmEdit, FLockWait);
    }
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

    // Between two documents: FBetweenDocuments, then the channel's cancel check (ERunCancelled).
    // The walk calls it before each document; an operation that walks something else (the rows
    // of pasted data) calls it before each of its items and DocumentSelected once it takes one.
    void BetweenDocuments() const;
    void DocumentSelected() const;

    // Writes one report line: empty log name, the given channel (1 progress, 3 caught errors).
    void LogLine(std::uint8_t channel, const std::string& text) const;

    // --- Document number series ---

    // Takes the next number of the series `rada` (CisRady.Rada of the working year): the lowest
    // freed number (VolneCis, Nenab false; its row is deleted), else the series counter passed
    // over barred numbers (Nenab true); the counter moves past the number issued. `doklad`
    // receives the series code with the accounting year put in for its placeholders "rrrr",
    // "rr" and "r", followed by the number (zero-padded to PocetMist digits when Nuly is set);
    // `cislo` the number. False, with nothing touched or changed, when the series does not exist.
    // Writes at once, also in a test run: callers allocate in a real run only.
    // Two programs allocating from one series never get the same number: the series row is
    // locked, read again under the lock and written before the lock goes. A series that another
    // program holds for longer than a short wait raises EProjError.
    bool NoveCisloDokladu(const std::string& rada, std::string& doklad, std::int32_t& cislo) const;
    // What NoveCisloDokladu would issue from `rada` now, decided by its own reads and checks,
    // without a lock and without a write: a test run's allocation. Within one run each call
    // foresees the number after those it foresaw before (ops/RunCache.h), and the change list
    // gets the number marked as foreseen. False when the series does not exist; EProjError when
    // it is exhausted.
    bool ForeseeCisloDokladu(const std::string& rada, std::string& doklad,
                             std::int32_t& cislo) const;

    // The table files a run writes, checked before its first report line: a real run that may
    // not write one is refused with the engine's message; a test run says so as a line
    // ("Ostrý běh by byl odmítnut: ...") and goes on reporting.
    void CheckRunWrites(std::initializer_list<const TMoneyTable*> tables) const;

    // --- The bulk operations: each in a file of its own (ops/<Operation>.cpp), beside the
    // parameter record and check function that both front ends fill and call first ---

    // Writes the header line, one ';'-separated line of 19 values per selected invoice of the
    // working year and "Nalezeno: %d". Reads only. Given `rows`, the header and the invoices
    // go to it as cells instead of into the report (for a file: a text with a ';' stays one
    // cell), and the report holds the walk's messages and the summary.
    void ExportFaktur(const TFakturyFilter& filter, const TExportRows& rows = {}) const;

    // Marks every selected invoice of the working year deleted (FlagDel), its journal rows
    // (UcDenik.Del, exact Doklad match) first; one line "%s;%f" per invoice and
    // "Nalezeno: %d, Castka: %f" with the exact total. Each row is posted on its own (cancelled
    // in a test run); an error stops the run with the rows before it marked.
    void VymazaniFaktur(const TFakturyFilter& filter) const;

    // For each selected document of the working year: with ZmenaPredkontace, PredKontac :=
    // NovaPredkontace and "Oprava predkontace: %s"; with Zaokrouhleni, an unpaid price-corrected
    // credit note (KorekceCen, KUhradeSDP < 0, Proplatit = KUhradeSDP) gets Proplatit and
    // PriUhrZbyv := -KUhradeSDP and "Oprava abs.castky: %s". Then "Nalezeno: %d/%d" with both
    // counts. Every change is posted on its own (cancelled in a test run).
    void OpravaFaktury(const TFakturyFilter& filter, const TOpravaDobropisuData& data) const;

    // REQUIRES: filter.FPrefixAllow not empty.
    // For each selected document whose CObjednavk is empty: CObjednavk := the old VarSymbol,
    // VarSymbol := Doklad without the allowed prefix; "Faktura: %s, VarSymbol: %d" with the old
    // symbol; then "Nalezeno: %d". A symbol that is no integer stops the run (EProjError naming
    // the document and the value) before that document changes.
    void OpravaVSFaktury(const TFakturyFilter& filter) const;

    // For each selected document whose Proplatit P is not 0 and -limit < P < limit:
    // KUhradeSDP and Zaklad_0 lowered by P exactly, Proplatit := 0, KorekceCen := true;
    // "Faktura: %s, Korekce: %f" with P; then "Nalezeno: %d".
    void KorekceFaktury(const TFakturyFilter& filter, Money limit) const;

    // For each selected document of the working year: its payment rows of the year (Uhrady
    // "FV", Cislo, FRok) summed over their bank and cash movements, problems noted; the
    // correction c is the whole-unit rounding of KUhradeSDP (no payment) or the sum minus
    // KUhradeSDP. c != 0 and |c| < limit: "Faktura: %s, Korekce: %f, Uhrad: %d" (and the notes,
    // which keep it unchanged), else KUhradeSDP and Zaklad_0 += c, Proplatit and PriUhrZbyv
    // settled, KorekceCen set, and a single payment row set to the new amount. |c| > limit:
    // "Faktura: %s, Castka: %f, Hradící doklady: %f" (and the notes). Then "Nalezeno: %d".
    void ZaokrouhleniFaktur(const TFakturyFilter& filter, Money limit) const;

    // For each selected invoice of the working year (credit notes and cancelled invoices passed
    // over silently) that has no relation row ("Dobropis už existuje, %s" when it has): a credit
    // note in the year of `datum` (RequireYearKey, before anything is read) with every amount
    // negated, numbered from the series `rada` of the working year, its items and the relation
    // row; "Faktura: %s->%s" per credit note, "Faktura: %s" in a test run (nothing written, no
    // number taken); then "Nalezeno: %d, Dobropisováno: %d". A credit note with its number, items
    // and relation is one unit of work: one that an error or a kill stopped half way is taken
    // back whole (RecoverUnits) and issued afresh by the next run.
    void VystaveniDobropisu(const TFakturyFilter& filter, const std::string& rada,
                            TDateTime datum) const;
    // Settles each selected invoice of the working year against its credit note (RelLinks "DB")
    // by one internal document of the type `typ` (UcDokTyp, type 7) dated `datum`, two payment
    // rows and both documents marked paid; the tables of the year of `datum`. One line per
    // invoice passed over (foreign currency, no or odd credit note, anything paid already), per
    // pair ("Faktura/dobropis: %s/%s->%s"; a test run: "Faktura: %s/%s" and nothing written),
    // then "Nalezeno: %d, vystaveno dokladů: %d". A pair is settled wholly or not at all: its
    // writes are one unit of work, which the recovery takes back whole when an error or a kill
    // stopped it half way (RecoverUnits).
    void VzajemneZapocty(const TFakturyFilter& filter, const std::string& typ,
                         TDateTime datum) const;

    // Changes rows of the table `tabulka` (no extension: ".DAT" is added) of the working year
    // (`rok`) or of the agenda folder: the index is set to the key columns' field names, each
    // data row with a first key that is not blank is sought by its untrimmed key entries
    // ("Nalezeno: %s" / "Nenalezeno: %s" with the entries, each followed by ';'), and a found
    // row gets every value column's text, an empty one clearing a field that is not text. Ends
    // with "Nalezeno: %d, Nenalezeno: %d". Every field is resolved, a field named twice
    // refused, and every key and value cell converted to its field's type (FieldCsvValue)
    // before the first row is sought: a cell the field cannot hold as given stops the run with
    // nothing changed and a message naming the line, the column, the field and the cell. Entry
    // 0 of every column is its field name; `lines` gives the line of the input on which each
    // row began (empty: row r is line r + 1, as in the grid).
    void ZmenaZaznamu(const std::string& tabulka, bool rok, const TStringsArray& keyColumns,
                      const TStringsArray& valueColumns,
                      const std::vector<size_t>& lines = {}) const;

    // --- The run journal and the undo (ops/UndoRun.cpp) ---

    // The folder of the agenda (ending in '/'), where its run journal lies.
    std::string AgendaFolder() const;
    // The runs of the agenda's journal, newest first; none without a journal.
    std::vector<TJournalRun> UndoRuns() const;
    // Reverts the run `run` (0: the newest run not undone yet), newest change first, each row
    // written on its own; an undo that was stopped goes on where it stopped. A row that changed
    // again since the run is refused (EProjError naming the table, the row, its key and the
    // field) before anything is written; with `force` the other rows are reverted, the refused
    // ones reported and EProjError raised at the end. Each number the run issued becomes a freed
    // number of its series, unless its document stays. Lines go to the log.
    void UndoRun(std::int64_t run, bool force) const;
    // The change list (ops/ChangeCollector.h) of the recorded run `run` (0: the newest), made
    // from the journal: the same list as the run's own, one line per field of each change whose
    // write is known to be committed. Returns the run's number; EProjError without a journal or
    // without that run.
    std::int64_t RunChanges(std::int64_t run, TChangeList& list) const;
    // Takes back, each as a whole, the units of work (one document's writes) that runs of this
    // program left unfinished (killed, stopped by an error) and that no program records now;
    // a unit whose rows another program changed since is reported with its rows and left
    // alone. A unit whose run was stopped after all the writes it names (TUnitScope's `rows`)
    // and before its report line is finished forward instead: named on a line of its own and
    // marked done. Lines go to the log; returns how many units went either way.
    TRecovery RecoverUnits() const;
    // The recovery alone (`davkovna-cli recover`, the window's question at start): RecoverUnits
    // and a summary line of what it did.
    void Recover() const;
    // A test run, before it reads a table: names in one line the units that wait for the next
    // writing program, and makes the tables it opens from then on read their rows as that
    // program's recovery will leave them (FRecoveryView); nothing is written, the journal and
    // the stopped runs' pending files are read as they stand.
    void PreviewRecovery() const;
    // Removes journal entries older than `days` days, and the oldest while the journal holds
    // more than `maxBytes`. Returns the number of runs removed; nothing without a journal.
    int PruneRunJournal(int days, std::int64_t maxBytes) const;

    // The journal of the run being recorded, or none (a test run, no run, recording off).
    TRunJournal* RecordingJournal() const { return FRecording.get(); }
    // The hook every table of the run reports its changes to (ops/ChangeCollector.h): it lists
    // them in FChangeList and hands them on to the run journal. None outside a run and in a test
    // run without a list.
    TChangeCollector* Collector() const { return FCollector.get(); }

private:
    friend class TRunRecord;
    // The walk looked at one more row: counted, and a cancel may end the run here.
    void SeenRow() const;
    friend void NoteRunEnd(const TMoneyS3Agenda& agenda, const char* state,
                           const std::string& message);
    // Set by TRunRecord for the duration of a real run.
    mutable std::shared_ptr<TRunJournal> FRecording;
    // Set by TRunRecord for the duration of any run (ops/RunCache.h); none outside a run.
    mutable std::shared_ptr<TRunCache> FRunCache;
    // Set by the outermost TRunRecord of a run with a change list, for the run's duration.
    mutable std::shared_ptr<TChangeCollector> FCollector;
    // Set by PreviewRecovery for the duration of a test run that units wait for.
    mutable std::shared_ptr<const TTableOverlays> FRecoveryView;
    // The journal's number of the last run recorded that ended by an exception (0: none), so
    // that whoever catches it can say how it ended.
    mutable std::int64_t FFailedRun = 0;
    // The VFaktury fields the document walk reads, each found by name once per open table
    // (TMoneyTable::FieldsSerial) rather than once per document, as the filter first reads it;
    // and the filter's tests (bits, defined with the walk) that the table's matching moves
    // settle for certain, found as the walk begins or the table's fields change.
    struct TWalkFields {
        std::uint64_t Serial = 0;
        std::array<TMoneyField*, 6> Fields{};
        unsigned Certain = 0;
    };
    mutable TWalkFields FWalkFields;
};
