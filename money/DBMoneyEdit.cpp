// TMoneyTable: editing, index keys, key ranges, the engine filter, the master/detail link and
// memo streams.

#include <algorithm>
#include <utility>

#include "base/ApplicationError.h"
#include "base/Format.h"
#include "money/DBMoney.h"
#include "money/IndexText.h"
#include "money/MoneyBlobStream.h"

// ---------------------------------------------------------------------------------------------
// typed key values

void TKeyValue::AssignTo(TMoneyField& field) const {
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                // none: the field keeps its value
            } else if constexpr (std::is_same_v<T, int>) {
                field.SetInt(value);
            } else if constexpr (std::is_same_v<T, bool>) {
                field.SetBool(value);
            } else if constexpr (std::is_same_v<T, char>) {
                field.SetText(std::string(1, value));
            } else if constexpr (std::is_same_v<T, double>) {
                field.SetFloat(value);
            } else if constexpr (std::is_same_v<T, std::string>) {
                field.SetText(value);
            } else if constexpr (std::is_same_v<T, Money>) {
                field.SetMoney(value);
            } else if constexpr (std::is_same_v<T, Variant>) {
                if (value.IsArray())
                    field.DataSet().Fail(Format("Neplatná hodnota pole '%s'", {field.Name()}));
                if (!value.IsEmpty()) field.SetValue(value);
            }
        },
        FValue);
}

// ---------------------------------------------------------------------------------------------
// editing

void TMoneyTable::CheckOperation(void (TMoneyTable::*operation)(), const TErrorEvent& handler) {
    for (;;) {
        try {
            (this->*operation)();
            return;
        } catch (const std::exception& error) {
            if (!handler) throw;
            TDataAction action = daFail;
            handler(*this, error, action);
            if (action == daFail) throw;
            if (action == daAbort) throw EAbort();
        }
    }
}

void TMoneyTable::Edit() {
    EditWith(&TMoneyTable::InternalEdit);
}

void TMoneyTable::EditUnheld() {
    EditWith(&TMoneyTable::InternalEditUnheld);
}

// An edit of the current row, begun by `begin` (InternalEdit or InternalEditUnheld); without a
// row an insert.
void TMoneyTable::EditWith(void (TMoneyTable::*begin)()) {
    if (FState == stEdit || FState == stInsert) return;
    if (!FHasRow) {
        Insert();
        return;
    }
    CheckBrowseMode();
    if (FReadOnly) Fail("Tabulku otevřenou jen pro čtení nelze měnit");
    Notify(BeforeEdit);
    CheckOperation(begin, OnEditError);
    SetState(stEdit);
    NotifyDetails(nullptr);
    Notify(AfterEdit);
}

void TMoneyTable::InternalEditUnheld() {
    // The edit works on a copy of the row; the row itself stays in the other buffer for Cancel.
    // A row still read lazily stays so: the engine stands on it until the edit ends (nothing
    // moves it while editing), and the copy reads from there what it is first asked for.
    UpdateCursorPos();
    Spare() = Current();
    if (FLazy == FCurrent) FLazy = 1 - FCurrent;
    FCurrent = 1 - FCurrent;
    FChangedFields.emplace(FDefinitions.size(), false);
    FUnheld = true;
}

