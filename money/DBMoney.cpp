// TMoneyTable: opening, closing, field definitions, fetching rows and navigation. Editing,
// keys, ranges, filters and the master link are in DBMoneyEdit.cpp.

#include "money/DBMoney.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <unordered_set>
#include <utility>

#include "base/ApplicationError.h"
#include "base/Format.h"
#include "base/Paths.h"
#include "base/Text.h"
#include "money/IndexText.h"
#include "money/MoneyBlobStream.h"
#include "money/RowOverlay.h"

namespace {

constexpr const char* kRecNo = "_RECNO_";
constexpr double kMsPerDay = 86400000.0;

// For its scope, the engine's reads only keep a copy of the row: filling in the fields of a row
// that nobody asked for yet tells the engine nothing about the fields its walk should carry.
class TCopyingRow {
public:
    explicit TCopyingRow(IBFFieldPeek* peek) : FPeek(peek) {
        if (FPeek) FPeek->SetCopyingRow(true);
    }
    ~TCopyingRow() {
        if (FPeek) FPeek->SetCopyingRow(false);
    }
    TCopyingRow(const TCopyingRow&) = delete;
    TCopyingRow& operator=(const TCopyingRow&) = delete;

private:
    IBFFieldPeek* FPeek;
};

TMoneyFieldKind KindOfLetter(char letter) {
    switch (letter) {
        case 'B':
            return fkBoolean;
        case 'C':
        case 'U':
            return fkText;
        case 'D':
        case 'Z':
            return fkDate;
        case 'E':
        case 'R':
            return fkFloat;
        case 'G':
            return fkGuid;
        case 'I':
            return fkSmallInt;
        case 'L':
            return fkInteger;
        case 'M':
            return fkMemo;
        case 'T':
        case 'Y':
            return fkTime;
        case 'V':
        case 'W':
            return fkWord;
        default:
            return fkUnknown;
    }
}

// The file name with its extension replaced by ".dat" (appended when there is none).
std::string DatFileName(const std::string& fileName) {
    const size_t slash = fileName.find_last_of('/');
    const size_t dot = fileName.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return fileName.substr(0, dot) + ".dat";
    return fileName + ".dat";
}

// Puts a text into a cell by the field's kind: Text and Guid are cut to the size; an empty memo
// is null. The text is taken over rather than copied: every engine read hands out its own.
// The routines below are where an engine value becomes a cell. Both ways a fetch reads a value
// (the engine's Variant and its by-number view) end in them, so the two cannot disagree on what
// a field of some kind holds.

// A text value: a Memo keeps it whole (an empty one stays null), any other kind is cut to the
// field's size in characters.
template <class TText>
void PutText(TFieldCell& cell, TText&& text, TMoneyFieldKind kind, int size) {
    if (kind == fkMemo) {
        if (text.empty()) return;
    } else if (text.size() > static_cast<size_t>(size) &&
               Utf8Length(text) > static_cast<size_t>(size)) {
        cell.Text = Utf8Left(text, size);
        cell.HasValue = true;
        return;
    }
    if constexpr (std::is_same_v<std::decay_t<TText>, std::string>)
        cell.Text = std::move(text);
    else
        cell.Text.assign(text);
    cell.HasValue = true;
}

// A whole number in a SmallInt, Word or Integer field: wrapped to the field's width.
void PutInteger(TFieldCell& cell, std::int64_t value, TMoneyFieldKind kind) {
    cell.Int = kind == fkSmallInt ? static_cast<std::int16_t>(value)
               : kind == fkWord   ? static_cast<std::uint16_t>(value)
                                  : static_cast<std::int32_t>(value);
    cell.HasValue = true;
}

void PutBoolean(TFieldCell& cell, bool value) {
    cell.Int = value ? 1 : 0;
    cell.HasValue = true;
}

void PutFloat(TFieldCell& cell, double value) {
    cell.Float = value;
    cell.HasValue = true;
}

// A date field keeps the day number, a time field the milliseconds of the day.
void PutDate(TFieldCell& cell, TDateTime value, TMoneyFieldKind kind) {
    cell.Int = kind == fkDate ? DateTimeToDayNumber(value) : MillisecondsOfDay(value);
    cell.HasValue = true;
}

void PutVariantText(TFieldCell& cell, Variant&& value, TMoneyFieldKind kind, int size) {
    if (std::string* text = value.TextPtr()) return PutText(cell, std::move(*text), kind, size);
    PutText(cell, value.AsText(), kind, size);
}

// Fills a cell from an engine value by the field's kind, converting the value as needed.
void PutValue(TFieldCell& cell, Variant&& value, TMoneyFieldKind kind, int size) {
    if (value.IsEmpty()) return;
    switch (kind) {
        case fkText:
        case fkGuid:
        case fkMemo:
            return PutVariantText(cell, std::move(value), kind, size);
        case fkSmallInt:
        case fkWord:
        case fkInteger:
            return PutInteger(cell, value.AsInteger(), kind);
        case fkBoolean:
            return PutBoolean(cell, value.AsBoolean());
        case fkFloat:
            return PutFloat(cell, value.AsDouble());
        case fkDate:
        case fkTime:
            return PutDate(cell, value.AsDate(), kind);
        case fkUnknown:
            return;
    }
}

// PutValue for the plain values of a by-number read; false, with the cell untouched, for any
// other pair of value and kind, which then takes the Variant path and its conversions.
bool PutView(TFieldCell& cell, const TFieldValueView& value, TMoneyFieldKind kind, int size) {
    using V = TFieldValueView;
    switch (kind) {
        case fkText:
        case fkGuid:
        case fkMemo:
            if (value.Kind != V::fvText) break;
            PutText(cell, value.Text, kind, size);
            return true;
        case fkSmallInt:
        case fkWord:
        case fkInteger:
            if (value.Kind != V::fvInteger) break;
            PutInteger(cell, value.Integer, kind);
            return true;
        case fkBoolean:
            if (value.Kind != V::fvBoolean) break;
            PutBoolean(cell, value.Boolean);
            return true;
        case fkFloat:
            if (value.Kind != V::fvDouble) break;
            PutFloat(cell, value.Double);
            return true;
        case fkDate:
        case fkTime:
            if (value.Kind != V::fvDate) break;
            PutDate(cell, value.Date, kind);
            return true;
        case fkUnknown:
            break;
    }
    // An empty value leaves every kind null, as PutValue does.
    return value.Kind == V::fvEmpty;
}

}  // namespace

