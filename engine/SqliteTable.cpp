#include "engine/SqliteTable.h"

namespace {

// Placeholder until the SQLite engine lands: every activation fails cleanly.
class TPendingTable : public IBFTable7 {
public:
    std::string GetTablePath() override { return FPath; }
    void SetTablePath(const std::string& path) override { FPath = path; }
    int ActivateTable(const Variant&) override {
        throw EOleException("Table engine not available yet: " + FPath);
    }
    void DeactivateTable() override {}
    int GetRowCount() override { return 0; }
    bool GetPastEnd() override { return true; }
    bool GetBeforeStart() override { return true; }
    int MoveFirstRow() override { return bsUserError; }
    int MoveLastRow() override { return bsUserError; }
    int MovePriorRow() override { return bsUserError; }
    int MoveNextRow() override { return bsUserError; }
    int MoveToRow(int) override { return bsUserError; }
    int GetRowNumber() override { return -1; }
    int WriteRow() override { return bsUserError; }
    int PrepareUpdate() override { return bsUserError; }
    Variant GetFieldValue(const std::string&) override { throw EOleException("Not active"); }
    void SetFieldValue(const std::string&, const Variant&) override {
        throw EOleException("Not active");
    }
    int SeekOneValue(const Variant&) override { return bsUserError; }
    int SeekValueArray(const Variant&) override { return bsUserError; }
    void PrepareDeactivate(int) override {}
    int NewBlankRow() override { return bsUserError; }
    int GetLastStatus() override { return bsUserError; }
    int LockTable() override { return bsUserError; }
    int UnlockTable() override { return bsUserError; }
    int LockRow() override { return bsUserError; }
    int UnlockRow() override { return bsUserError; }
    std::shared_ptr<IMoneyFilter> GetFilter() override { return FFilter; }
    void SetFilter(std::shared_ptr<IMoneyFilter> filter) override { FFilter = filter; }
    int DeleteCurrentRow() override { return bsUserError; }
    int SelectIndex(const std::string&) override { return bsUserError; }
    int NextFreeValue(const std::string&) override { return bsUserError; }
    int GetFieldCount() override { return 0; }
    std::string GetFieldName(int) override { return {}; }
    std::string GetFieldType(int) override { return {}; }
    int GetFieldSize(int) override { return 0; }
    int GetIndexCount() override { return 0; }
    std::string GetIndexFields(int) override { return {}; }
    std::string GetGuidText(const std::string&) override { return {}; }
    void SetGuidText(const std::string&, const std::string&) override {}
    std::string GuidSearchText(const std::string& text) override { return text; }
    std::string GetWideText(const std::string&) override { return {}; }
    void SetWideText(const std::string&, const std::string&) override {}

private:
    std::string FPath;
    std::shared_ptr<IMoneyFilter> FFilter;
};

}  // namespace

std::shared_ptr<IBFTable7> NewSqliteTable() { return std::make_shared<TPendingTable>(); }
