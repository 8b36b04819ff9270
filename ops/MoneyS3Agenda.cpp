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

// The filter test on the current row; the tests run in a fixed order and the first failure
// decides, so that fields a failed row does not need are never read.
bool Matches(TFakturaFields& row, const TFakturyFilter& filter) {
    if (!filter.FPrefixAllow.empty() || !filter.FPrefixDeny.empty()) {
        const std::string doklad = row.Doklad();
        if (!filter.FPrefixAllow.empty() && !BeginsWith(doklad, filter.FPrefixAllow)) return false;
        if (!filter.FPrefixDeny.empty() && BeginsWith(doklad, filter.FPrefixDeny)) return false;
    }
    if (!filter.FPredkontace.empty() && row.PredKontac() != filter.FPredkontace) return false;
    if (row.FlagDel()) return false;
    // With both kinds allowed the kind decides nothing: the field is not read.
    if (!(filter.FDobropisy && filter.FFaktury) &&
        !(row.Dobropis() ? filter.FDobropisy : filter.FFaktury))
        return false;
    if (filter.FNeuhrazene >= 0 && row.Uhrazeno() == (filter.FNeuhrazene > 0)) return false;
    if (!filter.FVSAll) {
        std::int32_t symbol = 0;
        if (!row.VarSymbol(symbol)) return false;
        if (symbol < filter.FVSFrom || symbol > filter.FVSTo) return false;
    }
    return true;
}

// The part of the filter the engine can judge by itself, as a walk condition: the engine then
// passes over most rows that fail without handing them out, and reads their other columns
// not at all. Matches still decides on every row handed out.
std::vector<TWalkTest> WalkCondition(const TFakturyFilter& filter) {
    std::vector<TWalkTest> tests;
    if (!filter.FPrefixAllow.empty())
        tests.push_back({"Doklad", TWalkTest::wtPrefix, 0, 0, filter.FPrefixAllow});
    tests.push_back({"FlagDel", TWalkTest::wtFalse, 0, 0, {}});
    if (!filter.FDobropisy) tests.push_back({"Dobropis", TWalkTest::wtFalse, 0, 0, {}});
    if (!filter.FFaktury) tests.push_back({"Dobropis", TWalkTest::wtTrue, 0, 0, {}});
    if (!filter.FVSAll)
        tests.push_back({"VarSymbol", TWalkTest::wtIntegerIn, filter.FVSFrom, filter.FVSTo, {}});
    return tests;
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
    if (position == -1) {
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
    if (FWalkFields.Serial != table.FieldsSerial()) FWalkFields = {table.FieldsSerial(), {}};
    TFakturaFields row(table, FWalkFields.Fields);

    if (!byList) {
        if (position > 0) table.NextMatching();
        // Every row looked at counts as seen; a cancel may come while rows are passed over, as
        // no document is being changed then.
        while (!table.Eof()) {
            SeenRow();
            if (Matches(row, filter)) break;
            // In document-number order no row after one without the prefix can have it.
            if (byPrefix && !BeginsWith(row.Doklad(), filter.FPrefixAllow)) return false;
            table.NextMatching();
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