void TMoneyTable::InternalEdit() {
    // After a seek that found nothing the engine stands elsewhere; the lock and the later write
    // must reach the row the caller sees.
    UpdateCursorPos();
    // A row still read lazily is not read in full first: the edit replaces it with the row as
    // stored. A lock that fails leaves the engine's row as it was, and the lazy reads go on.
    CheckEngineStatus(FEngine->LockRow());
    // The row was fetched before the lock, and another program may have changed it since. The
    // edit starts from the row as stored, so that what the caller reads under the lock (a
    // counter to advance, say) is current and a post never writes back stale values.
    TRowBuffer& fetched = Current();
    if (FLazy == FCurrent) FLazy = -1;
    try {
        // Read lazily, as a walk's row: the engine stands on the locked row until the edit ends,
        // and an edit reads and writes a few fields of a wide row.
        if (FetchRow(Spare(), gmCurrent, true, true) != grOK) Fail("Záznam nenalezen");
    } catch (...) {
        // The engine now holds the row as stored: what the row fetched earlier had not read
        // yet stays null rather than mixing the two versions.
        if (fetched.Lazy) {
            for (const TFetchStep& step : FFetchSteps)
                if (!fetched.Loaded[step.Definition]) fetched.Cells[step.Definition].Clear();
            fetched.Lazy = false;
        }
        Engine()->UnlockRow();
        throw;
    }
    FCurrent = 1 - FCurrent;
    FChangedFields.emplace(FDefinitions.size(), false);
}

void TMoneyTable::Insert() {
    CheckBrowseMode();
    FAssignedIds.clear();
    if (FReadOnly) Fail("Tabulku otevřenou jen pro čtení nelze měnit");
    Notify(BeforeInsert);
    Notify(BeforeScroll);
    TRowBuffer& buffer = Spare();
    ResetRow(buffer);
    if (FHasRow) {
        buffer.Flag = bfInserted;
        buffer.RowNumber = Current().RowNumber;
    } else {
        buffer.Flag = bfBOF;
    }
    FCurrent = 1 - FCurrent;
    FHasRow = true;
    FChangedFields.emplace(FDefinitions.size(), false);
    SetState(stInsert);
    try {
        for (int i = 0; i < MasterFieldCount(); ++i)
            IndexField(i).SetValue(FMasterLink.Fields[i]->GetValue());
        Notify(OnNewRecord);
    } catch (...) {
        UpdateCursorPos();
        FChangedFields.reset();
        SetState(stBrowse);
        Resync(false);
        throw;
    }
    FModified = false;
    Notify(AfterInsert);
    Notify(AfterScroll);
}

void TMoneyTable::Post() {
    switch (FState) {
        case stEdit:
        case stInsert:
            if (FUnheld) Fail("Řádek upravený bez zámku nelze uložit");
            Notify(BeforePost);
            CheckOperation(&TMoneyTable::InternalPost, OnPostError);
            SetState(stBrowse);
            Resync(false, true);  // the engine stands on the row just written
            Notify(AfterPost);
            break;
        case stKeyEntry:
            PostKeyBuffer(true);
            break;
        default:
            Fail("Tabulka není v režimu úprav ani vkládání");
    }
}

bool TMoneyTable::Journaled(const TFetchStep& step) const {
    return step.Source == fsValue || step.Source == fsGuid || step.Source == fsWide
               ? !FDefinitions[step.Definition].ReadOnly
               : false;
}

TJournalValue TMoneyTable::EngineValue(const TFetchStep& step) {
    TJournalValue value;
    value.Field = step.Field->Name();
    value.Type = FSlots[step.Definition].Letter;
    // The engine stands on the row (an edit's row may still be read lazily).
    value.Value = FEngine->GetFieldValue(value.Field);
    return value;
}

std::string TMoneyTable::WriteRefusal() const {
    if (auto* check = dynamic_cast<IBFWriteCheck*>(FEngine.get())) return check->WriteRefusal();
    return std::string();
}

void TMoneyTable::CheckWritable() {
    // A write the engine would refuse (data this program may not write) fails as that write,
    // before the journal records a change that cannot happen.
    if (auto* check = dynamic_cast<IBFWriteCheck*>(FEngine.get())) check->CheckWritable();
}

TJournalRow TMoneyTable::EngineRow() {
    CheckActive();
    // While browsing, the engine may stand elsewhere (after a seek that found nothing).
    if (FState == stBrowse) UpdateCursorPos();
    TJournalRow row;
    for (const TFetchStep& step : FFetchSteps)
        if (Journaled(step)) row.push_back(EngineValue(step));
    return row;
}

