// Allocation of document numbers from a Money S3 number series (CisRady, with the freed and
// barred numbers of VolneCis). Credit notes and offset documents take their numbers here, one
// call per document, in a real run only: every change is written at once.
//
// Money S3 itself and other copies of this program allocate from the same tables. The series
// row is therefore locked for the whole allocation and read again once the lock is held (the
// dataset's Edit does both); the freed-number row is taken and the counter written before the
// lock goes. So two allocations from one series run one after the other and never issue the
// same number.

#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>

#include "base/AuxProj.h"
#include "base/Format.h"
#include "base/Text.h"
#include "journal/RunJournal.h"
#include "money/DBMoney.h"
#include "money/MoneyS3Helper.h"
#include "money/RowEdit.h"
#include "ops/ChangeCollector.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/RunCache.h"
#include "ops/RunRecord.h"

namespace {

// Every occurrence of `what` in `text` replaced by `by`, left to right.
std::string ReplaceAll(std::string text, const std::string& what, const std::string& by) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
        text.replace(at, what.size(), by);
    return text;
}

// The series code with the accounting year put in for its placeholders: "rrrr" takes the four
// characters of the year, then "rr" the last two, then "r" the last one. Only lower-case 'r' is a
// placeholder, so also an 'r' of an ordinary word becomes the last digit of the year.
std::string PrefixWithYear(const std::string& rada, const std::string& year) {
    const std::u32string digits = Utf8ToUtf32(year);
    std::string prefix = ReplaceAll(rada, "rrrr", year);
    prefix = ReplaceAll(prefix, "rr", Utf32ToUtf8(digits.substr(2)));
    return ReplaceAll(prefix, "r", Utf32ToUtf8(digits.substr(3)));
}

// The accounting year of the agenda's working year, empty when the year has no configuration;
// read once per run.
std::string AccountingYear(const TMoneyS3Agenda& agenda) {
    return agenda.ConfigValue(agenda.FRok, "Global", "Účetní rok", "");
}

// The series table `name` of the working year with the index `index`: opened by the run's first
// allocation and held until the run ends (ops/RunCache.h). The series' own changes are not
// undone (another program may have issued numbers since); the journal keeps the number instead,
// which the undo makes a freed number again.
TMoneyTable& HeldSeriesTable(std::unique_ptr<TMoneyTable>& held, const TMoneyS3Agenda& agenda,
                             const char* name, const char* index) {
    if (!held) {
        std::unique_ptr<TMoneyTable> table = agenda.OpenAgendaTable(name, agenda.FRok);
        table->SetJournal(nullptr);
        table->SetIndexFieldNames(index);
        table->Open();
        held = std::move(table);
    }
    return *held;
}

// Puts the series row (current in `series`) into edit state: the engine locks the row and the
// dataset reads it again as stored. Another allocation from the same series holds that lock for
// a moment, so a refused lock is tried again up to `wait` (the agenda's FLockWait: an allocation
// holds the lock for a few milliseconds; a longer hold is a program that keeps the row open for
// editing, and the user is better told than kept waiting). False when the series row is gone
// meanwhile; EProjError when the lock stays refused.
bool LockSeriesRow(TMoneyTable& series, const std::string& rada, std::chrono::milliseconds wait) {
    bool gone = false;
    const auto stillThere = [&] {
        gone = !series.SeekKey({rada});
        return !gone;
    };
    if (!EditWithin(series, wait, stillThere)) return true;
    if (gone) return false;
    ProjError(
        Format("Číselnou řadu \"%s\" právě používá jiný program; číslo dokladu nelze "
               "přidělit, zkuste to znovu.",
               {rada}));
}

// The number that follows `number` in the series; a series at the end of the integer range
// cannot issue another.
std::int32_t Following(std::int32_t number, const std::string& rada) {
    if (number == INT32_MAX) ProjError(Format("Číselná řada \"%s\" je vyčerpána", {rada}));
    return number + 1;
}

// What an allocation takes, decided under the series lock (or, foreseen, without it).
struct TAllocation {
    std::int32_t Number = 0;
    bool FromFreed = false;       // the number is a freed one: its VolneCis row goes
    bool AdvanceCounter = false;  // the counter moves to Next
    std::int32_t Next = 0;        // Number + 1 when the counter moves
};

// The lowest freed number of the series that is not in `taken` (the freed numbers a test run
// foresaw already), else the counter passed over barred numbers. `volne` is left on the freed
// row when one is taken.
TAllocation ChooseNumber(TMoneyTable& volne, const std::string& rada, std::int32_t counter,
                         const std::set<std::int32_t>& taken) {
    TAllocation allocation;
    bool freed = volne.SeekKey({rada, false});
    while (freed && taken.count(volne.FieldNamed("Cislo").GetInt())) {
        volne.Next();
        freed = !volne.Eof() && SameText(volne.FieldNamed("Rada").GetText(), rada) &&
                !volne.FieldNamed("Nenab").GetBool();
    }
    if (freed) {
        allocation.Number = volne.FieldNamed("Cislo").GetInt();
        allocation.FromFreed = true;
        // A freed number at or above the counter would come round again from the counter: the
        // counter moves past it.
        allocation.AdvanceCounter = allocation.Number >= counter;
    } else {
        allocation.Number = counter;
        while (volne.SeekKey({rada, true, allocation.Number}))
            allocation.Number = Following(allocation.Number, rada);
        allocation.AdvanceCounter = true;
    }
    // An exhausted series refuses here, before anything is written.
    if (allocation.AdvanceCounter) allocation.Next = Following(allocation.Number, rada);
    return allocation;
}

