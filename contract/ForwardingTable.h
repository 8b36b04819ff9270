/*
 * Implements the whole table interface by handing calls to a wrapped table and returning its
 * answers as they come. A derived class overrides the calls it wants to change, and the others
 * still reach the wrapped object. Cursor, filter, locks and last status are not kept here, so they
 * are whatever the inner table says. Calls that the inner table makes on itself do not come back
 * through the wrapper, so an override affects only callers that hold the wrapper.
 */
#pragma once
// A table object that passes every call on to another one unchanged: the base of a table that
// changes a few calls of the one it wraps (the overlay a test run reads through,
// money/RowOverlay.h; the test engines that put in faults).

#include <memory>
#include <string>
#include <utility>

#include "contract/mon2kdbe_TLB.h"

// A pure virtual method added to IBFTable7 needs its forward here too, or the classes built on
// this one become abstract.
class TForwardingTableBase : public IBFTable7 {
public:
    // The pointer must not be null: it is not tested here, and the methods dereference it
    // directly. Ownership is shared, so anyone who keeps a copy can move the same cursor.
    explicit TForwardingTableBase(std::shared_ptr<IBFTable7> inner) : FInner(std::move(inner)) {}
    std::string GetTablePath() override { return FInner->GetTablePath(); }
    void SetTablePath(const std::string& path) override { FInner->SetTablePath(path); }
    int ActivateTable(const Variant& path) override { return FInner->ActivateTable(path); }
    void DeactivateTable() override { FInner->DeactivateTable(); }
    // Row count, end tests, moves and row numbers describe one sequence of rows. A derived class
    // that adds or hides rows has to override them together, or a caller's loop and its count
    // disagree.
    int GetRowCount() override { return FInner->GetRowCount(); }
    bool GetPastEnd() override { return FInner->GetPastEnd(); }
    bool GetBeforeStart() override { return FInner->GetBeforeStart(); }
    int MoveFirstRow() override { return FInner->MoveFirstRow(); }
    int MoveLastRow() override { return FInner->MoveLastRow(); }
    int MovePriorRow() override { return FInner->MovePriorRow(); }
    int MoveNextRow() override { return FInner->MoveNextRow(); }
    int MoveToRow(int row) override { return FInner->MoveToRow(row); }
    int GetRowNumber() override { return FInner->GetRowNumber(); }
    int WriteRow() override { return FInner->WriteRow(); }
    int PrepareUpdate() override { return FInner->PrepareUpdate(); }
    Variant GetFieldValue(const std::string& name) override { return FInner->GetFieldValue(name); }
    void SetFieldValue(const std::string& name, const Variant& value) override {
        FInner->SetFieldValue(name, value);
    }
    int SeekOneValue(const Variant& value) override { return FInner->SeekOneValue(value); }
    int SeekValueArray(const Variant& values) override { return FInner->SeekValueArray(values); }
    void PrepareDeactivate(int flags) override { FInner->PrepareDeactivate(flags); }
    int NewBlankRow() override { return FInner->NewBlankRow(); }
    // Reports the last call that reached the inner table. An override that answers a call by
    // itself leaves this status untouched unless it overrides this method as well.
    int GetLastStatus() override { return FInner->GetLastStatus(); }
    int LockTable() override { return FInner->LockTable(); }
    int UnlockTable() override { return FInner->UnlockTable(); }
    int LockRow() override { return FInner->LockRow(); }
    int UnlockRow() override { return FInner->UnlockRow(); }
    std::shared_ptr<IMoneyFilter> GetFilter() override { return FInner->GetFilter(); }
    void SetFilter(std::shared_ptr<IMoneyFilter> filter) override {
        FInner->SetFilter(std::move(filter));
    }
    int DeleteCurrentRow() override { return FInner->DeleteCurrentRow(); }
    int SelectIndex(const std::string& fieldNames) override {
        return FInner->SelectIndex(fieldNames);
    }
    // The inner table answers from what it knows, so values that a derived class holds back from
    // it are not taken into account.
    int NextFreeValue(const std::string& name) override { return FInner->NextFreeValue(name); }
    int GetFieldCount() override { return FInner->GetFieldCount(); }
    std::string GetFieldName(int i) override { return FInner->GetFieldName(i); }
    std::string GetFieldType(int i) override { return FInner->GetFieldType(i); }
    int GetFieldSize(int i) override { return FInner->GetFieldSize(i); }
    int GetIndexCount() override { return FInner->GetIndexCount(); }
    std::string GetIndexFields(int i) override { return FInner->GetIndexFields(i); }
    // The GUID and wide text calls go to the inner table on their own path, so overriding
    // GetFieldValue and SetFieldValue alone does not cover them.
    std::string GetGuidText(const std::string& name) override { return FInner->GetGuidText(name); }
    void SetGuidText(const std::string& name, const std::string& text) override {
        FInner->SetGuidText(name, text);
    }
    std::string GuidSearchText(const std::string& text) override {
        return FInner->GuidSearchText(text);
    }
    std::string GetWideText(const std::string& name) override { return FInner->GetWideText(name); }
    void SetWideText(const std::string& name, const std::string& text) override {
        FInner->SetWideText(name, text);
    }

protected:
    // Protected so that an override can call the wrapped table directly, before or after its own
    // work.
    std::shared_ptr<IBFTable7> FInner;
};