void TMoneyTable::InternalPost() {
    const bool inserting = FState == stInsert;
    if (inserting)
        Engine()->NewBlankRow();  // the row read lazily, if any, is read in full first
    else
        FEngine->PrepareUpdate();  // on the edited row, which may still be read lazily
    // The engine now holds the row as stored (the edit locked and read it again): what the
    // journal keeps of it is read before the new values go in.
    TJournalRow oldValues;
    if (FJournal) CheckWritable();
    if (FJournal && !inserting)
        for (const TFetchStep& step : FFetchSteps)
            if ((*FChangedFields)[step.Definition] && Journaled(step))
                oldValues.push_back(EngineValue(step));
    for (const TFetchStep& step : FFetchSteps) {
        if (!(*FChangedFields)[step.Definition] || FDefinitions[step.Definition].ReadOnly ||
            step.Source == fsNone)
            continue;
        const TMoneyField& field = *step.Field;
        const Variant value = FieldToEngineValue(Current().Cells, field, false);
        if (step.Source == fsGuid)
            FEngine->SetGuidText(field.Name(), value.AsText());
        else if (step.Source == fsWide)
            FEngine->SetWideText(field.Name(), value.AsText());
        else
            FEngine->SetFieldValue(field.Name(), value);
    }
    if (FJournal) {
        if (inserting) {
            FJournal->BeforeInsert(*this, EngineRow());
        } else {
            // The new values as the engine will store them (texts cut, numbers converted);
            // fields that keep their value are left out.
            TJournalRow before, after;
            for (TJournalValue& old : oldValues) {
                TJournalValue now = old;
                now.Value = FEngine->GetFieldValue(old.Field);
                if (now.Value == old.Value) continue;
                before.push_back(std::move(old));
                after.push_back(std::move(now));
            }
            if (!before.empty()) FJournal->BeforeEdit(*this, Current().RowNumber, before, after);
        }
    }
    // The journal learns the write's outcome: a change counts only once it is committed.
    const int status =
        FJournal ? JournaledWrite([this] { return FEngine->WriteRow(); }) : FEngine->WriteRow();
    CheckEngineStatus(status);
    if (FJournal) {
        if (inserting)
            FJournal->AfterInsert(*this, FEngine->GetRowNumber());
        else
            FJournal->AfterWrite(*this);
    }
    if (!inserting) CheckEngineStatus(FEngine->UnlockRow());
}

void TMoneyTable::Cancel() {
    switch (FState) {
        case stEdit:
        case stInsert: {
            Notify(BeforeCancel);
            const bool scrolls = FState == stInsert;
            if (scrolls) Notify(BeforeScroll);
            if (FUnheld) {
                CancelUnheld();
            } else {
                UpdateCursorPos();
                InternalCancel();
                SetState(stBrowse);
                Resync(false);
            }
            Notify(AfterCancel);
            if (scrolls) Notify(AfterScroll);
            break;
        }
        case stKeyEntry:
            PostKeyBuffer(false);
            break;
        default:
            break;
    }
}

void TMoneyTable::Rehearse() {
    if (FJournal && (FState == stEdit || FState == stInsert) && FChangedFields) RehearseToJournal();
    Cancel();
}

