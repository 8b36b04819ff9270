// The undo of a real run from the agenda's run journal (journal/RunJournal.h): every change of
// the run reverted, newest first, each row written on its own through the table dataset, and the
// undo's progress written to the journal after each row, so that an undo that was stopped goes
// on where it stopped and ends as one that ran through.
//
// A row is reverted only while it holds what the run left in it: an edited field still holds the
// run's value (or already the old one: reverted before), an inserted row still holds what the run
// inserted. Anything else is a change made since, which the undo does not overwrite: it is
// refused, naming the table, the row with its key and the field.
//
// Each number the run issued goes back to its series as a freed number (a VolneCis row with
// Nenab false), the series counter stays: so no number is lost and none is issued twice, even
// when other documents took numbers from the series since.

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "base/AuxProj.h"
#include "base/Format.h"
#include "journal/RunJournal.h"
#include "money/DBMoney.h"
#include "money/RowEdit.h"
#include "money/RowOverlay.h"
#include "ops/ChangeCollector.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/RunProgress.h"

namespace {

// Why a change cannot be reverted.
struct TRefusal {
    std::int64_t Seq = 0;
    std::string Text;
};

// Sets the values a change found in the row being edited or inserted.
void SetOldValues(TMoneyTable& table, const std::vector<TJournalField>& fields) {
    for (const TJournalField& field : fields)
        table.FieldNamed(field.Field).SetValue(FromStored(field.Type, field.Old));
}

// Inserts a row holding the values a change found, as one posted change.
void InsertOldValues(TMoneyTable& table, const std::vector<TJournalField>& fields) {
    TRowEdit edit(table, false, TRowEdit::rmInsert);
    SetOldValues(table, fields);
    edit.Finish();
}

class TUndo {
public:
    TUndo(const TMoneyS3Agenda& agenda, TRunJournal& journal, const TJournalRun& run, bool force)
        : FAgenda(agenda), FJournal(journal), FRun(run), FForce(force) {}

    void Execute();
    // Takes back the changes of one unfinished unit of work; false (with the refusals in the
    // log) when a row has changed since.
    bool RecoverUnit(const TJournalUnit& unit);
    // What RecoverUnit would do, without writing: the rows it would revert, as they would read
    // afterwards, go into `overlays` (table file -> rows). False as RecoverUnit.
    bool ForeseeUnit(const TJournalUnit& unit, TTableOverlays& overlays);
    // Whether a unit of known size (`Rows`) has every write it names made and still standing:
    // then it is finished forward rather than taken back. Reads only.
    bool Whole(const TJournalUnit& unit);
    // Rows written back so far (changes the run never made are not counted).
    int Reverted() const { return FReverted; }

private:
    // Loads the unit's changes and checks them; false, with the refusals in the log, when a row
    // has changed since (the unit is then left as it is).
    bool CheckUnit(const TJournalUnit& unit);
    // The run's changes (those of the unit `unit`; 0: all) and the rows deleted ones moved to.
    void Load(std::int64_t unit);
    // The refusal of each change still to revert whose row has changed since, newest first.
    std::vector<std::string> Refusals(bool betweenRows);
    TMoneyTable& Table(const std::string& file);
    // Moves `table` to row `row`; false when there is no such row.
    static bool GoToRow(TMoneyTable& table, std::int64_t row);
    // How far GoToRow steps through the table rather than moving by number.
    static constexpr int kStepsToRow = 8;
    std::int64_t MappedRow(const TJournalChange& change) const;
    std::string KeyText(TMoneyTable& table);
    std::string RowText(const TJournalChange& change, TMoneyTable& table, std::int64_t row);
    static TStoredValue Current(TMoneyTable& table, const TJournalField& field);
    // The row of an insert: its number, else the newest row holding the inserted values that no
    // other change of the run claims.
    std::int64_t FindInserted(const TJournalChange& change, TMoneyTable& table, std::int64_t above);
    // Whether a change of the run other than `change` claims the row `row` of its table: an
    // insert made there, or a deleted row the undo inserted there again.
    bool ClaimedByAnother(const TJournalChange& change, std::int64_t row) const;
    void Claim(const TJournalChange& change, int delta);
    // Notes the texts of a refused insert (the document that stays, with its number).
    void KeepRefusedTexts(const TJournalChange& change);
    bool Holds(TMoneyTable& table, const TJournalChange& change, std::string* field);

