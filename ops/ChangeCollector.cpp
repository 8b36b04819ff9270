/*
 * Turns the writes that tables announce into lines of the change list. A Before call builds the
 * pending change and its key in Announce and then passes the call on to the recording journal;
 * AfterInsert, AfterWrite or Rehearsed commits the change through AddJournalChange, and
 * WriteRefused discards it. One change at most is pending, in FChange under FAnnounced, so its
 * outcome has to arrive before the next announcement. Numbers foreseen through Number mark later
 * lines that contain them, and the Unit calls cut an unfinished document's lines off again.
 */
#include "ops/ChangeCollector.h"

#include <algorithm>

#include "base/Text.h"
#include "money/DBMoney.h"
#include "money/MoneyField.h"
#include "ops/ChangeList.h"
#include "ops/FieldCsv.h"
#include "ops/MoneyS3Agenda.h"

namespace {

// New stays default here; Announce fills it in afterwards, for an edit only.
TJournalField StoredField(const TJournalValue& value) {
    return {value.Field, value.Type, ToStored(value.Type, value.Value), TStoredValue()};
}

// A stored numeric zero is not blank, so an insert that sets a field to 0 still lists it.
bool Blank(const TStoredValue& value) {
    if (std::holds_alternative<std::monostate>(value)) return true;
    const auto* text = std::get_if<std::string>(&value);
    return text && text->empty();
}

const char* KindText(TChangeKind kind) {
    switch (kind) {
        case TChangeKind::ckEdit:
            return kChangeEdit;
        case TChangeKind::ckInsert:
            return kChangeInsert;
        case TChangeKind::ckDelete:
            return kChangeDelete;
        case TChangeKind::ckNumber:
            return kChangeNumber;
    }
    return "";
}

// A substring test: with 250001 foreseen, the text "Faktura 250001" matches too. Empty numbers are
// skipped because find("") succeeds in every text and would mark every line.
bool HoldsForeseen(const std::string& text, const std::vector<std::string>& foreseen) {
    for (const std::string& number : foreseen)
        if (!number.empty() && text.find(number) != std::string::npos) return true;
    return false;
}

}  // namespace

std::vector<std::string> KeyFieldNames(const TMoneyTable& table) {
    std::vector<std::string> names;
    const std::vector<std::string> indexes = table.IndexDefinitions();
    if (!indexes.empty()) {
        int position = 1;
        // The position is carried from one call to the next; the empty name after the last field
        // ends the loop.
        for (std::string name = NextFieldName(indexes.front(), position); !name.empty();
             name = NextFieldName(indexes.front(), position))
            names.push_back(name);
    }
    // Added without asking whether the table has such a field: KeyText leaves out names it finds
    // neither in the row nor in the table.
    if (std::find(names.begin(), names.end(), "Doklad") == names.end()) names.push_back("Doklad");
    return names;
}

void AddJournalChange(TChangeList& list, const TJournalChange& change,
                      const std::vector<std::string>& foreseen) {
    // An insert is announced with row -1, so one that is only rehearsed shows an empty cell.
    const std::string row = change.RowNumber >= 0 ? std::to_string(change.RowNumber) : "";
    const std::string_view kind = KindText(change.Kind);
    const auto kindOf = [&](const std::string& value) {
        return foreseen.empty() || !HoldsForeseen(value, foreseen)
                   ? std::string(kind)
                   : std::string(kind) + kForeseenMark;
    };
    // An issued number makes one line: the series, taken from the field Rada, becomes the key, and
    // the note carries the number itself as the new value.
    if (change.Kind == TChangeKind::ckNumber) {
        std::string rada;
        for (const TJournalField& field : change.Fields)
            if (field.Field == "Rada") rada = StoredCsvText(field.Type, field.Old);
        list.Add(change.TableFile, row, "Rada=" + rada, kindOf(change.Note), "Doklad", "",
                 change.Note);
        return;
    }
    // An edit's fields are listed as given; nothing here compares old with new.
    for (const TJournalField& field : change.Fields) {
        std::string before, after;
        switch (change.Kind) {
            case TChangeKind::ckEdit:
                before = StoredCsvText(field.Type, field.Old);
                after = StoredCsvText(field.Type, field.New);
                break;
            case TChangeKind::ckInsert:
                // Announce puts an insert's values into Old, as for a delete, so they are read
                // from there and shown as the new value.
                if (Blank(field.Old)) continue;
                after = StoredCsvText(field.Type, field.Old);
                break;
            default:
                if (Blank(field.Old)) continue;
                before = StoredCsvText(field.Type, field.Old);
                break;
        }
        // The usual case passes the kind as a view and builds no string per field. In the other
        // case a delete is never marked, since its new value is empty.
        if (foreseen.empty())
            list.Add(change.TableFile, row, change.Note, kind, field.Field, before, after);
        else
            list.Add(change.TableFile, row, change.Note, kindOf(after), field.Field, before, after);
    }
}

TChangeCollector::TChangeCollector(const TMoneyS3Agenda& agenda, TChangeList* list)
    : FAgenda(agenda), FList(list), FAgendaFolder(agenda.AgendaFolder()) {}

void TChangeCollector::UnitBegins() {
    if (FList) FUnitStart = FList->Size();
}

void TChangeCollector::UnitLeftUnfinished() {
    // Copied from FUnitStart because the next UnitBegins overwrites that one.
    if (FList) FUnfinishedStart = FUnitStart;
}

void TChangeCollector::DropUnfinishedUnit() {
    // If the document began at 40 entries and failed at 47, the list goes back to 40. The mark is
    // then reset, so a second call removes nothing.
    if (FList && FUnfinishedStart) FList->Truncate(*FUnfinishedStart);
    FUnfinishedStart.reset();
}