// What InternalPost would tell the journal, taken from the buffers: an unheld edit's old values
// from the row as it was fetched (the buffer the edit copied), the new ones as the engine is
// given them; an insert's every writable field, those it did not set as the engine's blank row
// holds them (null). A test run so lists the real run's change from the same fields.
void TMoneyTable::RehearseToJournal() {
    const bool inserting = FState == stInsert;
    TRowBuffer& fetched = Spare();
    TJournalRow oldValues, newValues;
    for (const TFetchStep& step : FFetchSteps) {
        if (!Journaled(step)) continue;
        const bool changed = (*FChangedFields)[step.Definition];
        if (!inserting && !changed) continue;
        TJournalValue now{step.Field->Name(), FSlots[step.Definition].Letter, Variant()};
        if (changed) now.Value = FieldToEngineValue(Current().Cells, *step.Field, false);
        if (!inserting) {
            TJournalValue old{now.Field, now.Type, FetchedValue(fetched, step)};
            if (old.Value == now.Value) continue;
            oldValues.push_back(std::move(old));
        }
        newValues.push_back(std::move(now));
    }
    if (inserting) {
        FJournal->BeforeInsert(*this, newValues);
        // The next rehearsed insert foresees the identifiers after these.
        for (const auto& assigned : FAssignedIds) {
            auto known = std::find_if(FRehearsedIds.begin(), FRehearsedIds.end(),
                                      [&](const auto& id) { return id.first == assigned.first; });
            if (known == FRehearsedIds.end())
                FRehearsedIds.push_back(assigned);
            else
                known->second = std::max(known->second, assigned.second);
        }
        FAssignedIds.clear();
    } else {
        if (oldValues.empty()) return;
        FJournal->BeforeEdit(*this, Current().RowNumber, oldValues, newValues);
    }
    FJournal->Rehearsed(*this);
}

// A field of the row as an unheld edit found it; a field the row had not read yet is read now
// (the engine is put back on the row when something moved it; the cancel that follows reads
// the rest of the row from there).
Variant TMoneyTable::FetchedValue(TRowBuffer& buffer, const TFetchStep& step) {
    if (buffer.Lazy && !buffer.Loaded[step.Definition]) {
        if (FLazy != FCurrent) {
            CheckEngineStatus(FEngine->MoveToRow(buffer.RowNumber));
            CursorPosChanged();
        }
        ReadField(buffer, step);
        buffer.Loaded[step.Definition] = 1;
    }
    return FieldToEngineValue(buffer.Cells, *step.Field, false);
}

// The row as it was before the edit becomes current again: nothing was written and nothing
// was locked, so it is still the row as fetched.
void TMoneyTable::CancelUnheld() {
    FChangedFields.reset();
    const bool editLazy = FLazy == FCurrent;
    Current().Lazy = false;
    FCurrent = 1 - FCurrent;
    SetState(stBrowse);
    if (Current().Lazy) {
        if (editLazy)
            FLazy = FCurrent;  // the engine still stands on the row
        else
            RecoverLazyRow();  // something read the edit in full and may have moved the engine
    }
    NotifyDetails(nullptr);
}

void TMoneyTable::InternalCancel() {
    FChangedFields.reset();
    if (FState == stEdit) CheckEngineStatus(Engine()->UnlockRow());
}

void TMoneyTable::Delete() {
    CheckActive();
    if (FState == stInsert || FState == stKeyEntry) {
        Cancel();
        return;
    }
    if (!FHasRow) Fail("Operaci nelze provést na prázdné tabulce");
    CheckBrowseMode();
    if (!FHasRow) Fail("Operaci nelze provést na prázdné tabulce");
    Notify(BeforeDelete);
    Notify(BeforeScroll);
    CheckOperation(&TMoneyTable::InternalDelete, OnDeleteError);
    SetState(stBrowse);
    Resync(false);
    Notify(AfterDelete);
    Notify(AfterScroll);
}

void TMoneyTable::InternalDelete() {
    FFirstPending = FLastPending = false;
    CheckEngineStatus(Engine()->MoveToRow(Current().RowNumber));
    if (FJournal) {
        CheckWritable();
        FJournal->BeforeDelete(*this, Current().RowNumber, EngineRow());
        CheckEngineStatus(JournaledWrite([this] { return Engine()->DeleteCurrentRow(); }));
        FJournal->AfterWrite(*this);
        return;
    }
    CheckEngineStatus(Engine()->DeleteCurrentRow());
}

