#pragma once
// TChangeCollector: the run's change list (ops/ChangeList.h) fed from the hook the tables tell
// their journal through (money/RowJournal.h), so that a test run and a real run list their
// changes from one path: a real run's tables announce each change before the engine writes it
// and its outcome after; a test run's TRowEdit tells the same hook what the post would have
// written (TMoneyTable::Rehearse) and cancels. The collector hands every call on to the run
// journal when the real run records one, and a change enters the list as the journal keeps it
// (TJournalChange, its values in the journal's stored form): a real run's list is what its
// journal records, and `undo --show` makes the same list from the journal (AddJournalChange).
//
// The list's columns:
//  - Tabulka: the table file, relative to the agenda folder (a year table: "<year folder>/…").
//  - Řádek: the row number; an insert's is the number the row got, empty in a test run (the
//    engine gives it only when the row is written).
//  - Klíč: the row's key, "Pole=hodnota, Pole=hodnota": the fields of the table's first index
//    and the document number (Doklad) where the table has one, as the row was before the change.
//  - Druh: kChangeEdit, kChangeInsert, kChangeDelete, or kChangeNumber for a document number
//    the run issued from a series (Tabulka the series' freed numbers, where the undo gives it
//    back; Klíč the series; Pole "Doklad"; Nová the number). In a test run a number is foreseen
//    (the number the series gives next as the tables stand, after those the run foresaw before):
//    its line and every line whose new value holds its text end in kForeseenMark.
//  - Pole, Původní, Nová: one line per field whose value changes; an insert lists the fields it
//    gives a value (Původní empty), a delete the fields the row held (Nová empty). Values are in
//    the form `table dump` prints them, from the value as stored (a null number is 0).
// A change the engine refused is not listed, nor the changes of a document an error stopped half
// way, which the run's end takes back whole (in a test run: would take back).
//
// Thread contract: the run's thread.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "journal/RunJournal.h"
#include "money/RowJournal.h"

class TChangeList;
class TMoneyS3Agenda;

inline constexpr const char* kChangeEdit = "změna";
inline constexpr const char* kChangeInsert = "vložení";
inline constexpr const char* kChangeDelete = "výmaz";
inline constexpr const char* kChangeNumber = "číslo";
inline constexpr const char* kForeseenMark = " (předpověď)";

// The fields that name a row of `table` to the user: those of its first index, and Doklad.
std::vector<std::string> KeyFieldNames(const TMoneyTable& table);

// The list's lines of one change as the journal keeps it; a line whose new value holds one of
// `foreseen` (document numbers a test run foresaw) is marked.
void AddJournalChange(TChangeList& list, const TJournalChange& change,
                      const std::vector<std::string>& foreseen = {});

// Without a list it only gives the journal each row's key, so that `undo --show` names the rows
// of every recorded run.
class TChangeCollector final : public IRowJournal {
public:
    TChangeCollector(const TMoneyS3Agenda& agenda, TChangeList* list);

    // A document number `doklad` of the series `rada` (as stored) that the run issues, or in a
    // test run foresees; `volneCisFile` is the series' freed-number table.
    void Number(const std::string& volneCisFile, const std::string& rada, const std::string& doklad,
                bool foreseen);

    // A document's writes begin (TUnitScope): its lines follow those listed so far.
    void UnitBegins();
    // The document was left unfinished by an error: the run's end takes it back whole.
    void UnitLeftUnfinished();
    // The document left unfinished was taken back (or, in a test run, would be): its lines go,
    // since nothing of it stays in the tables.
    void DropUnfinishedUnit();

    void BeforeEdit(const TMoneyTable& table, int rowNumber, const TJournalRow& oldValues,
                    const TJournalRow& newValues) override;
    void BeforeInsert(const TMoneyTable& table, const TJournalRow& values) override;
    void AfterInsert(const TMoneyTable& table, int rowNumber) override;
    void BeforeDelete(const TMoneyTable& table, int rowNumber, const TJournalRow& values) override;
    void AfterWrite(const TMoneyTable& table) override;
    void WriteRefused(const TMoneyTable& table) override;
    void Rehearsed(const TMoneyTable& table) override;

private:
    // The change announced, in the journal's form, until its outcome is known.
    void Announce(const TMoneyTable& table, TChangeKind kind, int rowNumber,
                  const TJournalRow& oldValues, const TJournalRow* newValues);
    void Commit();
    std::string KeyText(const TMoneyTable& table, const TJournalRow& values);
    // KeyFieldNames of the table, kept per table file for the run.
    const std::vector<std::string>& KeyNames(const TMoneyTable& table);

    const TMoneyS3Agenda& FAgenda;
    TChangeList* FList;
    std::string FAgendaFolder;
    bool FAnnounced = false;
    TJournalChange FChange;
    std::vector<std::string> FForeseen;
    std::size_t FUnitStart = 0;                   // the list's size when the document began
    std::optional<std::size_t> FUnfinishedStart;  // that of the document left unfinished
    std::vector<std::pair<std::string, std::vector<std::string>>> FKeyNames;
};