    // The refusal of the change, or empty when it can be reverted now (checked without writing).
    // `touchedLater`: a later pending change of the run is on the same row.
    std::string Check(const TJournalChange& change, bool touchedLater);
    void Revert(TJournalChange& change);
    void RevertEdit(TJournalChange& change);
    void RevertInsert(TJournalChange& change);
    void RevertDelete(TJournalChange& change);
    void RevertNumber(TJournalChange& change);
    // Whether the counter of the number's series has moved past `cislo` (so the number was
    // issued); true when the series cannot be found.
    bool CounterPassed(const TJournalChange& change, const Variant& rada, const Variant& cislo);
    void Refuse(TJournalChange& change, const std::string& text);
    // The change is reverted; `made`: the undo wrote it back, or the run's write of it is known
    // (a change the run never made is settled without counting as reverted).
    void Done(TJournalChange& change, std::int64_t newRow = -1, bool made = true);

    const TMoneyS3Agenda& FAgenda;
    TRunJournal& FJournal;
    const TJournalRun& FRun;
    const bool FForce;
    std::vector<TJournalChange> FChanges;
    std::map<std::string, std::unique_ptr<TMoneyTable>> FTables;
    // (table, row number before) -> row number now, for rows the undo inserted again.
    std::map<std::pair<std::string, std::int64_t>, std::int64_t> FMoved;
    // (table, row number) -> how many changes of the run claim the row (ClaimedByAnother), kept
    // as the changes' rows become known, so that no search for an insert looks at every change.
    std::map<std::pair<std::string, std::int64_t>, int> FClaims;
    // The text values of the run's refused inserts: a number found among them stays issued, its
    // document stays (RevertNumber looks here instead of at every change).
    std::set<std::string> FRefusedTexts;
    std::vector<std::string> FRefused;
    int FReverted = 0;
    // The states of the rows reverted go to the journal in batches (TRunJournal::SetChangeState):
    // a row's revert can be told from the row itself, so a batch lost to a kill costs nothing
    // but the check of its rows. The mark before a deleted row is inserted again cannot, and is
    // committed at once.
    bool FBatch = false;
};

TMoneyTable& TUndo::Table(const std::string& file) {
    auto found = FTables.find(file);
    if (found != FTables.end()) return *found->second;
    auto table = std::make_unique<TMoneyTable>();
    table->SetFileName(FJournal.TablePath(file));
    table->Open();
    return *FTables.emplace(file, std::move(table)).first->second;
}

bool TUndo::GoToRow(TMoneyTable& table, std::int64_t row) {
    if (row < 0 || row > INT32_MAX) return false;
    // The rows of a run's changes are mostly neighbours, and the undo meets them in order (the
    // newest first, the reverse of the run's order): a few steps of the walk, which reads its rows
    // in batches, cost less than a move by number, which asks SQLite for each row. A row the steps
    // do not land on is moved to by number.
    if (table.State() == stBrowse && !table.IsEmpty()) {
        const std::int64_t at = table.RowNumber();
        if (at < row && row - at <= kStepsToRow) {
            for (int step = 0; step < kStepsToRow && !table.Eof() && table.RowNumber() < row;
                 ++step)
                table.Next();
        } else if (at > row && at - row <= kStepsToRow) {
            for (int step = 0; step < kStepsToRow && !table.Bof() && table.RowNumber() > row;
                 ++step)
                table.Prior();
        }
        if (!table.IsEmpty() && table.RowNumber() == row) return true;
    }
    table.GoToRowNumber(static_cast<int>(row));
    return !table.IsEmpty() && table.RowNumber() == row;
}

std::int64_t TUndo::MappedRow(const TJournalChange& change) const {
    auto moved = FMoved.find({change.TableFile, change.RowNumber});
    return moved == FMoved.end() ? change.RowNumber : moved->second;
}

TStoredValue TUndo::Current(TMoneyTable& table, const TJournalField& field) {
    return ToStored(field.Type, table.FieldNamed(field.Field).GetValue());
}

std::string TUndo::KeyText(TMoneyTable& table) {
    // The fields the user knows the row by (the change list names it so too).
    std::string text;
    for (const std::string& name : KeyFieldNames(table)) {
        const TMoneyField* field = table.FindField(name);
        if (!field) continue;
        if (!text.empty()) text += ", ";
        text += name + "=" + field->GetText();
    }
    return text;
}

std::string TUndo::RowText(const TJournalChange& change, TMoneyTable& table, std::int64_t row) {
    const std::string key = KeyText(table);
    return Format(key.empty() ? "Tabulka %s, řádek %d%s" : "Tabulka %s, řádek %d (%s)",
                  {change.TableFile, static_cast<long long>(row), key});
}

bool TUndo::Holds(TMoneyTable& table, const TJournalChange& change, std::string* field) {
    for (const TJournalField& value : change.Fields) {
        if (Current(table, value) == value.Old) continue;
        if (field) *field = value.Field;
        return false;
    }
    return true;
}

std::int64_t TUndo::FindInserted(const TJournalChange& change, TMoneyTable& table,
                                 std::int64_t above) {
    if (change.RowNumber >= 0 && above < 0) return MappedRow(change);
    // Newest rows first: the row looked for was added by the run (or by this undo).
    for (table.Last(); !table.IsEmpty() && !table.Bof(); table.Prior()) {
        const std::int64_t row = table.RowNumber();
        if (row <= above) break;
        if (!ClaimedByAnother(change, row) && Holds(table, change, nullptr)) return row;
        if (table.Bof()) break;
    }
    return -1;
}

// The rows a change claims: an insert's row, and the row a deleted row was inserted again at.
void TUndo::Claim(const TJournalChange& change, int delta) {
    if (change.Kind == TChangeKind::ckInsert && change.RowNumber >= 0)
        FClaims[{change.TableFile, change.RowNumber}] += delta;
    if (change.NewRowNumber >= 0) FClaims[{change.TableFile, change.NewRowNumber}] += delta;
}

void TUndo::KeepRefusedTexts(const TJournalChange& change) {
    if (change.Kind != TChangeKind::ckInsert || change.State != TChangeState::csRefused) return;
    for (const TJournalField& field : change.Fields)
        if (const auto* text = std::get_if<std::string>(&field.Old)) FRefusedTexts.insert(*text);
}

bool TUndo::ClaimedByAnother(const TJournalChange& change, std::int64_t row) const {
    const auto found = FClaims.find({change.TableFile, row});
    int claims = found == FClaims.end() ? 0 : found->second;
    if (change.Kind == TChangeKind::ckInsert && change.RowNumber == row) --claims;
    if (change.NewRowNumber == row) --claims;
    return claims > 0;
}

std::string TUndo::Check(const TJournalChange& change, bool touchedLater) {
    if (change.Kind != TChangeKind::ckEdit && change.Kind != TChangeKind::ckInsert) return {};
    // A change that a later change of the run touches again is checked when its turn comes: the
    // later one reverts first.
    if (touchedLater) return {};
    TMoneyTable& table = Table(change.TableFile);
    if (change.Kind == TChangeKind::ckInsert) {
        const std::int64_t row = FindInserted(change, table, -1);
        std::string field;
        if (row < 0 || !GoToRow(table, row) || Holds(table, change, &field)) return {};
        return Format("%s: vložený řádek se od běhu změnil v poli %s",
                      {RowText(change, table, row), field});
    }
    const std::int64_t row = MappedRow(change);
    if (!GoToRow(table, row))
        return Format("Tabulka %s, řádek %d: řádek od běhu zmizel",
                      {change.TableFile, static_cast<long long>(row)});
    for (const TJournalField& field : change.Fields) {
        const TStoredValue now = Current(table, field);
        if (now == field.New || now == field.Old) continue;
        return Format(
            "%s: pole %s se od běhu změnilo (nyní %s, běh zapsal %s)",
            {RowText(change, table, row), field.Field, StoredText(now), StoredText(field.New)});
    }
    return {};
}

void TUndo::Done(TJournalChange& change, std::int64_t newRow, bool made) {
    change.State = TChangeState::csReverted;
    Claim(change, -1);
    change.NewRowNumber = newRow;
    Claim(change, +1);
    FJournal.SetChangeState(FRun.Id, change.Seq, change.State, newRow, -1, FBatch);
    if (made) ++FReverted;
}

void TUndo::Refuse(TJournalChange& change, const std::string& text) {
    if (!FForce) ProjError(text);
    change.State = TChangeState::csRefused;
    FJournal.SetChangeState(FRun.Id, change.Seq, change.State, -1, -1, FBatch);
    KeepRefusedTexts(change);
    FRefused.push_back(text);
    FAgenda.LogLine(1, Format("Odmítnuto: %s", {text}));
}

void TUndo::RevertEdit(TJournalChange& change) {
    TMoneyTable& table = Table(change.TableFile);
    const std::int64_t row = MappedRow(change);
    if (!GoToRow(table, row)) {
        Refuse(change, Format("Tabulka %s, řádek %d: řádek od běhu zmizel",
                              {change.TableFile, static_cast<long long>(row)}));
        return;
    }
    std::string refusal;
    bool write = false;
    {
        TRowEdit edit(table, false);  // compared under the row lock, with the row as stored
        for (const TJournalField& field : change.Fields) {
            const TStoredValue now = Current(table, field);
            if (now == field.Old) continue;
            if (now != field.New) {
                refusal = Format("%s: pole %s se od běhu změnilo (nyní %s, běh zapsal %s)",
                                 {RowText(change, table, row), field.Field, StoredText(now),
                                  StoredText(field.New)});
                break;
            }
            write = true;
        }
        if (refusal.empty() && write) {
            SetOldValues(table, change.Fields);
            edit.Finish();
        }
    }  // a refusal, or a row that holds the old values already, cancels the edit here
    if (!refusal.empty()) {
        Refuse(change, refusal);
        return;
    }
    Done(change, -1, write || change.Written);
}

void TUndo::RevertInsert(TJournalChange& change) {
    TMoneyTable& table = Table(change.TableFile);
    const std::int64_t row = FindInserted(change, table, -1);
    // Not there: never written (the run stopped before, or the engine refused it), or removed
    // already.
    if (row < 0 || !GoToRow(table, row)) {
        Done(change, -1, change.Written);
        return;
    }
    table.Edit();
    std::string field;
    const bool holds = Holds(table, change, &field);
    table.Cancel();
    if (!holds) {
        Refuse(change, Format("%s: vložený řádek se od běhu změnil v poli %s",
                              {RowText(change, table, row), field}));
        return;
    }
    table.Delete();
    Done(change);
}

void TUndo::RevertDelete(TJournalChange& change) {
    TMoneyTable& table = Table(change.TableFile);
    // A delete whose write is not known to be made: the row still at its number, as it was, was
    // never deleted (row numbers are never given twice), and inserting it again would double it.
    if (!change.Written && change.State == TChangeState::csPending &&
        GoToRow(table, change.RowNumber) && Holds(table, change, nullptr)) {
        Done(change, -1, false);
        return;
    }
    if (change.State == TChangeState::csReverting) {
        // Stopped around the insert: the row is there when a row above the mark holds it.
        const std::int64_t row =
            FindInserted(change, table, std::max<std::int64_t>(change.Mark, 0));
        if (row >= 0) {
            FMoved[{change.TableFile, change.RowNumber}] = row;
            Done(change, row);
            return;
        }
    }
    table.Last();
    const std::int64_t mark = table.IsEmpty() ? 0 : table.RowNumber();
    FJournal.SetChangeState(FRun.Id, change.Seq, TChangeState::csReverting, -1, mark);
    change.State = TChangeState::csReverting;
    change.Mark = mark;
    InsertOldValues(table, change.Fields);
    const std::int64_t row = table.RowNumber();
    FMoved[{change.TableFile, change.RowNumber}] = row;
    Done(change, row);
}

void TUndo::RevertNumber(TJournalChange& change) {
    // The number stays issued while a document of the run that bears it stays.
    if (FRefusedTexts.count(change.Note) != 0) {
        change.State = TChangeState::csKept;
        FJournal.SetChangeState(FRun.Id, change.Seq, change.State, -1, -1, FBatch);
        FAgenda.LogLine(1, Format("Číslo %s zůstává vydané", {change.Note}));
        return;
    }
    Variant rada, cislo;
    for (const TJournalField& field : change.Fields) {
        if (field.Field == "Rada") rada = FromStored(field.Type, field.Old);
        if (field.Field == "Cislo") cislo = FromStored(field.Type, field.Old);
    }
    TMoneyTable& table = Table(change.TableFile);
    table.SetIndexFieldNames("Rada;Nenab;Cislo");
    // Freed (or barred) already: nothing to add, so that the number is never there twice.
    const bool present = table.SeekKey({rada, false, cislo}) || table.SeekKey({rada, true, cislo});
    if (!present && !CounterPassed(change, rada, cislo)) {
        // The allocation was stopped between its record and its writes: the counter has not
        // passed the number, which it issues in its turn; a freed row would only stand beside it.
        table.SetIndexFieldNames("");
        Done(change, -1, false);
        return;
    }
    if (!present) {
        InsertOldValues(table, change.Fields);
        FAgenda.LogLine(1, Format("Číslo %s vráceno do řady jako volné", {change.Note}));
    }
    table.SetIndexFieldNames("");
    Done(change);
}

bool TUndo::CounterPassed(const TJournalChange& change, const Variant& rada, const Variant& cislo) {
    // The series table lies beside VolneCis, in the same year's folder.
    const std::string& file = change.TableFile;
    const size_t slash = file.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    const std::string series =
        folder + (name.rfind("VolneCis", 0) == 0 ? "CisRady" + name.substr(8) : std::string());
    if (series == folder) return true;  // not a series file this program knows: as before
    TMoneyTable& table = Table(series);
    table.SetIndexFieldNames("Rada");
    const bool found = table.SeekKey({rada});
    const bool passed = !found || table.FieldNamed("Cislo").GetInt() > cislo.AsInteger();
    table.SetIndexFieldNames("");
    return passed;
}

void TUndo::Revert(TJournalChange& change) {
    switch (change.Kind) {
        case TChangeKind::ckEdit:
            RevertEdit(change);
            break;
        case TChangeKind::ckInsert:
            RevertInsert(change);
            break;
        case TChangeKind::ckDelete:
            RevertDelete(change);
            break;
        case TChangeKind::ckNumber:
            RevertNumber(change);
            break;
    }
}

void TUndo::Load(std::int64_t unit) {
    for (TJournalChange& change : FJournal.Changes(FRun.Id))
        if (unit == 0 || change.Unit == unit) FChanges.push_back(std::move(change));
    for (const TJournalChange& change : FChanges) {
        if (change.Kind == TChangeKind::ckDelete && change.NewRowNumber >= 0)
            FMoved[{change.TableFile, change.RowNumber}] = change.NewRowNumber;
        Claim(change, +1);
        KeepRefusedTexts(change);
    }
}

std::vector<std::string> TUndo::Refusals(bool betweenRows) {
    std::vector<std::string> refusals;
    // The rows of the pending changes met so far, newer than the one being checked.
    std::set<std::pair<std::string, std::int64_t>> pendingRows;
    for (auto change = FChanges.rbegin(); change != FChanges.rend(); ++change) {
        if (change->State != TChangeState::csPending) continue;
        // Nothing is written yet: a cancel here leaves everything as it was.
        if (betweenRows) FAgenda.BetweenDocuments();
        const bool touchedLater = change->RowNumber >= 0 &&
                                  !pendingRows.emplace(change->TableFile, change->RowNumber).second;
        std::string text = Check(*change, touchedLater);
        if (!text.empty()) refusals.push_back(std::move(text));
    }
    return refusals;
}

bool TUndo::CheckUnit(const TJournalUnit& unit) {
    Load(unit.Unit);
    const std::vector<std::string> refusals = Refusals(false);
    if (refusals.empty()) return true;
    FAgenda.LogLine(1, Format("Nedokončený doklad %s (běh %d: %s) nelze vrátit, řádky se "
                              "od běhu změnily:",
                              {unit.Document, static_cast<long long>(unit.Run), unit.Caption}));
    for (const std::string& text : refusals) FAgenda.LogLine(1, text);
    return false;
}

bool TUndo::ForeseeUnit(const TJournalUnit& unit, TTableOverlays& overlays) {
    if (!CheckUnit(unit)) return false;
    auto overlay = [&](const std::string& file) -> TRowOverlay& {
        auto& found = overlays[FJournal.TablePath(file)];
        if (!found) found = std::make_shared<TRowOverlay>();
        return *found;
    };
    for (auto change = FChanges.rbegin(); change != FChanges.rend(); ++change) {
        if (change->State != TChangeState::csPending) continue;
        if (change->Kind == TChangeKind::ckEdit) {
            // The row reads as it was before the run (a field that holds the old value already
            // reads the same).
            auto& values =
                overlay(change->TableFile).Values[static_cast<std::int32_t>(MappedRow(*change))];
            for (const TJournalField& field : change->Fields)
                values[field.Field] = FromStored(field.Type, field.Old);
        } else if (change->Kind == TChangeKind::ckInsert) {
            // The row the run inserted is gone (one not found was never written).
            const std::int64_t row = FindInserted(*change, Table(change->TableFile), -1);
            if (row >= 0 && GoToRow(Table(change->TableFile), row))
                overlay(change->TableFile).Hidden.insert(static_cast<std::int32_t>(row));
        }
        // A number given back changes what the series issues next, which a test run's report
        // does not show; no unit deletes a row.
    }
    return true;
}

bool TUndo::RecoverUnit(const TJournalUnit& unit) {
    if (!CheckUnit(unit)) return false;
    for (auto change = FChanges.rbegin(); change != FChanges.rend(); ++change)
        if (change->State == TChangeState::csPending || change->State == TChangeState::csReverting)
            Revert(*change);
    FJournal.SetUnitRecovered(FRun.Id, unit.Unit);
    return true;
}

bool TUndo::Whole(const TJournalUnit& unit) {
    if (unit.Rows <= 0) return false;
    Load(unit.Unit);
    std::int64_t writes = 0;
    for (const TJournalChange& change : FChanges) {
        if (change.Kind == TChangeKind::ckNumber) continue;
        ++writes;
        TMoneyTable& table = Table(change.TableFile);
        const std::int64_t row = change.Kind == TChangeKind::ckInsert
                                     ? FindInserted(change, table, -1)
                                     : MappedRow(change);
        const bool there = GoToRow(table, row);
        switch (change.Kind) {
            case TChangeKind::ckEdit:
                if (!there) return false;
                for (const TJournalField& field : change.Fields)
                    if (Current(table, field) != field.New) return false;
                break;
            case TChangeKind::ckInsert:
                if (!there || !Holds(table, change, nullptr)) return false;
                break;
            case TChangeKind::ckDelete:
                if (there && Holds(table, change, nullptr)) return false;
                break;
            case TChangeKind::ckNumber:
                break;
        }
    }
    return writes == unit.Rows;
}

void TUndo::Execute() {
    Load(0);
    // The run's progress channel counts the rows to revert and each one reverted; a cancel
    // comes between two rows (or during the check, before any), and the journal then holds how
    // far the undo came.
    if (FAgenda.FProgress)
        FAgenda.FProgress->SetTotal(
            std::count_if(FChanges.begin(), FChanges.end(), [](const TJournalChange& change) {
                return change.State == TChangeState::csPending ||
                       change.State == TChangeState::csReverting;
            }));
    if (!FForce) {
        const std::vector<std::string> refusals = Refusals(true);
        if (!refusals.empty()) {
            for (const std::string& text : refusals)
                FAgenda.LogLine(1, Format("Odmítnuto: %s", {text}));
            ProjError(
                Format("Běh %d nelze vrátit: %d řádků se od běhu změnilo (vrácení i "
                       "přesto: --force). %s",
                       {static_cast<long long>(FRun.Id), static_cast<long long>(refusals.size()),
                        refusals.front()}));
        }
    }

    FJournal.SetRunState(FRun.Id, "undoing");
    FBatch = true;  // a cancel or an error commits the batch as the journal closes
    for (auto change = FChanges.rbegin(); change != FChanges.rend(); ++change) {
        if (change->State != TChangeState::csPending && change->State != TChangeState::csReverting)
            continue;
        FAgenda.BetweenDocuments();
        Revert(*change);
        FAgenda.DocumentSelected();
    }
    FBatch = false;
    FJournal.SetRunState(FRun.Id, "undone");  // after the last batch
    FAgenda.LogLine(1, Format("Vráceno řádků: %d, odmítnuto: %d",
                              {FReverted, static_cast<int>(FRefused.size())}));
    if (!FRefused.empty())
        ProjError(Format("Běh %d vrácen kromě %d odmítnutých řádků",
                         {static_cast<long long>(FRun.Id), static_cast<int>(FRefused.size())}));
}

}  // namespace

