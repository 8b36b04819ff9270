#include "ops/MoneyS3Agenda.h"

#include <array>
#include <utility>

#include "base/AuxProj.h"
#include "base/Format.h"
#include "contract/ReadSnapshots.h"
#include "journal/RunJournal.h"
#include "log/LogTerm.h"
#include "money/DBMoney.h"
#include "money/MoneyS3Helper.h"
#include "money/RowOverlay.h"
#include "ops/ChangeCollector.h"
#include "ops/RunCache.h"
#include "ops/RunProgress.h"

namespace {

constexpr const char* kDokladIndex = "Doklad";

bool BeginsWith(const std::string& text, const std::string& prefix) {
    // Byte comparison is character comparison here: both are UTF-8, so the text begins with the
    // prefix's bytes exactly when its first characters are the prefix's characters.
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The VFaktury fields the filter reads, looked up on first use only: a walk with the default
// filter touches one of them, and a table without a field that no test needs still walks. The
// slots may outlive the object: the walk keeps them for as long as the table's fields stand.
using TFakturaSlots = std::array<TMoneyField*, 6>;

class TFakturaFields {
public:
    TFakturaFields(TMoneyTable& table, TFakturaSlots& slots) : table_(table), slots_(slots) {}

    std::string Doklad() { return Field(kDoklad).GetText(); }
    std::string PredKontac() { return Field(kPredKontac).GetText(); }
    bool FlagDel() { return Field(kFlagDel).GetBool(); }
    bool Dobropis() { return Field(kDobropis).GetBool(); }
    bool Uhrazeno() { return Field(kProplatit).GetMoney().IsZero(); }

    // The variable symbol as a 32-bit integer, or false when it is not one (empty, not a
    // number, out of range). A missing field is a table error and passes on.
    bool VarSymbol(std::int32_t& value) {
        TMoneyField& field = Field(kVarSymbol);
        if (field.Kind() == fkText && field.GetText().empty()) return false;
        try {
            value = field.GetInt();
        } catch (const Exception&) {
            // A symbol that is not a number just fails the range test; no message.
            return false;
        }
        return true;
    }

private:
    enum TSlot { kDoklad, kPredKontac, kFlagDel, kDobropis, kProplatit, kVarSymbol };
    static constexpr std::array<const char*, 6> kNames{"Doklad",   "PredKontac", "FlagDel",
                                                       "Dobropis", "Proplatit",  "VarSymbol"};
    static_assert(std::tuple_size_v<TFakturaSlots> == kNames.size());

    TMoneyField& Field(TSlot slot) {
        TMoneyField*& field = slots_[slot];
        if (!field) field = &table_.FieldNamed(kNames[slot]);
        return *field;
    }

    TMoneyTable& table_;
    TFakturaSlots& slots_;
};

// Tests of the filter, as bits: those that the table's matching moves settle for certain
// (TMoneyTable::CertainWalkTest), which the walk leaves out for the rows those moves land on.
enum TFilterTest : unsigned { ftPrefix = 1, ftFlagDel = 2, ftKind = 4, ftSymbol = 8 };

// The filter test on the current row; the tests run in a fixed order and the first failure
// decides, so that fields a failed row does not need are never read. The tests in `certain`
// are left out.
bool Matches(TFakturaFields& row, const TFakturyFilter& filter, unsigned certain = 0) {
    const bool allow = !filter.FPrefixAllow.empty() && !(certain & ftPrefix);
    if (allow || !filter.FPrefixDeny.empty()) {
        const std::string doklad = row.Doklad();
        if (allow && !BeginsWith(doklad, filter.FPrefixAllow)) return false;
        if (!filter.FPrefixDeny.empty() && BeginsWith(doklad, filter.FPrefixDeny)) return false;
    }
    if (!filter.FPredkontace.empty() && row.PredKontac() != filter.FPredkontace) return false;
    if (!(certain & ftFlagDel) && row.FlagDel()) return false;
    // With both kinds allowed the kind decides nothing: the field is not read.
    if (!(certain & ftKind) && !(filter.FDobropisy && filter.FFaktury) &&
        !(row.Dobropis() ? filter.FDobropisy : filter.FFaktury))
        return false;
    if (filter.FNeuhrazene >= 0 && row.Uhrazeno() == (filter.FNeuhrazene > 0)) return false;
    if (!filter.FVSAll && !(certain & ftSymbol)) {
        std::int32_t symbol = 0;
        if (!row.VarSymbol(symbol)) return false;
        if (symbol < filter.FVSFrom || symbol > filter.FVSTo) return false;
    }
    return true;
}

// The part of the filter the engine can judge by itself, as a walk condition: the engine then
// passes over most rows that fail without handing them out, and reads their other columns
// not at all. Matches still decides on every row handed out, but for the tests the engine
// settles for certain. `roles`, when given, receives the test of the filter each stands for.
std::vector<TWalkTest> WalkCondition(const TFakturyFilter& filter,
                                     std::vector<unsigned>* roles = nullptr) {
    std::vector<TWalkTest> tests;
    std::vector<unsigned> of;
    const auto add = [&](TWalkTest test, unsigned role) {
        tests.push_back(std::move(test));
        of.push_back(role);
    };
    if (!filter.FPrefixAllow.empty())
        add({"Doklad", TWalkTest::wtPrefix, 0, 0, filter.FPrefixAllow}, ftPrefix);
    add({"FlagDel", TWalkTest::wtFalse, 0, 0, {}}, ftFlagDel);
    if (!filter.FDobropisy) add({"Dobropis", TWalkTest::wtFalse, 0, 0, {}}, ftKind);
    if (!filter.FFaktury) add({"Dobropis", TWalkTest::wtTrue, 0, 0, {}}, ftKind);
    if (!filter.FVSAll)
        add({"VarSymbol", TWalkTest::wtIntegerIn, filter.FVSFrom, filter.FVSTo, {}}, ftSymbol);
    if (roles) *roles = std::move(of);
    return tests;
}

// The tests of `filter` that the matching moves of `table` (its walk condition set from the
// filter) settle for certain; one the condition states twice (both kinds refused) only when
// both are certain.
unsigned CertainTests(const TMoneyTable& table, const TFakturyFilter& filter) {
    std::vector<unsigned> roles;
    WalkCondition(filter, &roles);
    unsigned certain = 0, uncertain = 0;
    for (size_t i = 0; i < roles.size(); ++i)
        (table.CertainWalkTest(i) ? certain : uncertain) |= roles[i];
    return certain & ~uncertain;
}

}  // namespace

TMoneyS3Agenda::TMoneyS3Agenda(std::string rootDirectory, std::string agenda, std::string rok,
                               TFileTermLogger* log)
    : FRootDirectory(std::move(rootDirectory)),
      FAgenda(std::move(agenda)),
      FRok(std::move(rok)),
      FLog(log) {}

std::unique_ptr<TMoneyTable> TMoneyS3Agenda::OpenAgendaTable(const std::string& tableName,
                                                             const std::string& yearKey) const {
    const TMoneyS3Helper helper(FRootDirectory);
    std::unique_ptr<TMoneyTable> table = helper.OpenMoneyTable(tableName, FAgenda, yearKey);
    // Every change of a real run is told to its journal first; with a change list, through the
    // collector, which a test run's changes reach too.
    if (FCollector)
        table->SetJournal(FCollector.get());
    else if (FRecording)
        table->SetJournal(FRecording.get());
    // A test run after a kill reads the rows as the real run's recovery will leave them.
    if (FRecoveryView) {
        const auto overlay = FRecoveryView->find(table->FileName());
        if (overlay != FRecoveryView->end()) table->SetOverlay(overlay->second);
    }
    return table;
}

std::string TMoneyS3Agenda::AgendaFolder() const {
    const TMoneyS3Helper helper(FRootDirectory);
    return helper.FolderPath(FAgenda, "");
}

std::string TMoneyS3Agenda::ConfigValue(const std::string& yearKey, const std::string& section,
                                        const std::string& variable,
                                        const std::string& defaultValue) const {
    const TMoneyS3Helper helper(FRootDirectory);
    if (!FRunCache) return helper.GetConfigValue(FAgenda, yearKey, section, variable, defaultValue);
    const std::array<std::string, 4> key{FAgenda, yearKey, section, variable};
    auto found = FRunCache->Config.find(key);
    if (found == FRunCache->Config.end())
        found = FRunCache->Config
                    .emplace(key, helper.FindConfigValue(FAgenda, yearKey, section, variable))
                    .first;
    return found->second.value_or(defaultValue);
}

std::string TMoneyS3Agenda::RequireYearKey(TDateTime date) const {
    std::string key;
    {
        const TMoneyS3Helper helper(FRootDirectory);
        key = helper.YearKeyForDate(FAgenda, date);
    }
    if (key.empty()) ProjError("Rok (" + FormatDate(date, "yyyy") + ") není založen");
    return key;
}

void TMoneyS3Agenda::PostOrCancel(TMoneyTable& table) const {
    if (FTest)
        table.Cancel();
    else
        table.Post();
}

void TMoneyS3Agenda::LogLine(std::uint8_t channel, const std::string& text) const {
    // Handing a line out may wait (a full pipe, a slow disk): no table keeps a snapshot of its
    // file meanwhile.
    EndReadSnapshots();
    if (FLog) FLog->LogMessage("", channel, text);
}

void TMoneyS3Agenda::CheckRunWrites(std::initializer_list<const TMoneyTable*> tables) const {
    for (const TMoneyTable* table : tables) {
        const std::string refusal = table->WriteRefusal();
        if (refusal.empty()) continue;
        // The refusal the real run's first write would meet, before any line of it.
        if (!FTest) ProjError(refusal);
        LogLine(1, "Ostrý běh by byl odmítnut: " + refusal);
        return;
    }
}

bool TMoneyS3Agenda::DocumentMatches(TMoneyTable& dataset, const TFakturyFilter& filter) const {
    TFakturaSlots slots{};
    TFakturaFields row(dataset, slots);
    return Matches(row, filter);
}

void TMoneyS3Agenda::BetweenDocuments() const {
    if (FBetweenDocuments) FBetweenDocuments();
    if (FProgress) FProgress->BetweenDocuments();
}

void TMoneyS3Agenda::SeenRow() const {
    if (FProgress) FProgress->RowSeen();
}

void TMoneyS3Agenda::DocumentSelected() const {
    if (FProgress) FProgress->DocumentSelected();
}

bool TMoneyS3Agenda::NextDocument(TMoneyTable& table, const TFakturyFilter& filter,
                                  int& position) const {
    // The read snapshots of the last document's tables go on into this one (a snapshot ends
    // within milliseconds by itself); whatever may wait between documents (a report line, the
    // progress tick, a hook that holds the run) ends them first.
    BetweenDocuments();
    const bool byList = !filter.FSeznam.empty();
    const bool byPrefix = !filter.FPrefixAllow.empty();
    const bool starting = position == -1;
    if (starting) {
        if (byList || byPrefix) table.SetIndexFieldNames(kDokladIndex);
        if (!byList) table.SetWalkCondition(WalkCondition(filter));
        if (byPrefix)
            table.SeekNearest({filter.FPrefixAllow});
        else if (!byList)
            table.FirstMatching();
        else
            table.First();
        position = 0;
    }
    if (starting || FWalkFields.Serial != table.FieldsSerial())
        FWalkFields = {table.FieldsSerial(), {}, byList ? 0 : CertainTests(table, filter)};
    TFakturaFields row(table, FWalkFields.Fields);

    if (!byList) {
        if (position > 0) table.NextMatching();
        // Whether a matching move landed on the row: the seek to the prefix ignores the
        // condition, so the first row there is tested in full.
        bool matched = position > 0 || !byPrefix;
        // Every row looked at counts as seen; a cancel may come while rows are passed over, as
        // no document is being changed then.
        while (!table.Eof()) {
            SeenRow();
            if (Matches(row, filter, matched ? FWalkFields.Certain : 0)) break;
            // In document-number order no row after one without the prefix can have it.
            if (byPrefix && !BeginsWith(row.Doklad(), filter.FPrefixAllow)) return false;
            table.NextMatching();
            matched = true;
        }
        if (table.Eof()) return false;
        ++position;
        DocumentSelected();
        return true;
    }

    const int count = static_cast<int>(filter.FSeznam.size());
    for (; position >= 0 && position < count; ++position) {
        const std::string& entry = filter.FSeznam[static_cast<size_t>(position)];
        if (entry.empty()) continue;
        SeenRow();
        bool found = false;
        if (table.SeekKey({entry})) {
            // Rows marked deleted may share the number; the first live one is the document.
            while (!table.Eof() && row.Doklad() == entry) {
                if (!row.FlagDel()) {
                    found = true;
                    break;
                }
                table.Next();
            }
        }
        if (found && Matches(row, filter)) {
            ++position;
            DocumentSelected();
            return true;
        }
        LogLine(1, Format(found ? "Odfiltrovana: %s" : "Nenalezena: %s", {entry}));
    }
    return false;
}
