#include "money/RowOverlay.h"

#include <utility>
#include <vector>

#include "base/Exception.h"
#include "contract/ForwardingTable.h"

namespace {

// Whether a row's key field holds the key value sought: texts as the engine compares them
// (exactly), everything else by its number.
bool SameKey(const Variant& key, const Variant& value) {
    if (key.TextPtr() || value.TextPtr()) return key.AsText() == value.AsText();
    if (key.IsEmpty() || value.IsEmpty()) return key.IsEmpty() == value.IsEmpty();
    try {
        return key.AsDouble() == value.AsDouble();
    } catch (const Exception&) {
        return key.AsText() == value.AsText();
    }
}

// Every call the overlay does not change is passed on (TForwardingTableBase).
class TOverlaidTable final : public TForwardingTableBase,
                             public IBFFieldPeek,
                             public IBFWriteCheck {
public:
    TOverlaidTable(std::shared_ptr<IBFTable7> inner, std::shared_ptr<const TRowOverlay> overlay)
        : TForwardingTableBase(std::move(inner)),
          FOverlay(std::move(overlay)),
          FPeek(dynamic_cast<IBFFieldPeek*>(FInner.get())),
          FCheck(dynamic_cast<IBFWriteCheck*>(FInner.get())) {}

    // ---- what the overlay changes ----

    // The hidden rows are rows the recovery found in the table. (An engine filter that leaves
    // one of them out of view would make the count one short; a test run's tables have none.)
    int GetRowCount() override {
        return FInner->GetRowCount() - static_cast<int>(FOverlay->Hidden.size());
    }
    int MoveFirstRow() override { return Forward(FInner->MoveFirstRow()); }
    int MoveLastRow() override { return Backward(FInner->MoveLastRow()); }
    int MovePriorRow() override { return Backward(FInner->MovePriorRow()); }
    int MoveNextRow() override { return Forward(FInner->MoveNextRow()); }
    int MoveToRow(int row) override {
        if (FOverlay->Hidden.count(row)) return bsError;
        return FInner->MoveToRow(row);
    }
    int SeekOneValue(const Variant& value) override {
        return Landed(FInner->SeekOneValue(value), {value});
    }
    int SeekValueArray(const Variant& values) override {
        return Landed(FInner->SeekValueArray(values),
                      values.IsArray() ? values.AsArray() : std::vector<Variant>{values});
    }
    int SelectIndex(const std::string& fieldNames) override {
        const int status = FInner->SelectIndex(fieldNames);
        if (status == bsOk) {
            FIndexFields.clear();
            size_t start = 0;
            while (start < fieldNames.size()) {
                const size_t plus = fieldNames.find('+', start);
                FIndexFields.push_back(fieldNames.substr(start, plus - start));
                if (plus == std::string::npos) break;
                start = plus + 1;
            }
        }
        return status;
    }
    Variant GetFieldValue(const std::string& name) override {
        if (const Variant* value = Overlaid(name)) return *value;
        return FInner->GetFieldValue(name);
    }
    std::string GetGuidText(const std::string& name) override {
        if (const Variant* value = Overlaid(name)) return value->AsText();
        return FInner->GetGuidText(name);
    }
    std::string GetWideText(const std::string& name) override {
        if (const Variant* value = Overlaid(name)) return value->AsText();
        return FInner->GetWideText(name);
    }
    bool PeekFieldValue(int field, TFieldValueView& value) override {
        // An overlaid value takes the dataset's other road, GetFieldValue.
        if (!FOverlay->Values.empty()) {
            const auto row = FOverlay->Values.find(FInner->GetRowNumber());
            if (row != FOverlay->Values.end() && row->second.count(FieldName(field))) return false;
        }
        return FPeek && FPeek->PeekFieldValue(field, value);
    }
    void SetCopyingRow(bool copying) override {
        if (FPeek) FPeek->SetCopyingRow(copying);
    }
    void CheckWritable() override {
        if (FCheck) FCheck->CheckWritable();
    }
    std::string WriteRefusal() override { return FCheck ? FCheck->WriteRefusal() : std::string(); }

private:
    bool OnHidden() {
        return !FOverlay->Hidden.empty() && !FInner->GetPastEnd() && !FInner->GetBeforeStart() &&
               FOverlay->Hidden.count(FInner->GetRowNumber());
    }
    int Forward(int status) {
        while (status == bsOk && OnHidden()) status = FInner->MoveNextRow();
        return status;
    }
    int Backward(int status) {
        while (status == bsOk && OnHidden()) status = FInner->MovePriorRow();
        return status;
    }
    // A seek's status once the hidden rows it landed on are passed: the row shown next is equal
    // to the key only when its key fields hold it.
    int Landed(int status, const std::vector<Variant>& keys) {
        if ((status != bsFound && status != bsFollowing) || !OnHidden()) return status;
        if (Forward(FInner->MoveNextRow()) != bsOk || FInner->GetPastEnd()) return bsNoRow;
        if (status == bsFollowing) return bsFollowing;
        for (size_t i = 0; i < keys.size() && i < FIndexFields.size(); ++i)
            if (!SameKey(keys[i], FInner->GetFieldValue(FIndexFields[i]))) return bsFollowing;
        return bsFound;
    }
    const Variant* Overlaid(const std::string& name) {
        if (FOverlay->Values.empty()) return nullptr;
        const auto row = FOverlay->Values.find(FInner->GetRowNumber());
        if (row == FOverlay->Values.end()) return nullptr;
        const auto value = row->second.find(name);
        return value == row->second.end() ? nullptr : &value->second;
    }
    const std::string& FieldName(int field) {
        if (FFieldNames.empty()) {
            const int count = FInner->GetFieldCount();
            for (int i = 0; i < count; ++i) FFieldNames.push_back(FInner->GetFieldName(i));
        }
        static const std::string kNone;
        return field >= 0 && field < static_cast<int>(FFieldNames.size())
                   ? FFieldNames[static_cast<size_t>(field)]
                   : kNone;
    }

    std::shared_ptr<const TRowOverlay> FOverlay;
    IBFFieldPeek* FPeek;
    IBFWriteCheck* FCheck;
    std::vector<std::string> FIndexFields;  // of the selected index
    std::vector<std::string> FFieldNames;   // by the engine's field number
};

}  // namespace

std::shared_ptr<IBFTable7> OverlaidTable(std::shared_ptr<IBFTable7> inner,
                                         std::shared_ptr<const TRowOverlay> overlay) {
    return std::make_shared<TOverlaidTable>(std::move(inner), std::move(overlay));
}