std::string NextFieldName(std::string_view list, int& position) {
    const size_t start = position > 0 ? static_cast<size_t>(position - 1) : 0;
    if (start >= list.size()) return {};
    size_t end = list.find(';', start);
    if (end == std::string_view::npos) {
        position = static_cast<int>(list.size()) + 1;
        return std::string(list.substr(start));
    }
    position = static_cast<int>(end) + 2;
    return std::string(list.substr(start, end - start));
}

// ---------------------------------------------------------------------------------------------
// construction and properties

TMoneyTable::TMoneyTable() = default;

TMoneyTable::~TMoneyTable() {
    try {
        Close();
    } catch (const std::exception& error) {
        // A destructor cannot pass the error on; the user still gets to read it.
        HandleApplicationException(error);
    }
    for (TMoneyTable* detail : FDetails) {
        detail->FMasterSource = nullptr;
        detail->FMasterLink = TMasterLink();
    }
    if (FMasterSource) {
        auto& siblings = FMasterSource->FDetails;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TMoneyTable::Fail(const std::string& message) const {
    // The file as it lies on disk (VFaktury.dat), not as the caller spelt it (VFaktury.DAT).
    throw EBFError(FFileName.empty() ? message
                                     : message + " (tabulkový soubor " +
                                           ResolvePathCase(DatFileName(FFileName)).string() + ")");
}

void TMoneyTable::CheckInactive() const {
    if (FOpen) Fail("Operaci nelze provést na otevřené tabulce");
}

void TMoneyTable::CheckActive() const {
    if (!FOpen) Fail("Operaci nelze provést na zavřené tabulce");
}

void TMoneyTable::SetFileName(const std::string& value) {
    CheckInactive();
    FFileName = value;
}

void TMoneyTable::SetReadOnly(bool value) {
    CheckInactive();
    FReadOnly = value;
}

void TMoneyTable::SetExclusive(bool value) {
    CheckInactive();
    FExclusive = value;
}

// ---------------------------------------------------------------------------------------------
// opening and closing

void TMoneyTable::Open() {
    if (FOpen) return;
    Notify(BeforeOpen);
    try {
        OpenCursor();
        SetState(stBrowse);
        ClearBuffers();
        GetNextRecord();
        FBof = true;
    } catch (...) {
        SetState(stClosed);
        try {
            CloseCursor();
        } catch (...) {
            // The failure that stopped the opening is the one the caller must see.
        }
        throw;
    }
    for (TMoneyTable* detail : FDetails) detail->UpdateMasterLink();
    UpdateMasterLink();
    Notify(AfterOpen);
    if (!IsEmpty()) Notify(AfterScroll);
}

void TMoneyTable::SetOverlay(std::shared_ptr<const TRowOverlay> overlay) {
    CheckInactive();
    FOverlay = std::move(overlay);
}

void TMoneyTable::OpenCursor() {
    FIndexDefinitions.clear();
    FComInitialized = CoInitialize() >= 0;
    FEngine = CoBFTable::Create();
    if (FOverlay) FEngine = OverlaidTable(std::move(FEngine), FOverlay);
    FPeek = dynamic_cast<IBFFieldPeek*>(FEngine.get());
    FMatchWalk = dynamic_cast<IBFConditionalWalk*>(FEngine.get());
    // Files made on Windows keep their own spelling of folders and extensions.
    FEngine->SetTablePath(ResolvePathCase(DatFileName(FFileName)).string());
    CheckEngineStatus(FEngine->ActivateTable(Variant(FEngine->GetTablePath())));
    BuildDefinitions();
    CreateFields();
    FFilter = CoBFFilter::Create();
    const int indexStatus = FEngine->SelectIndex(EngineFieldList(FIndexFieldNames));
    if (indexStatus == bsInvalidIndex) Fail(InvalidIndexText(*this, FIndexFieldNames));
    CheckEngineStatus(indexStatus);
    if (FExclusive) {
        CheckEngineStatus(FEngine->LockTable());
        FTableLocked = true;
    }
    if (FMatchWalk && !FWalkTests.empty()) FMatchWalk->SetWalkCondition(FWalkTests);
    FOpen = true;
    for (TKeyBuffer& key : FKeyBuffers) InitKeyBuffer(key);
    FKeyBuffer = &FKeyBuffers[kiLookup];
    InternalFirst();
}

void TMoneyTable::BuildDefinitions() {
    FDefinitions.clear();
    FDefinitions.push_back({kRecNo, fkInteger, 0, true});
    const int count = FEngine->GetFieldCount();
    FSlots.assign(static_cast<size_t>(std::max(count, 0)) + 1, TFieldSlot());
    // The names taken so far, folded as SameText compares them: a table of a hundred fields
    // would otherwise compare every name with every earlier one, which cost more than the rest
    // of opening the table.
    std::unordered_set<std::string> taken{FoldCase(kRecNo)};
    for (int i = 0; i < count; ++i) {
        TFieldSlot& slot = FSlots[i + 1];
        slot.Name = Utf8Left(FEngine->GetFieldName(i), 10);
        const std::string type = FEngine->GetFieldType(i);
        slot.Letter = type.empty() ? ' ' : type.front();
        slot.Size = static_cast<std::uint8_t>(FEngine->GetFieldSize(i) & 0xFF);

        TDefinition definition;
        definition.Name = slot.Name;
        for (int counter = 1;; ++counter) {
            if (taken.insert(FoldCase(definition.Name)).second) break;
            definition.Name = Format("%s[%d]", {slot.Name, counter});
        }
        definition.Kind = KindOfLetter(slot.Letter);
        definition.Size = definition.Kind == fkText   ? slot.Size
                          : definition.Kind == fkGuid ? 38
                                                      : 0;
        definition.ReadOnly = slot.Letter == 'Y' || slot.Letter == 'Z';
        FDefinitions.push_back(std::move(definition));
    }
}

void TMoneyTable::CreateFields() {
    FIndexFields.clear();
    static std::atomic<std::uint64_t> serials{0};
    FFieldsSerial = ++serials;
    FFields.clear();
    FFieldsByName.clear();
    FFieldsByFoldedName.clear();
    FFetchSteps.clear();
    FStepOfDefinition.assign(FDefinitions.size(), -1);
    for (size_t d = 0; d < FDefinitions.size(); ++d) {
        const TDefinition& definition = FDefinitions[d];
        if (definition.Kind == fkUnknown) continue;
        FFields.push_back(std::make_unique<TMoneyField>(*this, static_cast<int>(d), definition.Name,
                                                        definition.Kind, definition.Size,
                                                        definition.ReadOnly));
        const TMoneyField& field = *FFields.back();
        FFieldsByName.emplace(field.Name(), FFields.back().get());
        FFieldsByFoldedName.emplace(FoldCase(field.Name()), FFields.back().get());
        TFetchSource source = fsValue;
        if (field.Name().find('[') != std::string::npos)
            source = fsNone;
        else if (field.Name() == kRecNo)
            source = fsRecNo;
        else if (field.Kind() == fkGuid)
            source = fsGuid;
        else if (FSlots[d].Letter == 'U')
            source = fsWide;
        FStepOfDefinition[d] = static_cast<int>(FFetchSteps.size());
        FFetchSteps.push_back({static_cast<int>(d), source, field.Kind(), field.Size(), &field});
    }
    for (TRowBuffer& buffer : FBuffers) {
        buffer.Cells.assign(FDefinitions.size(), TFieldCell());
        ResetRow(buffer);
    }
}

void TMoneyTable::Close() {
    if (!FOpen && FState == stClosed && !FEngine) return;
    Notify(BeforeClose);
    SetState(stClosed);
    CloseCursor();
    for (TMoneyTable* detail : FDetails) detail->UpdateMasterLink();
    Notify(AfterClose);
}

void TMoneyTable::CloseCursor() {
    ++FOpenGeneration;
    FFieldsSerial = 0;
    for (TKeyBuffer& key : FKeyBuffers) key = TKeyBuffer();
    FKeyBuffer = &FKeyBuffers[kiLookup];
    FLazy = -1;
    FFetchSteps.clear();
    FStepOfDefinition.clear();
    FFieldsByName.clear();
    FFieldsByFoldedName.clear();
    FIndexFields.clear();
    FFields.clear();
    for (TRowBuffer& buffer : FBuffers) buffer = TRowBuffer();
    FChangedFields.reset();
    FOpen = false;
    FHasRow = false;
    FCursorInSync = false;
    FEof = FBof = true;
    FFirstPending = FLastPending = false;
    FMasterLink.Active = false;
    FMasterLink.Fields.clear();
    ReleaseEngine();
}

void TMoneyTable::ReleaseEngine() {
    // Every release step runs even when one fails, so that neither the engine object nor the
    // thread initialisation is left behind; the first failure is passed on afterwards.
    std::exception_ptr failure;
    if (FEngine) {
        if (FTableLocked) {
            FTableLocked = false;
            try {
                CheckEngineStatus(FEngine->UnlockTable());
            } catch (...) {
                failure = std::current_exception();
            }
        }
        try {
            FEngine->PrepareDeactivate(0);
            FEngine->DeactivateTable();
            FEngine->SetFilter(nullptr);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        FPeek = nullptr;
        FMatchWalk = nullptr;
        FEngine.reset();
    }
    FFilter.reset();
    if (FComInitialized) {
        FComInitialized = false;
        CoUninitialize();
    }
    if (failure) std::rethrow_exception(failure);
}

std::vector<std::string> TMoneyTable::IndexDefinitions() const {
    CheckActive();
    if (FIndexDefinitions.empty()) {
        const int count = FEngine->GetIndexCount();
        for (int i = 0; i < count; ++i) {
            const std::string codes = FEngine->GetIndexFields(i);
            std::string fields;
            const size_t taken = std::min<size_t>(codes.size(), 12);
            for (size_t j = 0; j < taken; ++j) {
                const size_t definition = static_cast<unsigned char>(codes[j]) + 1u;
                if (j > 0) fields += ';';
                if (definition < FDefinitions.size()) fields += FDefinitions[definition].Name;
            }
            FIndexDefinitions.push_back(fields);
        }
    }
    return FIndexDefinitions;
}

// ---------------------------------------------------------------------------------------------
// statuses and engine values

int TMoneyTable::CheckEngineStatus(int status) const {
    switch (status) {
        case bsError:
            Fail("Tabulku nebo řádek právě používá jiný program, nebo byl řádek mezitím smazán");
        case bsUserError:
            Fail("Chybné použití tabulky");
        case bsAlreadyOpened:
            Fail("Tabulka je už otevřena");
        case bsUnsupportedType:
            Fail("Nepodporovaný typ pole");
        case bsInvalidIndex:
            Fail("Neplatný index");
        default:
            return status;
    }
}

Variant TMoneyTable::FieldToEngineValue(const std::vector<TFieldCell>& cells,
                                        const TMoneyField& field, bool searchForm) const {
    const TFieldCell& cell = cells[field.Definition()];
    if (!cell.HasValue) return Variant();
    switch (field.Kind()) {
        case fkText:
        case fkMemo:
            return Variant(cell.Text);
        case fkGuid:
            return Variant(searchForm ? FEngine->GuidSearchText(cell.Text) : cell.Text);
        case fkSmallInt:
            return Variant(static_cast<int>(static_cast<std::int16_t>(cell.Int)));
        case fkInteger:
            return Variant(static_cast<int>(static_cast<std::int32_t>(cell.Int)));
        case fkWord:
            return Variant(static_cast<int>(static_cast<std::uint16_t>(cell.Int)));
        case fkBoolean:
            return Variant(cell.Int != 0);
        case fkFloat:
            return Variant(cell.Float);
        case fkDate:
            return Variant::FromDate(DayNumberToDateTime(static_cast<int>(cell.Int)));
        case fkTime:
            return Variant::FromDate(static_cast<double>(cell.Int) / kMsPerDay);
        case fkUnknown:
            break;
    }
    return Variant();
}

std::string TMoneyTable::EngineFieldList(const std::string& names) const {
    std::string result = names;
    std::replace(result.begin(), result.end(), ';', '+');
    return result;
}

// ---------------------------------------------------------------------------------------------
// the generic cursor machinery

void TMoneyTable::SetState(TMoneyTableState state) {
    if (state != stEdit) FUnheld = false;
    if (FState != state) {
        FState = state;
        FModified = false;
    }
}

void TMoneyTable::CheckBrowseMode() {
    CheckActive();
    switch (FState) {
        case stEdit:
        case stInsert:
            if (FModified)
                Post();
            else
                Cancel();
            break;
        case stKeyEntry:
            Post();
            break;
        default:
            break;
    }
}

void TMoneyTable::ClearBuffers() {
    FHasRow = false;
    FCursorInSync = false;
    FBof = FEof = true;
}

void TMoneyTable::ActivateBuffer() {
    FHasRow = true;
    FCursorInSync = true;
    FBof = FEof = false;
}

void TMoneyTable::ResetRow(TRowBuffer& buffer) const {
    for (TFieldCell& cell : buffer.Cells) cell.Clear();
    buffer.RowNumber = -1;
    buffer.Flag = bfCurrent;
    buffer.Lazy = false;
}

void TMoneyTable::SetToRecord(const TRowBuffer& buffer) {
    switch (buffer.Flag) {
        case bfBOF:
            InternalFirst();
            break;
        case bfEOF:
            InternalLast();
            break;
        default:
            FFirstPending = FLastPending = false;
            CheckEngineStatus(Engine()->MoveToRow(buffer.RowNumber));
            break;
    }
}

void TMoneyTable::UpdateCursorPos() {
    if (FHasRow && !FCursorInSync) {
        SetToRecord(Current());
        FCursorInSync = true;
    }
}

void TMoneyTable::InternalFirst() {
    IBFTable7* engine = Engine();
    CheckEngineStatus(FMatching && FMatchWalk ? FMatchWalk->MoveFirstMatching()
                                              : engine->MoveFirstRow());
    FFirstPending = true;
}

void TMoneyTable::InternalLast() {
    CheckEngineStatus(Engine()->MoveLastRow());
    FLastPending = true;
}

TMoneyTable::TGetResult TMoneyTable::FetchRow(TRowBuffer& buffer, TGetMode mode, bool doCheck,
                                              bool lazy) {
    // Only a walk's or a seek's fetch may leave a row to be read lazily, and only with by-number
    // reads.
    lazy = lazy && FPeek;
    if (!lazy)
        SettleLazyRow();
    else if (FLazy >= 0 && &FBuffers[FLazy] == &buffer)
        FLazy = -1;  // about to be filled again: what it held is no longer wanted
    TGetResult result = grOK;
    // A move from a row finds the view's end by itself, and an engine that stands on a row has
    // rows: the count (a read of a whole index for a large table, which the engine may have to
    // take again after another program's commit) decides only where nothing moves and the
    // engine stands on no row. A walk and a seek that found its row thus never ask it.
    const bool moving = (mode == gmNext && !FFirstPending) || (mode == gmPrior && !FLastPending);
    const bool askCount = !moving && (FEngine->GetPastEnd() || FEngine->GetBeforeStart());
    if (askCount && FEngine->GetRowCount() <= 0) {
        result = grEOF;
    } else {
        switch (mode) {
            case gmNext:
                if (!FFirstPending && (FMatching && FMatchWalk ? FMatchWalk->MoveNextMatching()
                                                               : FEngine->MoveNextRow()) != bsOk)
                    result = grError;
                if (FEngine->GetPastEnd()) result = grEOF;
                break;
            case gmPrior:
                if (!FLastPending && FEngine->MovePriorRow() != bsOk) result = grError;
                if (FEngine->GetBeforeStart()) result = grBOF;
                break;
            case gmCurrent:
                if (FEngine->GetPastEnd() && FEngine->GetBeforeStart()) result = grError;
                break;
        }
        if (result == grOK) {
            // No computed fields exist, so the base's computed-field step has nothing to do.
            if (lazy) {
                // The engine stands on the row: its fields are read from there when first
                // asked for, as long as nothing moves the engine in between (Engine()).
                buffer.Lazy = true;
                buffer.Loaded.assign(FDefinitions.size(), 0);
                FLazy = static_cast<int>(&buffer - FBuffers);
            } else {
                ReadFields(buffer);
            }
            buffer.Flag = bfCurrent;
            buffer.RowNumber = FEngine->GetRowNumber();
        }
    }
    if (result == grError && doCheck) Fail("Neplatný záznam");
    FFirstPending = result == grBOF;
    FLastPending = result == grEOF;
    return result;
}

void TMoneyTable::ReadFields(TRowBuffer& buffer) {
    ResetRow(buffer);
    const TCopyingRow copying(FPeek);
    for (const TFetchStep& step : FFetchSteps) ReadField(buffer, step);
}

// Reads one field of the engine's current row into its cell (the row number for _RECNO_).
void TMoneyTable::ReadField(TRowBuffer& buffer, const TFetchStep& step) const {
    TFieldCell& cell = buffer.Cells[step.Definition];
    cell.Clear();
    switch (step.Source) {
        case fsNone:
            return;
        case fsRecNo:
            // A lazy row keeps the number the engine gave when the row was fetched.
            cell.Int = buffer.Lazy ? buffer.RowNumber : FEngine->GetRowNumber();
            cell.HasValue = true;
            return;
        default:
            break;
    }
    // A field that cannot be read stays null; the rest of the row is still filled.
    try {
        switch (step.Source) {
            case fsGuid:
                PutText(cell, FEngine->GetGuidText(step.Field->Name()), step.Kind, step.Size);
                break;
            case fsWide:
                PutText(cell, FEngine->GetWideText(step.Field->Name()), step.Kind, step.Size);
                break;
            default: {
                // The engine's own field number: definitions follow the engine's fields after
                // _RECNO_.
                TFieldValueView view;
                if (FPeek && FPeek->PeekFieldValue(step.Definition - 1, view) &&
                    PutView(cell, view, step.Kind, step.Size))
                    break;
                PutValue(cell, FEngine->GetFieldValue(step.Field->Name()), step.Kind, step.Size);
                break;
            }
        }
    } catch (const Exception&) {
        cell.Clear();
    }
    FEngine->GetLastStatus();
}

// Reads what a lazily fetched row has not read yet, while the engine still stands on it.
void TMoneyTable::SettleLazyRow() {
    if (FLazy < 0) return;
    TRowBuffer& buffer = FBuffers[FLazy];
    FLazy = -1;
    if (!buffer.Lazy) return;
    const TCopyingRow copying(FPeek);
    for (const TFetchStep& step : FFetchSteps)
        if (!buffer.Loaded[step.Definition]) ReadField(buffer, step);
    buffer.Lazy = false;
}

// A walk's move that found no row leaves the current row current while the engine has left
// it: the engine goes back to the row to read what the row has not read yet. The cursor stays
// out of sync, so the next move puts the engine on the row as before. False when the row is
// gone meanwhile (its unread fields then stay null).
bool TMoneyTable::RecoverLazyRow() {
    TRowBuffer& buffer = Current();
    if (!buffer.Lazy) return true;
    FLazy = -1;
    const bool back = FEngine->MoveToRow(buffer.RowNumber) == bsOk;
    const TCopyingRow copying(FPeek);
    for (const TFetchStep& step : FFetchSteps) {
        if (buffer.Loaded[step.Definition]) continue;
        if (back)
            ReadField(buffer, step);
        else
            buffer.Cells[step.Definition].Clear();
    }
    buffer.Lazy = false;
    return back;
}

// After a seek that found nothing (or failed), a current row still read lazily gets the engine
// back: the engine keeps the row a seek left as it held it, so the lazy reads go on with the
// same values. Never throws: a row the engine cannot find again keeps its unread fields null.
void TMoneyTable::ReturnToLazyRow() noexcept {
    if (FLazy < 0 || FLazy != FCurrent || !FHasRow) return;
    TRowBuffer& buffer = Current();
    bool back = false;
    try {
        back = FEngine->MoveToRow(buffer.RowNumber) == bsOk;
    } catch (...) {
        back = false;
    }
    if (back) {
        FCursorInSync = true;
        return;
    }
    FLazy = -1;
    for (const TFetchStep& step : FFetchSteps)
        if (!buffer.Loaded[step.Definition]) buffer.Cells[step.Definition].Clear();
    buffer.Lazy = false;
}

bool TMoneyTable::GetNextRecord() {
    return GetRecordToward(gmNext);
}

bool TMoneyTable::GetPriorRecord() {
    return GetRecordToward(gmPrior);
}

// Fetches the next or prior row into the spare buffer, which then becomes the current one.
bool TMoneyTable::GetRecordToward(TGetMode mode) {
    UpdateCursorPos();
    if (FetchRow(Spare(), mode, true, true) == grOK) {
        FCurrent = 1 - FCurrent;
        if (!FHasRow) ActivateBuffer();
        FCursorInSync = true;
        return true;
    }
    if (FHasRow) RecoverLazyRow();
    CursorPosChanged();
    return false;
}

void TMoneyTable::Resync(bool exact, bool lazy) {
    if (exact) {
        CursorPosChanged();
        if (FetchRow(Spare(), gmCurrent, true, lazy) != grOK) Fail("Záznam nenalezen");
    } else if (FetchRow(Spare(), gmCurrent, false, lazy) != grOK &&
               FetchRow(Spare(), gmNext, false) != grOK &&
               FetchRow(Spare(), gmPrior, false) != grOK) {
        ClearBuffers();
        NotifyDetails(nullptr);
        return;
    }
    FCurrent = 1 - FCurrent;
    ActivateBuffer();
    NotifyDetails(nullptr);
}

// ---------------------------------------------------------------------------------------------
// navigation

void TMoneyTable::First() {
    CheckBrowseMode();
    Notify(BeforeScroll);
    ClearBuffers();
    try {
        InternalFirst();
        GetNextRecord();
    } catch (...) {
        FBof = true;
        throw;
    }
    FBof = true;
    NotifyDetails(nullptr);
    Notify(AfterScroll);
}

void TMoneyTable::Last() {
    CheckBrowseMode();
    Notify(BeforeScroll);
    ClearBuffers();
    try {
        InternalLast();
        GetPriorRecord();
    } catch (...) {
        FEof = true;
        throw;
    }
    FEof = true;
    NotifyDetails(nullptr);
    Notify(AfterScroll);
}

void TMoneyTable::Next() {
    MoveBy(1);
}

namespace {

// Marks the moves within its life as matching ones.
class TMatchingMoves {
public:
    explicit TMatchingMoves(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TMatchingMoves() { FFlag = false; }
    TMatchingMoves(const TMatchingMoves&) = delete;
    TMatchingMoves& operator=(const TMatchingMoves&) = delete;

private:
    bool& FFlag;
};

}  // namespace

void TMoneyTable::SetWalkCondition(std::vector<TWalkTest> tests) {
    if (FOpen && FMatchWalk) FMatchWalk->SetWalkCondition(tests);
    FWalkTests = std::move(tests);
}

bool TMoneyTable::CertainWalkTest(size_t index) const {
    if (!FOpen || !FMatchWalk || index >= FWalkTests.size() || !FMatchWalk->CertainWalkTest(index))
        return false;
    const TWalkTest& test = FWalkTests[index];
    const TMoneyField* field = FindField(test.Field);
    if (!field || FStepOfDefinition[field->Definition()] < 0) return false;
    const TFetchStep& step = FFetchSteps[FStepOfDefinition[field->Definition()]];
    if (step.Source != fsValue) return false;
    switch (test.Kind) {
        case TWalkTest::wtFalse:
        case TWalkTest::wtTrue:
            return step.Kind == fkBoolean;
        case TWalkTest::wtIntegerIn:
            // The dataset wraps a stored number to its field's width: a number within a 32-bit
            // range reads unchanged in an Integer field.
            return step.Kind == fkInteger && test.Low >= std::numeric_limits<std::int32_t>::min() &&
                   test.High <= std::numeric_limits<std::int32_t>::max();
        case TWalkTest::wtPrefix:
            // A text longer than the field is cut to its length in characters: one that begins
            // with a prefix no longer than that still does once cut.
            return step.Kind == fkText && Utf8Length(test.Text) <= static_cast<size_t>(step.Size);
    }
    return false;
}

void TMoneyTable::FirstMatching() {
    const TMatchingMoves matching(FMatching);
    First();
}

void TMoneyTable::NextMatching() {
    const TMatchingMoves matching(FMatching);
    Next();
}

void TMoneyTable::Prior() {
    MoveBy(-1);
}

void TMoneyTable::MoveBy(int distance) {
    CheckBrowseMode();
    Notify(BeforeScroll);
    if ((distance > 0 && FEof) || (distance < 0 && FBof)) return;
    FBof = FEof = false;
    if (distance > 0) {
        if (!GetNextRecord()) FEof = true;
    } else {
        if (!GetPriorRecord()) FBof = true;
    }
    NotifyDetails(nullptr);
    Notify(AfterScroll);
}

void TMoneyTable::Refresh() {
    CheckBrowseMode();
    Notify(BeforeRefresh);
    UpdateCursorPos();
    Resync(false);
    Notify(AfterRefresh);
}

int TMoneyTable::RowCount() {
    CheckActive();
    return Engine()->GetRowCount();
}

int TMoneyTable::RowNumber() const {
    CheckActive();
    return FHasRow ? Current().RowNumber : -1;
}

void TMoneyTable::GoToRowNumber(int rowNumber) {
    CheckBrowseMode();
    if (rowNumber == RowNumber()) return;
    Notify(BeforeScroll);
    if (Engine()->MoveToRow(rowNumber) == bsOk) {
        Resync(false);
        Notify(AfterScroll);
    } else {
        // The engine may have left its row: the next relative move puts it back first.
        CursorPosChanged();
    }
}

TBookmark TMoneyTable::GetBookmark() const {
    if (!FOpen || !FHasRow || FState == stKeyEntry) return std::nullopt;
    if (Current().Flag != bfCurrent && Current().Flag != bfInserted) return std::nullopt;
    return Current().RowNumber;
}

void TMoneyTable::GotoBookmark(const TBookmark& bookmark) {
    if (!bookmark) return;
    CheckBrowseMode();
    Notify(BeforeScroll);
    FFirstPending = FLastPending = false;
    CheckEngineStatus(Engine()->MoveToRow(*bookmark));
    Resync(true);
    Notify(AfterScroll);
}

int TMoneyTable::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    if (!a && !b) return 0;
    if (!a) return 1;
    if (!b) return -1;
    return *a < *b ? -1 : *a > *b ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// fields

TMoneyField* TMoneyTable::FindField(std::string_view name) const {
    // Callers mostly spell names as the table does: that lookup neither folds nor allocates.
    const auto exact = FFieldsByName.find(name);
    if (exact != FFieldsByName.end()) return exact->second;
    const auto found = FFieldsByFoldedName.find(FoldCase(name));
    return found == FFieldsByFoldedName.end() ? nullptr : found->second;
}

TMoneyField& TMoneyTable::FieldNamed(std::string_view name) const {
    if (TMoneyField* field = FindField(name)) return *field;
    Fail(Format("Pole '%s' neexistuje", {name}));
}

TMoneyField& TMoneyTable::FieldAt(int index) const {
    if (index < 0 || index >= FieldTotal()) Fail("Číslo pole mimo rozsah");
    return *FFields[index];
}

const TFieldCell* TMoneyTable::ActiveCell(int definition) const {
    switch (FState) {
        case stBrowse:
            if (!FHasRow) return nullptr;
            [[fallthrough]];
        case stEdit:
        case stInsert: {
            // An unheld edit's row may still be read lazily, as while browsing.
            TRowBuffer& buffer = FBuffers[FCurrent];
            if (buffer.Lazy && !buffer.Loaded[definition]) {
                const int step = FStepOfDefinition[definition];
                if (step >= 0) ReadField(buffer, FFetchSteps[step]);
                buffer.Loaded[definition] = 1;
            }
            return &buffer.Cells[definition];
        }
        case stKeyEntry:
            return &FKeyBuffer->Cells[definition];
        case stClosed:
            break;
    }
    return nullptr;
}

void TMoneyTable::StoreFieldCell(const TMoneyField& field, const TFieldCell& cell) {
    const int definition = field.Definition();
    switch (FState) {
        case stEdit:
        case stInsert:
            Current().Cells[definition] = cell;
            if (Current().Lazy) Current().Loaded[definition] = 1;
            // A field cleared during an edit is sent as null, so that the row loses its old
            // value; a new row's unset fields keep the engine's defaults instead.
            if ((cell.HasValue || FState == stEdit) && FChangedFields)
                (*FChangedFields)[definition] = true;
            break;
        case stKeyEntry:
            FKeyBuffer->Cells[definition] = cell;
            break;
        default:
            Fail("Tabulka není v režimu úprav ani vkládání");
    }
    FieldChanged(field);
}

void TMoneyTable::FieldChanged(const TMoneyField& field) {
    FModified = true;
    if (FState != stKeyEntry) NotifyDetails(&field);
}