std::vector<TJournalRun> TMoneyS3Agenda::UndoRuns() const {
    TRunJournal probe(AgendaFolder(), true);
    if (!probe.Exists()) return {};
    TRunJournal journal(AgendaFolder(), false);
    return journal.Runs();
}

TRecovery TMoneyS3Agenda::RecoverUnits() const {
    TRecovery recovery;
    {
        TRunJournal probe(AgendaFolder(), true);
        if (!probe.Exists()) return recovery;
    }
    TRunJournal journal(AgendaFolder(), false);
    for (const TJournalUnit& unit : journal.UnfinishedUnits()) {
        TJournalRun run;
        run.Id = unit.Run;
        run.Caption = unit.Caption;
        // A document whose every write was made lacks only its report line: it stays as its run
        // left it and is reported here, once (the unit is done from now on).
        if (TUndo(*this, journal, run, false).Whole(unit)) {
            journal.SetUnitFinished(unit.Run, unit.Unit);
            LogLine(1, Format("Doklad %s změnil přerušený běh %d (%s), hlášení o něm chybělo",
                              {unit.Document, static_cast<long long>(unit.Run), unit.Caption}));
            ++recovery.Finished;
            continue;
        }
        TUndo undo(*this, journal, run, false);
        if (!undo.RecoverUnit(unit)) continue;
        LogLine(1, Format(undo.Reverted() > 0 ? "Nedokončený doklad %s (běh %d: %s) vrácen"
                                              : "Nedokončený doklad %s (běh %d: %s) nebyl "
                                                "zapsán, není co vracet",
                          {unit.Document, static_cast<long long>(unit.Run), unit.Caption}));
        ++recovery.TakenBack;
        recovery.TakenBackRuns.push_back(unit.Run);
    }
    return recovery;
}