// The document number text: the prefix and the number, zero-padded to `digits` when `zeros`.
// The pattern is made by the checked formatter from the stored digit count, and the prefix goes
// in as a value, never as a pattern.
std::string DocumentNumberText(const std::string& prefix, std::int32_t number, bool zeros,
                               int digits) {
    const std::string pattern = zeros ? Format("%%s%%.%dd", {digits}) : std::string("%s%d");
    return Format(pattern, {prefix, number});
}

// The accounting year for the series' placeholders, empty (and reported) when it is not four
// characters long. Read before the series lock is taken, so that the lock is held for the
// allocation alone.
std::string PlaceholderYear(const TMoneyS3Agenda& agenda) {
    const std::string year = AccountingYear(agenda);
    if (Utf8Length(year) == 4) return year;
    agenda.LogLine(1, Format("Špatný formát účetní rok: %s", {year}));
    return "";
}

// The number the series row current in `series` issues next as the tables stand, and its
// document number text. The allocation and a test run's foresight decide here alike.
struct TDecision {
    TAllocation Allocation;
    std::string Stored;  // the series code as stored
    std::string Text;
};

TDecision Decide(TMoneyTable& series, TMoneyTable& volne, const std::string& rada,
                 const std::string& year, const TRunCache::TForeseen& foreseen = {}) {
    TDecision decision;
    const std::int32_t counter = series.FieldNamed("Cislo").GetInt();
    decision.Allocation = ChooseNumber(
        volne, rada, std::max(counter, foreseen.Counter.value_or(counter)), foreseen.Freed);
    decision.Stored = series.FieldNamed("Rada").GetText();
    decision.Text =
        DocumentNumberText(year.empty() ? decision.Stored : PrefixWithYear(decision.Stored, year),
                           decision.Allocation.Number, series.FieldNamed("Nuly").GetBool(),
                           series.FieldNamed("PocetMist").GetInt());
    return decision;
}

}  // namespace

bool TMoneyS3Agenda::ForeseeCisloDokladu(const std::string& rada, std::string& doklad,
                                         std::int32_t& cislo) const {
    // Inside a run, as always in practice, no run of its own: a test run's record would report
    // the agenda's waiting units once more.
    std::optional<TRunRecord> record;
    if (!FRunCache) record.emplace(*this, "NoveCisloDokladu", "Nové číslo dokladu");
    TMoneyTable& series = HeldSeriesTable(FRunCache->CisRady, *this, "CisRady", "Rada");
    if (!series.SeekKey({rada})) return false;
    const std::string year = PlaceholderYear(*this);
    TMoneyTable& volne =
        HeldSeriesTable(FRunCache->VolneCis, *this, "VolneCis", "Rada;Nenab;Cislo");
    TRunCache::TForeseen& foreseen = FRunCache->Foreseen[rada];
    const TDecision decision = Decide(series, volne, rada, year, foreseen);
    if (decision.Allocation.FromFreed) foreseen.Freed.insert(decision.Allocation.Number);
    if (decision.Allocation.AdvanceCounter) foreseen.Counter = decision.Allocation.Next;
    if (TChangeCollector* collector = Collector())
        collector->Number(volne.FileName(), decision.Stored, decision.Text, true);
    doklad = decision.Text;
    cislo = decision.Allocation.Number;
    return true;
}

bool TMoneyS3Agenda::NoveCisloDokladu(const std::string& rada, std::string& doklad,
                                      std::int32_t& cislo) const {
    // Alone, the allocation is a run of its own, and its tables go when it ends.
    const TRunRecord record(*this, "NoveCisloDokladu", "Nové číslo dokladu");
    TMoneyTable* const series = &HeldSeriesTable(FRunCache->CisRady, *this, "CisRady", "Rada");
    if (!series->SeekKey({rada})) return false;

    const std::string year = PlaceholderYear(*this);

    if (!LockSeriesRow(*series, rada, FLockWait)) return false;
    TDecision decision;
    try {
        TMoneyField& counter = series->FieldNamed("Cislo");
        // Its snapshot, if any, ended with the lock: it reads the freed numbers as they are now.
        TMoneyTable* const volne =
            &HeldSeriesTable(FRunCache->VolneCis, *this, "VolneCis", "Rada;Nenab;Cislo");
        decision = Decide(*series, *volne, rada, year);
        const TAllocation& allocation = decision.Allocation;
        const std::string& stored = decision.Stored;
        const std::string& text = decision.Text;
        if (TRunJournal* journal = RecordingJournal()) {
            // Before anything is written: the freed row as it is, or the freed row the number
            // would have had.
            TJournalRow row = allocation.FromFreed
                                  ? volne->EngineRow()
                                  : TJournalRow{{"Rada", 'C', Variant(stored)},
                                                {"Nenab", 'B', Variant(false)},
                                                {"Cislo", 'L', Variant(allocation.Number)}};
            journal->RecordNumber(volne->FileName(), text, row);
        }
        if (TChangeCollector* collector = Collector())
            collector->Number(volne->FileName(), stored, text, false);
        if (allocation.FromFreed) volne->Delete();
        if (allocation.AdvanceCounter) {
            // Written whatever the test flag says: the number is issued now.
            counter.SetInt(allocation.Next);
            series->Post();
        } else {
            series->Cancel();
        }
    } catch (...) {
        try {
            if (series->State() == stEdit) series->Cancel();
        } catch (...) {
            // The failure that stopped the allocation is the one to report; closing the table
            // at the run's end releases the lock in any case.
        }
        throw;
    }
    doklad = decision.Text;
    cislo = decision.Allocation.Number;
    return true;
}