int TMoneyTable::JournaledWrite(const std::function<int()>& write) {
    int status = bsError;
    try {
        status = write();
    } catch (...) {
        FJournal->WriteRefused(*this);
        throw;
    }
    if (status < 0) FJournal->WriteRefused(*this);
    return status;
}

void TMoneyTable::AssignNextId(TMoneyField& field) {
    CheckActive();
    int value = CheckEngineStatus(Engine()->NextFreeValue(field.Name()));
    // A test run wrote none of the values its earlier inserts took.
    for (const auto& [definition, taken] : FRehearsedIds)
        if (definition == field.Definition() && taken >= value) value = taken + 1;
    field.SetInt(value);
    FAssignedIds.emplace_back(field.Definition(), value);
}

// ---------------------------------------------------------------------------------------------
// index fields

void TMoneyTable::SetIndexFieldNames(const std::string& value) {
    if (!FOpen) {
        SetIndexNames(value);
        return;
    }
    CheckBrowseMode();
    int shared = 0;
    if (Engine()->GetFilter()) {
        // How many leading names of the new list equal the current index fields, in order.
        const int current = IndexFieldCount();
        int position = 1;
        while (shared < current) {
            std::string name;
            do {
                name = NextFieldName(value, position);
            } while (name.empty() && position <= static_cast<int>(value.size()));
            if (name.empty() || name != IndexField(shared).Name()) break;
            ++shared;
        }
        if (shared < MasterFieldCount())
            Fail(Format("Pro pole '%s' neexistuje index", {FMasterFields}));
    }
    if (FHasRow) {
        FFirstPending = FLastPending = false;
        CheckEngineStatus(Engine()->MoveToRow(Current().RowNumber));
        FCursorInSync = true;
    }
    const int indexStatus = Engine()->SelectIndex(EngineFieldList(value));
    if (indexStatus == bsInvalidIndex) Fail(InvalidIndexText(*this, value));
    CheckEngineStatus(indexStatus);
    if (Engine()->GetFilter()) {
        bool cut = false;
        for (TKeyIndex index : {kiRangeStart, kiRangeEnd}) {
            if (shared < FKeyBuffers[index].FieldCount) {
                FKeyBuffers[index].FieldCount = shared;
                cut = true;
            }
        }
        ApplyEngineFilter(cut);
    } else {
        Resync(false);
    }
    SetIndexNames(value);
}

// The list is split once here: every seek asks for each key field by its place in the index.
// The names end at the first empty one.
void TMoneyTable::SetIndexNames(const std::string& value) {
    FIndexFieldNames = value;
    FIndexNames.clear();
    FIndexFields.clear();
    int position = 1;
    for (std::string name = NextFieldName(value, position); !name.empty();
         name = NextFieldName(value, position))
        FIndexNames.push_back(std::move(name));
}

int TMoneyTable::IndexFieldCount() const {
    return static_cast<int>(FIndexNames.size());
}

TMoneyField& TMoneyTable::IndexField(int index) const {
    if (index < 0 || index >= IndexFieldCount()) Fail("Číslo pole indexu mimo rozsah");
    // Every seek asks for its key fields: each is looked up by name once.
    FIndexFields.resize(FIndexNames.size());
    TMoneyField*& known = FIndexFields[static_cast<size_t>(index)];
    if (known) return *known;
    const std::string& name = FIndexNames[static_cast<size_t>(index)];
    TMoneyField* field = FindField(name);
    if (!field) Fail(Format("Pole indexu '%s' neexistuje", {name}));
    known = field;
    return *field;
}

// ---------------------------------------------------------------------------------------------
// keys and seeks

void TMoneyTable::InitKeyBuffer(TKeyBuffer& key) {
    // A seek sets a key field or two of a wide table: only the cells that hold something are
    // cleared.
    if (key.Cells.size() == FDefinitions.size()) {
        for (TFieldCell& cell : key.Cells)
            if (cell.HasValue || cell.Int != 0 || cell.Float != 0 || !cell.Text.empty())
                cell.Clear();
    } else {
        key.Cells.assign(FDefinitions.size(), TFieldCell());
    }
    key.Modified = false;
    key.FieldCount = 0;
}