void TMoneyS3Agenda::Recover() const {
    const TRecovery recovery = RecoverUnits();
    LogLine(1, Format("Vráceno nedokončených dokladů: %d", {recovery.TakenBack}));
    if (recovery.Finished > 0)
        LogLine(1, Format("Hlášeno dokladů, které přerušený běh změnil: %d", {recovery.Finished}));
}

void TMoneyS3Agenda::PreviewRecovery() const {
    FRecoveryView.reset();
    std::unique_ptr<TRunJournal> journal;
    try {
        journal = TRunJournal::Preview(AgendaFolder());
    } catch (const std::exception&) {
        // A journal this program cannot read: the real run says why; nothing waits that a test
        // run could name.
        return;
    }
    if (!journal) return;
    // As the recovery decides: a unit whose every write stands is kept and only reported, the
    // others are taken back.
    std::vector<TJournalUnit> takenBack;
    std::string names, reported;
    for (const TJournalUnit& unit : journal->UnfinishedUnits()) {
        TJournalRun run;
        run.Id = unit.Run;
        run.Caption = unit.Caption;
        const bool whole = TUndo(*this, *journal, run, false).Whole(unit);
        std::string& list = whole ? reported : names;
        list += Format(list.empty() ? "%s (běh %d)" : ", %s (běh %d)",
                       {unit.Document, static_cast<long long>(unit.Run)});
        if (!whole) takenBack.push_back(unit);
    }
    if (!names.empty())
        LogLine(1, Format("Nedokončené doklady čekají na ostrý běh, který je vrátí: %s", {names}));
    if (!reported.empty())
        LogLine(1, Format("Doklady přerušeného běhu bez hlášení čekají na ostrý běh, který je "
                          "ohlásí: %s",
                          {reported}));
    if (takenBack.empty()) return;
    // The run then reads the units' rows as the real run's recovery will leave them.
    auto overlays = std::make_shared<TTableOverlays>();
    for (const TJournalUnit& unit : takenBack) {
        TJournalRun run;
        run.Id = unit.Run;
        run.Caption = unit.Caption;
        TUndo undo(*this, *journal, run, false);
        undo.ForeseeUnit(unit, *overlays);
    }
    FRecoveryView = std::move(overlays);
}

