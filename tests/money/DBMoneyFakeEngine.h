/*
 * Models engine behaviour as a list of rows plus a cursor, so dataset calls have real effects
 * while being logged. Engine calls that log do so before they act, so a call that fails is still
 * in the log. Navigation, counts and seeks work on View(), which is recomputed from the rows, the
 * selected index and the bounds at every use. The cursor holds a row number, not a position, so it
 * survives an index change. Edits gather in FPending after PrepareUpdate or NewBlankRow and reach
 * the rows only in WriteRow. TFakeFilter writes into the same log, which keeps filter and table
 * calls in one sequence.
 */
#pragma once
// A recording fake of the table engine for the dataset's call-order and failure tests: a small
// in-memory table (rows, one selected index, seeks, filter bounds, row numbers) that appends
// every call it receives to a log, and whose statuses and failures a test can set. Plugged in
// through the contract's factories by TFakeEngineScope.

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "contract/Mon2DFlt_TLB.h"
#include "contract/mon2kdbe_TLB.h"

struct TFakeFieldDef {
    std::string Name;
    char Type;
    int Size = 0;
};

// Renders a value so that its type shows in the log: the text 5 appears as '5' and the number as
// 5, and arrays recurse into their items. Expected log lines in tests depend on this exact form.
inline std::string ShowVariant(const Variant& v) {
    switch (v.Type()) {
        case TVarType::vtEmpty:
            return "<empty>";
        case TVarType::vtText:
            return "'" + v.AsText() + "'";
        case TVarType::vtArray: {
            std::string out = "[";
            // The opening bracket makes the length 1, so only later items get a comma in front:
            // the texts VF and DO give ['VF','DO'].
            for (const Variant& item : v.AsArray())
                out += (out.size() > 1 ? "," : "") + ShowVariant(item);
            return out + "]";
        }
        case TVarType::vtDate:
            return "date:" + v.AsText();
        default:
            return v.AsText();
    }
}