void TMoneyTable::AssignMasterFields() {
    for (int i = 0; i < MasterFieldCount(); ++i)
        IndexField(i).SetValue(FMasterLink.Fields[i]->GetValue());
}

namespace {

// Puts the dataset into a temporary state and restores the previous one on every path.
class TTempState {
public:
    TTempState(TMoneyTableState& state, bool& modified, TMoneyTableState temporary)
        : FState(state), FModified(modified), FSaved(state) {
        FState = temporary;
        FModified = false;
    }
    ~TTempState() {
        FState = FSaved;
        FModified = false;
    }
    TTempState(const TTempState&) = delete;
    TTempState& operator=(const TTempState&) = delete;

private:
    TMoneyTableState& FState;
    bool& FModified;
    TMoneyTableState FSaved;
};

}  // namespace

void TMoneyTable::FillKeyEntry(TKeyIndex index, const TKeyValues& values) {
    const int masterCount = MasterFieldCount();
    const int count = static_cast<int>(values.size());
    if (masterCount + count > IndexFieldCount()) Fail("Není vybrán žádný index");
    TTempState temp(FState, FModified, stKeyEntry);
    TKeyBuffer& key = FKeyBuffers[index];
    FKeyBuffer = &key;
    InitKeyBuffer(key);
    AssignMasterFields();
    for (int j = 0; j < count; ++j) values[j].AssignTo(IndexField(masterCount + j));
    key.Modified = FModified;
    key.FieldCount = masterCount + count;
}

Variant TMoneyTable::KeyArray(const TKeyBuffer& key, int count) const {
    std::vector<Variant> values;
    values.reserve(count);
    for (int j = 0; j < count; ++j)
        values.push_back(FieldToEngineValue(key.Cells, IndexField(j), true));
    return Variant(std::move(values));
}

int TMoneyTable::EngineSeek(const TKeyBuffer& key, bool settle) {
    const int count = key.FieldCount;
    if (count <= 0) return 0;
    IBFTable7* engine = settle ? Engine() : FEngine.get();
    if (count == 1) return engine->SeekOneValue(FieldToEngineValue(key.Cells, IndexField(0), true));
    return engine->SeekValueArray(KeyArray(key, count));
}

bool TMoneyTable::SeekKey(const TKeyValues& values) {
    CheckBrowseMode();
    FillKeyEntry(kiLookup, values);
    return SeekKeyEntry();
}

void TMoneyTable::SeekNearest(const TKeyValues& values) {
    CheckBrowseMode();
    FillKeyEntry(kiLookup, values);
    SeekNearestKey();
}

void TMoneyTable::SeekNearestKey() {
    Notify(BeforeScroll);
    CursorPosChanged();
    const int status = CheckEngineStatus(EngineSeek(FKeyBuffers[kiLookup]));
    if (status == bsNoRow) Engine()->MoveLastRow();
    Resync(false);
    Notify(AfterScroll);
}

bool TMoneyTable::SeekKeyEntry() {
    CheckBrowseMode();
    Notify(BeforeScroll);
    CursorPosChanged();
    // A row still read lazily is not read in full before the seek: a seek that finds its row
    // replaces it, and after one that finds none the engine goes back to it (keeping the row as
    // it held it), where the lazy reads go on. The row found is read lazily in its turn: callers
    // read a few fields of a payment or a movement, not every field of it.
    int status = 0;
    try {
        status = CheckEngineStatus(EngineSeek(FKeyBuffers[kiLookup], false));
    } catch (...) {
        ReturnToLazyRow();
        throw;
    }
    const bool found = status == bsFound;
    if (found) {
        Resync(true, true);
        Notify(AfterScroll);
    } else {
        ReturnToLazyRow();
    }
    return found;
}