void TMoneyS3Agenda::UndoRun(std::int64_t run, bool force) const {
    // Units left unfinished are taken back first, each as a whole.
    RecoverUnits();
    TRunJournal journal(AgendaFolder(), false);
    std::optional<TJournalRun> chosen;
    if (run == 0) {
        for (TJournalRun& candidate : journal.Runs())
            if (candidate.State != "undone") {
                chosen = std::move(candidate);
                break;
            }
        if (!chosen) ProjError("Žádný běh k vrácení");
    } else {
        chosen = journal.Run(run);
        if (!chosen) ProjError(Format("Běh %d v deníku není", {static_cast<long long>(run)}));
        if (chosen->State == "undone")
            ProjError(Format("Běh %d už byl vrácen", {static_cast<long long>(run)}));
    }
    // A run another program is still recording has changes the journal does not hold yet.
    if (journal.Recording(chosen->Id))
        ProjError(Format("Běh %d ještě probíhá; vrátit jej lze, až skončí",
                         {static_cast<long long>(chosen->Id)}));
    LogLine(1, Format("Vracení běhu %d: %s z %s, agenda %s, rok %s, řádků %d",
                      {static_cast<long long>(chosen->Id), chosen->Caption, chosen->Started,
                       chosen->Agenda, chosen->Year, static_cast<long long>(chosen->Rows)}));
    TUndo undo(*this, journal, *chosen, force);
    undo.Execute();
}