// Gives the one ordering that both View's sort and CompareKey rely on. An empty value comes before
// any other and equals another empty one. If either side is text, both are compared as text, so
// '10' comes before '9'; otherwise both are compared as doubles.
inline int CompareVariants(const Variant& a, const Variant& b) {
    if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() == b.IsEmpty() ? 0 : a.IsEmpty() ? -1 : 1;
    if (a.Type() == TVarType::vtText || b.Type() == TVarType::vtText) {
        const std::string x = a.AsText(), y = b.AsText();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const double x = a.AsDouble(), y = b.AsDouble();
    return x < y ? -1 : x > y ? 1 : 0;
}

class TFakeFilter : public IMoneyFilter {
public:
    // The filter keeps a reference to the log, so the engine that owns the log has to outlive the
    // filter's use.
    explicit TFakeFilter(std::vector<std::string>& log) : FLog(log) {}
    // Bound 0 is the lower one and any other number the upper; the engine asks for the upper with
    // -1.
    void SetBound(int bound, const Variant& keys) override {
        FLog.push_back("SetBound(" + std::to_string(bound) + "," + ShowVariant(keys) + ")");
        (bound == 0 ? FLower : FUpper) = keys;
    }
    // Not logged, so the engine's own reading of the bounds in SetFilter adds nothing to the
    // recorded calls.
    Variant GetBound(int bound) const override { return bound == 0 ? FLower : FUpper; }
    void SetExpression(const std::string& expression) override {
        FLog.push_back("SetExpression('" + expression + "')");
        FExpression = expression;
    }
    std::string GetExpression() const override { return FExpression; }
    int GetOptions() const override {
        FLog.push_back("GetOptions");
        return FOptions;
    }
    void SetOptions(int options) override {
        FLog.push_back("SetOptions(" + std::to_string(options) + ")");
        FOptions = options;
    }

    Variant FLower, FUpper;

private:
    std::vector<std::string>& FLog;
    std::string FExpression;
    int FOptions = 0;
};

class TFakeEngine : public IBFTable7 {
public:
    // Number identifies the row while its place in Rows shifts on a delete. A field missing from
    // Values reads as an empty Variant, so a test need only list the fields it cares about.
    struct TRow {
        int Number;
        std::map<std::string, Variant> Values;
    };

    std::vector<std::string> Log;
    std::vector<TFakeFieldDef> Fields;
    std::vector<std::vector<int>> Indexes;  // field numbers per index
    std::vector<TRow> Rows;
    // Shared by AddRow and WriteRow, which count it up for every row they add, so a deleted row's
    // number is not given out again. Starting at 1 keeps it clear of -1, the mark for no current
    // row.
    int NextRowNumber = 1;
    // Statuses and failures a test may set.
    std::map<std::string, int> Status;    // call name -> status returned
    // Checked by GetFieldValue alone; GetGuidText and GetWideText read the row without looking
    // here.
    std::set<std::string> FailingFields;  // GetFieldValue raises for these
    bool FailActivate = false;

    std::shared_ptr<TFakeFilter> NewFilter() { return std::make_shared<TFakeFilter>(Log); }

    // Fills the table behind the dataset's back: nothing is logged and the cursor and end flags
    // stay as they were, so a move or seek is still needed to stand on the new row.
    void AddRow(std::map<std::string, Variant> values) {
        Rows.push_back({NextRowNumber++, std::move(values)});
    }
    // The log from the first entry equal to `from` on (everything when empty), without the
    // reads of a fetch unless `withReads`.
    std::vector<std::string> Calls(bool withReads = false) const {
        std::vector<std::string> out;
        for (const std::string& c : Log) {
            // Entries that carry a field name are matched by prefix, which is what rfind with
            // position 0 tests; the entries without arguments are compared whole.
            if (!withReads &&
                (c.rfind("GetFieldValue", 0) == 0 || c == "GetLastStatus" || c == "GetRowCount" ||
                 c == "GetPastEnd" || c == "GetBeforeStart" || c == "GetRowNumber" ||
                 c.rfind("GetGuidText", 0) == 0 || c.rfind("GetWideText", 0) == 0))
                continue;
            out.push_back(c);
        }
        return out;
    }
    void ClearLog() { Log.clear(); }

    // ---- IBFTable ----
    std::string GetTablePath() override { return FPath; }
    void SetTablePath(const std::string& path) override {
        Log.push_back("SetTablePath(" + path + ")");
        FPath = path;
    }
    int ActivateTable(const Variant& path) override {
        Log.push_back("ActivateTable(" + ShowVariant(path) + ")");
        // Comes before the status lookup, so FailActivate wins over a status set for the same
        // call. The message names the path from SetTablePath, not the argument.
        if (FailActivate) throw EOleException("cannot open " + FPath);
        return Result("ActivateTable");
    }
    void DeactivateTable() override { Log.push_back("DeactivateTable"); }
    int GetRowCount() override {
        Log.push_back("GetRowCount");
        // Counts the rows inside the current bounds, not everything in Rows.
        return static_cast<int>(View().size());
    }
    bool GetPastEnd() override {
        Log.push_back("GetPastEnd");
        return FPastEnd;
    }
    bool GetBeforeStart() override {
        Log.push_back("GetBeforeStart");
        return FBeforeStart;
    }
    int MoveFirstRow() override {
        Log.push_back("MoveFirstRow");
        // The move happens whatever status a test has set; the status only changes what the caller
        // is told. The other moves do the same.
        StandAt(0);
        return Result("MoveFirstRow");
    }
    int MoveLastRow() override {
        Log.push_back("MoveLastRow");
        StandAt(static_cast<int>(View().size()) - 1);
        return Result("MoveLastRow");
    }
    int MovePriorRow() override {
        Log.push_back("MovePriorRow");
        auto view = View();
        // Past the end counts as one position after the last row, so with three rows the position
        // is 3 and the step back lands on index 2, the last row.
        int pos = FPastEnd ? static_cast<int>(view.size()) : Position(view);
        if (pos - 1 < 0) {
            FCurrent = -1;
            FBeforeStart = true;
            // An empty view raises both end flags at once; otherwise only the start flag is set
            // here.
            FPastEnd = view.empty();
        } else {
            StandAt(pos - 1);
        }
        return Result("MovePriorRow");
    }
    int MoveNextRow() override {
        Log.push_back("MoveNextRow");
        auto view = View();
        // Before the start counts as position -1, so the step forward lands on index 0.
        int pos = FBeforeStart ? -1 : Position(view);
        if (pos + 1 >= static_cast<int>(view.size())) {
            FCurrent = -1;
            FPastEnd = true;
            FBeforeStart = view.empty();
        } else {
            StandAt(pos + 1);
        }
        return Result("MoveNextRow");
    }
    int MoveToRow(int row) override {
        Log.push_back("MoveToRow(" + std::to_string(row) + ")");
        // Looks through Rows rather than the view, so a row outside the bounds can become current.
        // An unknown number returns bsError and leaves the cursor alone, whatever status is set.
        if (Find(row) < 0) return bsError;
        FCurrent = row;
        FPastEnd = FBeforeStart = false;
        return Result("MoveToRow");
    }
    int GetRowNumber() override {
        Log.push_back("GetRowNumber");
        return FCurrent;
    }
    int WriteRow() override {
        Log.push_back("WriteRow");
        // A status set by the test returns before anything is stored, and FPending keeps its
        // values, so the caller can write again or give up.
        int status = Result("WriteRow");
        if (status != 0) return status;
        // NewBlankRow or PrepareUpdate has to come first, since they decide whether this appends
        // or replaces. A new row takes the next number and becomes current.
        if (FPendingNew) {
            Rows.push_back({NextRowNumber++, FPending});
            FCurrent = Rows.back().Number;
        } else if (Find(FCurrent) >= 0) {
            Rows[Find(FCurrent)].Values = FPending;
        }
        FPastEnd = FBeforeStart = false;
        return 0;
    }
    int PrepareUpdate() override {
        Log.push_back("PrepareUpdate");
        FPendingNew = false;
        // Starts from a full copy of the stored row because WriteRow replaces the whole map:
        // fields the caller does not set keep their values.
        FPending =
            Find(FCurrent) >= 0 ? Rows[Find(FCurrent)].Values : std::map<std::string, Variant>();
        return 0;
    }
    Variant GetFieldValue(const std::string& name) override {
        Log.push_back("GetFieldValue(" + name + ")");
        if (FailingFields.count(name)) throw EOleException("cannot read " + name);
        return Value(name);
    }
    // Goes to FPending only. GetFieldValue reads the stored row, so the new value cannot be read
    // back before WriteRow.
    void SetFieldValue(const std::string& name, const Variant& value) override {
        Log.push_back("SetFieldValue(" + name + "," + ShowVariant(value) + ")");
        FPending[name] = value;
    }
    int SeekOneValue(const Variant& value) override {
        Log.push_back("SeekOneValue(" + ShowVariant(value) + ")");
        return Seek({value});
    }
    int SeekValueArray(const Variant& values) override {
        Log.push_back("SeekValueArray(" + ShowVariant(values) + ")");
        return Seek(values.AsArray());
    }
    void PrepareDeactivate(int flags) override {
        Log.push_back("PrepareDeactivate(" + std::to_string(flags) + ")");
    }
    int NewBlankRow() override {
        Log.push_back("NewBlankRow");
        FPendingNew = true;
        FPending.clear();
        return 0;
    }
    // Reports success whatever Status holds.
    int GetLastStatus() override {
        Log.push_back("GetLastStatus");
        return 0;
    }
    // The lock calls hold nothing: they log their name and return the status set for it, which is
    // how a test plays a lock held by someone else.
    int LockTable() override { return Logged("LockTable"); }
    int UnlockTable() override { return Logged("UnlockTable"); }
    int LockRow() override { return Logged("LockRow"); }
    int UnlockRow() override { return Logged("UnlockRow"); }
    std::shared_ptr<IMoneyFilter> GetFilter() override {
        Log.push_back("GetFilter");
        return FFilter;
    }
    void SetFilter(std::shared_ptr<IMoneyFilter> filter) override {
        Log.push_back(filter ? "SetFilter(filter)" : "SetFilter(none)");
        FFilter = filter;
        if (filter) {
            // The bounds are copied at this moment, so a later SetBound on the same filter has no
            // effect until the filter is set again. The filter's expression is not applied to the
            // rows.
            FLower = filter->GetBound(0);
            FUpper = filter->GetBound(-1);
        } else {
            FLower = FUpper = Variant();
        }
    }
    int DeleteCurrentRow() override {
        Log.push_back("DeleteCurrentRow");
        int status = Result("DeleteCurrentRow");
        if (status != 0) return status;
        auto view = View();
        // The position is taken before the erase, because afterwards it points at the row that
        // followed. From rows 1, 2, 3, deleting 2 leaves position 1, now row 3; deleting 3 as well
        // is cut from 1 to 0 and shows row 1.
        int pos = Position(view);
        Rows.erase(Rows.begin() + Find(FCurrent));
        view = View();
        if (view.empty()) {
            FCurrent = -1;
            FPastEnd = FBeforeStart = true;
        } else {
            StandAt(std::min(pos, static_cast<int>(view.size()) - 1));
        }
        return 0;
    }
    int SelectIndex(const std::string& fieldNames) override {
        Log.push_back("SelectIndex(" + fieldNames + ")");
        int status = Result("SelectIndex");
        if (status != 0) return status;
        FIndex.clear();
        size_t start = 0;
        // Splits at plus signs: for Rada+Cislo the starts are 0 and 5, and the next start, 11,
        // passes the length 10 and ends the loop. Empty text selects no index, and the view then
        // runs by row number.
        while (!fieldNames.empty() && start <= fieldNames.size()) {
            size_t end = fieldNames.find('+', start);
            if (end == std::string::npos) end = fieldNames.size();
            FIndex.push_back(fieldNames.substr(start, end - start));
            start = end + 1;
        }
        return 0;
    }
    int NextFreeValue(const std::string& name) override {
        Log.push_back("NextFreeValue(" + name + ")");
        // An entry in Status is handed back as the value itself here, not as an error code.
        if (Status.count("NextFreeValue")) return Status["NextFreeValue"];
        // One above the highest stored value, over all rows regardless of bounds: 1 and 5 give 6,
        // and a table without values gives 1.
        int high = 0;
        for (const TRow& row : Rows)
            if (row.Values.count(name))
                high = std::max<int>(high, static_cast<int>(row.Values.at(name).AsInteger()));
        return high + 1;
    }
    // The calls that describe fields and indexes are not logged and read straight from what the
    // test put into Fields and Indexes.
    int GetFieldCount() override { return static_cast<int>(Fields.size()); }
    std::string GetFieldName(int i) override { return Fields[i].Name; }
    std::string GetFieldType(int i) override { return std::string(1, Fields[i].Type); }
    int GetFieldSize(int i) override { return Fields[i].Size; }
    int GetIndexCount() override { return static_cast<int>(Indexes.size()); }
    std::string GetIndexFields(int i) override {
        std::string out;
        // Each field number becomes one character with that code, so the index {2, 3} is a text of
        // two bytes, not the digits 2 and 3.
        for (int f : Indexes[i]) out += static_cast<char>(f);
        return out;
    }
    std::string GetGuidText(const std::string& name) override {
        Log.push_back("GetGuidText(" + name + ")");
        return Value(name).AsText();
    }
    void SetGuidText(const std::string& name, const std::string& text) override {
        Log.push_back("SetGuidText(" + name + ",'" + text + "')");
        FPending[name] = Variant(text);
    }
    std::string GuidSearchText(const std::string& text) override {
        Log.push_back("GuidSearchText('" + text + "')");
        // The S in front makes it visible in a logged key that the text went through this
        // conversion.
        return "S" + text;
    }
    std::string GetWideText(const std::string& name) override {
        Log.push_back("GetWideText(" + name + ")");
        return Value(name).AsText();
    }
    void SetWideText(const std::string& name, const std::string& text) override {
        Log.push_back("SetWideText(" + name + ",'" + text + "')");
        FPending[name] = Variant(text);
    }

private:
    // A call without an entry in Status succeeds with 0.
    int Result(const std::string& call) {
        auto it = Status.find(call);
        return it == Status.end() ? 0 : it->second;
    }
    int Logged(const std::string& call) {
        Log.push_back(call);
        return Result(call);
    }
    int Find(int number) const {
        for (size_t i = 0; i < Rows.size(); ++i)
            if (Rows[i].Number == number) return static_cast<int>(i);
        return -1;
    }
    Variant Value(const std::string& name) const {
        int i = Find(FCurrent);
        // Reading without a current row raises, while a field the row lacks gives an empty value;
        // the two cases stay apart for the caller.
        if (i < 0) throw EOleException("no current row");
        auto it = Rows[i].Values.find(name);
        return it == Rows[i].Values.end() ? Variant() : it->second;
    }
    // Compares the leading index fields of a row with a key.
    int CompareKey(const TRow& row, const std::vector<Variant>& key) const {
        // Stops at the shorter of key and index, so a partial key equals every row that shares its
        // leading fields: the key VF on Rada+Cislo matches VF/1 and VF/5 alike. With no index
        // selected any row compares as equal.
        for (size_t j = 0; j < key.size() && j < FIndex.size(); ++j) {
            auto it = row.Values.find(FIndex[j]);
            int c = CompareVariants(it == row.Values.end() ? Variant() : it->second, key[j]);
            if (c != 0) return c;
        }
        return 0;
    }
    static std::vector<Variant> Keys(const Variant& v) {
        return v.IsArray() ? v.AsArray() : std::vector<Variant>{v};
    }
    // Row numbers in index order within the bounds.
    std::vector<int> View() const {
        std::vector<const TRow*> rows;
        for (const TRow& row : Rows) {
            // Both bounds are inclusive, and a partial bound takes in its whole group: an upper
            // bound of A keeps every row whose first index field is A.
            if (!FLower.IsEmpty() && CompareKey(row, Keys(FLower)) < 0) continue;
            if (!FUpper.IsEmpty() && CompareKey(row, Keys(FUpper)) > 0) continue;
            rows.push_back(&row);
        }
        std::stable_sort(rows.begin(), rows.end(), [&](const TRow* a, const TRow* b) {
            for (const std::string& f : FIndex) {
                auto x = a->Values.find(f), y = b->Values.find(f);
                int c = CompareVariants(x == a->Values.end() ? Variant() : x->second,
                                        y == b->Values.end() ? Variant() : y->second);
                if (c != 0) return c < 0;
            }
            // Rows with equal keys fall back to their number, which fixes the order of duplicates
            // for moves and seeks.
            return a->Number < b->Number;
        });
        std::vector<int> out;
        for (const TRow* row : rows) out.push_back(row->Number);
        return out;
    }
    int Position(const std::vector<int>& view) const {
        auto it = std::find(view.begin(), view.end(), FCurrent);
        return it == view.end() ? -1 : static_cast<int>(it - view.begin());
    }
    void StandAt(int pos) {
        auto view = View();
        // Callers pass a position outside the view only when the view is empty, and then both end
        // flags go up together.
        if (pos < 0 || pos >= static_cast<int>(view.size())) {
            FCurrent = -1;
            FPastEnd = FBeforeStart = view.empty();
            return;
        }
        FCurrent = view[pos];
        FPastEnd = FBeforeStart = false;
    }
    int Seek(const std::vector<Variant>& key) {
        // A status set under Seek is returned without moving the cursor.
        if (Status.count("Seek")) return Status["Seek"];
        auto view = View();
        for (size_t i = 0; i < view.size(); ++i) {
            int c = CompareKey(Rows[Find(view[i])], key);
            // The view is sorted, so the first row not below the key is either the first match or
            // the next greater row. With 1, 2, 2, 4 the key 2 stops on the first 2 with bsFound,
            // and 3 stops on 4 with bsFollowing.
            if (c >= 0) {
                StandAt(static_cast<int>(i));
                return c == 0 ? bsFound : bsFollowing;
            }
        }
        // Every row lies below the key, so the cursor ends up past the last row.
        FCurrent = -1;
        FPastEnd = true;
        FBeforeStart = view.empty();
        return bsNoRow;
    }

    std::string FPath;
    std::vector<std::string> FIndex;
    std::shared_ptr<IMoneyFilter> FFilter;
    Variant FLower, FUpper;
    // Number of the current row, or -1 for none; Find turns it into a place in Rows and Position
    // into a place in the view.
    int FCurrent = -1;
    bool FPastEnd = true, FBeforeStart = true;
    bool FPendingNew = false;
    // Values of the row being built or changed, not visible to reads or seeks until WriteRow.
    std::map<std::string, Variant> FPending;
};

// Plugs one fake engine (and recording filters) into the factories for a test's life.
class TFakeEngineScope {
public:
    TFakeEngineScope()
        : Engine(std::make_shared<TFakeEngine>()),
          FTables([this] { return Engine; }),
          FFilters([this] { return Engine->NewFilter(); }) {}
    // Declared before the overrides, so it is built ahead of them and destroyed after them. Their
    // lambdas capture this, so the scope has to stay at one address; all tables made through the
    // factory share this one engine and its log.
    std::shared_ptr<TFakeEngine> Engine;

private:
    CoBFTable::TOverride FTables;
    CoBFFilter::TOverride FFilters;
};