void TMoneyTable::StartKeyEntry() {
    CheckBrowseMode();
    FKeyBuffer = &FKeyBuffers[kiLookup];
    FKeyBuffers[kiSave] = *FKeyBuffer;
    InitKeyBuffer(*FKeyBuffer);
    SetState(stKeyEntry);
    AssignMasterFields();
    FModified = FKeyBuffer->Modified;
}

void TMoneyTable::SetKeyEntryFieldCount(int count) {
    if (FState != stKeyEntry) Fail("Tabulka není v režimu úprav ani vkládání");
    FKeyBuffer->FieldCount = count;
}

void TMoneyTable::PostKeyBuffer(bool commit) {
    if (commit)
        FKeyBuffer->Modified = true;
    else
        *FKeyBuffer = FKeyBuffers[kiSave];
    SetState(stBrowse);
}

// ---------------------------------------------------------------------------------------------
// ranges and the engine filter

void TMoneyTable::SetKeyRange(const TKeyValues& startValues, const TKeyValues& endValues) {
    CheckBrowseMode();
    FillKeyEntry(kiRangeStart, startValues);
    FillKeyEntry(kiRangeEnd, endValues);
    ApplyEngineFilter(true);
}

void TMoneyTable::ApplyEngineFilter(bool first) {
    if (!FOpen) return;
    CheckBrowseMode();
    const TKeyBuffer& start = FKeyBuffers[kiRangeStart];
    const TKeyBuffer& end = FKeyBuffers[kiRangeEnd];
    const bool range =
        (FMasterFields.empty() || FMasterLink.Active) && start.FieldCount > 0 && end.FieldCount > 0;
    const bool use = range || FFilterOn;
    FFilter->SetExpression(FFilterExpression);
    FFilter->SetOptions(0);
    if (FFilterFlags & foCaseInsensitive)
        FFilter->SetOptions(FFilter->GetOptions() | foCaseInsensitive);
    if (FFilterFlags & foNoPartialCompare)
        FFilter->SetOptions(FFilter->GetOptions() | foNoPartialCompare);
    FFilter->SetBound(fbLower, Variant());
    FFilter->SetBound(fbUpper, Variant());
    if (use) {
        if (range) {
            FFilter->SetBound(fbLower, KeyArray(start, start.FieldCount));
            FFilter->SetBound(fbUpper, KeyArray(end, end.FieldCount));
        }
        Engine()->SetFilter(FFilter);
    } else {
        Engine()->SetFilter(nullptr);
    }
    if (first) {
        First();
        return;
    }
    if (FHasRow) {
        FFirstPending = FLastPending = false;
        CheckEngineStatus(Engine()->MoveToRow(Current().RowNumber));
        FCursorInSync = true;
    }
    Resync(false);
}

// A filter the engine refuses leaves the previous settings in force.
void TMoneyTable::SetFilterOn(bool value) {
    if (value == FFilterOn) return;
    FFilterOn = value;
    try {
        ApplyEngineFilter(value);
    } catch (...) {
        FFilterOn = !value;
        throw;
    }
}

void TMoneyTable::SetFilterExpression(const std::string& value) {
    if (value == FFilterExpression) return;
    std::string previous = std::exchange(FFilterExpression, value);
    try {
        if (FFilterOn) ApplyEngineFilter(true);
    } catch (...) {
        FFilterExpression = std::move(previous);
        throw;
    }
}

void TMoneyTable::SetFilterFlags(int value) {
    if (value == FFilterFlags) return;
    const int previous = std::exchange(FFilterFlags, value);
    try {
        if (FFilterOn) ApplyEngineFilter(true);
    } catch (...) {
        FFilterFlags = previous;
        throw;
    }
}

// ---------------------------------------------------------------------------------------------
// the master/detail link

int TMoneyTable::MasterFieldCount() const {
    return FMasterLink.Active ? static_cast<int>(FMasterLink.Fields.size()) : 0;
}