std::int64_t TMoneyS3Agenda::RunChanges(std::int64_t run, TChangeList& list) const {
    {
        TRunJournal probe(AgendaFolder(), true);
        if (!probe.Exists()) ProjError("Žádný běh v deníku");
    }
    TRunJournal journal(AgendaFolder(), false);
    std::optional<TJournalRun> chosen;
    if (run == 0) {
        std::vector<TJournalRun> runs = journal.Runs();
        if (runs.empty()) ProjError("Žádný běh v deníku");
        chosen = std::move(runs.front());
    } else {
        chosen = journal.Run(run);
        if (!chosen) ProjError(Format("Běh %d v deníku není", {static_cast<long long>(run)}));
    }
    // A document taken back after an error or a kill left nothing of its changes in the tables.
    const std::vector<std::int64_t> takenBack = journal.RecoveredUnits(chosen->Id);
    for (const TJournalChange& change : journal.Changes(chosen->Id))
        if (change.Written && !std::binary_search(takenBack.begin(), takenBack.end(), change.Unit))
            AddJournalChange(list, change);
    return chosen->Id;
}

int TMoneyS3Agenda::PruneRunJournal(int days, std::int64_t maxBytes) const {
    TRunJournal probe(AgendaFolder(), true);
    if (!probe.Exists()) return 0;
    TRunJournal journal(AgendaFolder(), false);
    return journal.Prune(days, maxBytes);
}