// The key fields' values: from the announced row where it holds them (an edit's old values, an
// insert's or delete's whole row), else from the table's buffer (a field the edit leaves alone).
const std::vector<std::string>& TChangeCollector::KeyNames(const TMoneyTable& table) {
    // The returned reference points into FKeyNames and may dangle once another table's names are
    // appended, so use it before asking for the next table.
    for (const auto& [file, names] : FKeyNames)
        if (file == table.FileName()) return names;
    FKeyNames.emplace_back(table.FileName(), KeyFieldNames(table));
    return FKeyNames.back().second;
}

std::string TChangeCollector::KeyText(const TMoneyTable& table, const TJournalRow& values) {
    std::string text;
    for (const std::string& name : KeyNames(table)) {
        const auto given = std::find_if(values.begin(), values.end(),
                                        [&](const TJournalValue& v) { return v.Field == name; });
        std::string value;
        if (given != values.end()) {
            // Both sources go through ToStored and StoredCsvText, so a key reads the same whether
            // its value came from the announced row or from the buffer.
            value = StoredCsvText(given->Type, ToStored(given->Type, given->Value));
        } else if (const TMoneyField* field = table.FindField(name)) {
            const char type = table.TypeLetter(*field);
            value = StoredCsvText(type, ToStored(type, field->GetValue()));
        } else {
            continue;
        }
        // The separator is added only once a field has been written, so skipped names leave no
        // stray comma: "A=1, B=2".
        if (!text.empty()) text += ", ";
        text += name + "=" + value;
    }
    return text;
}

void TChangeCollector::Announce(const TMoneyTable& table, TChangeKind kind, int rowNumber,
                                const TJournalRow& oldValues, const TJournalRow* newValues) {
    std::string key = KeyText(table, oldValues);
    // The journal gets the key before its own Before call, which the callers make after Announce
    // returns. This happens without a list too.
    if (TRunJournal* journal = FAgenda.RecordingJournal()) journal->SetChangeNote(key);
    if (!FList) return;
    FChange = TJournalChange();
    FChange.TableFile = AgendaRelativePath(FAgendaFolder, table.FileName());
    FChange.Kind = kind;
    FChange.RowNumber = rowNumber;
    FChange.Note = std::move(key);
    FChange.Fields.reserve(oldValues.size());
    // The two rows are matched by position: newValues must hold the same fields in the same order
    // as oldValues, and at least as many.
    for (size_t i = 0; i < oldValues.size(); ++i) {
        FChange.Fields.push_back(StoredField(oldValues[i]));
        if (newValues)
            FChange.Fields.back().New = ToStored((*newValues)[i].Type, (*newValues)[i].Value);
    }
    FAnnounced = true;
}

void TChangeCollector::Commit() {
    // FAnnounced is set only when there is a list, so this test also protects the dereference of
    // FList below. Clearing it keeps a repeated outcome from listing the change twice.
    if (!FAnnounced) return;
    FAnnounced = false;
    AddJournalChange(*FList, FChange, FForeseen);
}

void TChangeCollector::Number(const std::string& volneCisFile, const std::string& rada,
                              const std::string& doklad, bool foreseen) {
    if (!FList) return;
    // Remembered before the line is added, so that the number's own line is marked as well.
    if (foreseen) FForeseen.push_back(doklad);
    // A local change, listed at once, so that a pending FChange is left untouched.
    TJournalChange change;
    change.TableFile = AgendaRelativePath(FAgendaFolder, volneCisFile);
    change.Kind = TChangeKind::ckNumber;
    change.Note = doklad;
    change.Fields.push_back({"Rada", 'C', rada, TStoredValue()});
    AddJournalChange(*FList, change, FForeseen);
}

void TChangeCollector::BeforeEdit(const TMoneyTable& table, int rowNumber,
                                  const TJournalRow& oldValues, const TJournalRow& newValues) {
    Announce(table, TChangeKind::ckEdit, rowNumber, oldValues, &newValues);
    if (TRunJournal* journal = FAgenda.RecordingJournal())
        journal->BeforeEdit(table, rowNumber, oldValues, newValues);
}

void TChangeCollector::BeforeInsert(const TMoneyTable& table, const TJournalRow& values) {
    Announce(table, TChangeKind::ckInsert, -1, values, nullptr);
    if (TRunJournal* journal = FAgenda.RecordingJournal()) journal->BeforeInsert(table, values);
}

void TChangeCollector::AfterInsert(const TMoneyTable& table, int rowNumber) {
    if (TRunJournal* journal = FAgenda.RecordingJournal()) journal->AfterInsert(table, rowNumber);
    // The row number is known only now and has to be set before Commit turns the change into
    // lines.
    FChange.RowNumber = rowNumber;
    Commit();
}

void TChangeCollector::BeforeDelete(const TMoneyTable& table, int rowNumber,
                                    const TJournalRow& values) {
    Announce(table, TChangeKind::ckDelete, rowNumber, values, nullptr);
    if (TRunJournal* journal = FAgenda.RecordingJournal())
        journal->BeforeDelete(table, rowNumber, values);
}

void TChangeCollector::AfterWrite(const TMoneyTable& table) {
    if (TRunJournal* journal = FAgenda.RecordingJournal()) journal->AfterWrite(table);
    Commit();
}

void TChangeCollector::WriteRefused(const TMoneyTable& table) {
    if (TRunJournal* journal = FAgenda.RecordingJournal()) journal->WriteRefused(table);
    // FChange may keep its old content: the next Announce starts from a fresh one.
    FAnnounced = false;
}

// The run journal is not told, since nothing was written.
void TChangeCollector::Rehearsed(const TMoneyTable& table) {
    (void)table;
    Commit();
}