void TMoneyTable::SetMasterSource(TMoneyTable* master) {
    if (master == FMasterSource) return;
    for (TMoneyTable* link = master; link; link = link->FMasterSource)
        if (link == this) Fail("Kruhové propojení tabulek není dovoleno");
    if (FMasterSource) {
        auto& siblings = FMasterSource->FDetails;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    FMasterSource = master;
    if (master) master->FDetails.push_back(this);
    UpdateMasterLink();
}

void TMoneyTable::SetMasterFields(const std::string& value) {
    FMasterFields = value;
    UpdateMasterLink();
}

void TMoneyTable::UpdateMasterLink() {
    const bool wasActive = FMasterLink.Active;
    FMasterLink = TMasterLink();
    if (FMasterSource && FMasterSource->IsOpen()) {
        int position = 1;
        for (std::string name = NextFieldName(FMasterFields, position); !name.empty();
             name = NextFieldName(FMasterFields, position))
            FMasterLink.Fields.push_back(&FMasterSource->FieldNamed(name));
        FMasterLink.Active = !FMasterLink.Fields.empty();
    }
    if (!FOpen) return;
    if (FMasterLink.Active)
        MasterChanged();
    else if (wasActive)
        ApplyEngineFilter(true);
}

void TMoneyTable::MasterChanged() {
    if (!FOpen || !FMasterLink.Active) return;
    CheckBrowseMode();
    const int count = static_cast<int>(FMasterLink.Fields.size());
    {
        TTempState temp(FState, FModified, stKeyEntry);
        for (TKeyIndex index : {kiRangeStart, kiRangeEnd}) {
            TKeyBuffer& key = FKeyBuffers[index];
            FKeyBuffer = &key;
            InitKeyBuffer(key);
            for (int i = 0; i < count; ++i)
                IndexField(i).SetValue(FMasterLink.Fields[i]->GetValue());
            key.Modified = true;
            key.FieldCount = count;
        }
    }
    ApplyEngineFilter(true);
}

void TMoneyTable::NotifyDetails(const TMoneyField* field) {
    if (FDetails.empty() || FState == stKeyEntry) return;
    const std::vector<TMoneyTable*> details = FDetails;
    for (TMoneyTable* detail : details) {
        if (!detail->FMasterLink.Active) continue;
        const auto& fields = detail->FMasterLink.Fields;
        if (field && std::find(fields.begin(), fields.end(), field) == fields.end()) continue;
        detail->MasterChanged();
    }
}

// ---------------------------------------------------------------------------------------------
// memo streams

std::unique_ptr<TMoneyBlobStream> TMoneyTable::OpenMemoStream(TMoneyField& field,
                                                              TMoneyBlobStreamMode mode) {
    // The stream holds on to the row's cells: they must all be read by then.
    SettleLazyRow();
    if (field.Kind() != fkMemo) Fail(Format("Pole '%s' nelze použít jako memo", {field.Name()}));
    if (mode != msRead && FState != stEdit && FState != stInsert)
        Fail("Tabulka není v režimu úprav ani vkládání");
    std::vector<TFieldCell>* cells = nullptr;
    switch (FState) {
        case stBrowse:
            if (FHasRow) cells = &Current().Cells;
            break;
        case stEdit:
        case stInsert:
            cells = &Current().Cells;
            break;
        case stKeyEntry:
            cells = &FKeyBuffer->Cells;
            break;
        case stClosed:
            break;
    }
    return std::unique_ptr<TMoneyBlobStream>(new TMoneyBlobStream(*this, field, mode, cells));
}

void TMoneyTable::StoreMemo(const TMoneyField& field, std::vector<TFieldCell>& cells,
                            const std::string& text) {
    TFieldCell& cell = cells[field.Definition()];
    cell.Text = text;
    cell.HasValue = !text.empty();
    if (FChangedFields) (*FChangedFields)[field.Definition()] = true;
    FieldChanged(field);
}
