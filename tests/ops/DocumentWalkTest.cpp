// The invoice filter and the document walk on a real table: which rows a filter selects, in
// which order, where a walk with an allowed prefix stops, and what a selection by list reports.

#include <gtest/gtest.h>

#include <functional>

#include "money/DBMoney.h"
#include "tests/ops/AgendaFixture.h"

namespace {

using Doklady = std::vector<std::string>;

class DocumentWalkTest : public ::testing::Test {
protected:
    TAgendaTree tree_;
};

// Ten of the twelve rows are live. The index name stays empty because a filter without an allowed
// prefix has no need of number order, and the log stays empty because only a selection by list
// reports numbers.
TEST_F(DocumentWalkTest, DefaultFilterYieldsEveryLiveRowInTableOrderWithoutTouchingTheIndex) {
    auto table = tree_.OpenFaktury();
    Doklady expected;
    for (const TWalkRow& row : WalkRows())
        if (!row.FlagDel) expected.push_back(row.Doklad);

    EXPECT_EQ(WalkDoklady(tree_.Agenda(), *table, TFakturyFilter()), expected);
    EXPECT_EQ(table->IndexFieldNames(), "");
    EXPECT_TRUE(tree_.LogLines().empty());
}

// The order is by character code: "F" comes before the longer numbers that begin with it, digits
// come before letters (FV005, FVX1), and small letters come last (fv2005001).
TEST_F(DocumentWalkTest, WalkFollowsTheIndexTheCallerSet) {
    auto table = tree_.OpenFaktury("Doklad");
    EXPECT_EQ(WalkDoklady(tree_.Agenda(), *table, TFakturyFilter()),
              (Doklady{"DV001", "F", "FV001", "FV002", "FV003", "FV004", "FV005", "FVX1", "FW001",
                       "fv2005001"}));
}

// The table is opened without an index, so the walk itself has to switch it to Doklad to find the
// rows with the prefix side by side. After the call that returns false, position equals the number
// of rows yielded, here 6.
TEST_F(DocumentWalkTest, AllowedPrefixStartsAtTheFirstNumberAndEndsAtTheFirstRowPastIt) {
    auto table = tree_.OpenFaktury();
    TFakturyFilter filter;
    filter.FPrefixAllow = "FV";
    int position = -1;
    Doklady walked;
    while (tree_.Agenda().NextDocument(*table, filter, position))
        walked.push_back(table->FieldNamed("Doklad").GetText());

    EXPECT_EQ(walked, (Doklady{"FV001", "FV002", "FV003", "FV004", "FV005", "FVX1"}));
    EXPECT_EQ(position, 6);
    EXPECT_EQ(table->IndexFieldNames(), "Doklad");
    // Ended at the last number with the prefix: the engine's walk condition bounds the walk in
    // the index, so the rows past the prefix are not even handed out.
    EXPECT_TRUE(table->Eof());
    // The table still stands on the last row inside the range; FW001, the next number in the
    // index, was not reached.
    EXPECT_EQ(table->FieldNamed("Doklad").GetText(), "FVX1");
}

// FV002 (1FV) and FV004 (3fv) lie between rows that match. The walk has to skip them: stopping at
// FV002 would leave FV001 alone in the result.
TEST_F(DocumentWalkTest, RowsWithThePrefixThatFailAnotherTestDoNotEndTheWalk) {
    auto table = tree_.OpenFaktury();
    TFakturyFilter filter;
    filter.FPrefixAllow = "FV";
    filter.FPredkontace = "3FV";
    EXPECT_EQ(WalkDoklady(tree_.Agenda(), *table, filter),
              (Doklady{"FV001", "FV003", "FV005", "FVX1"}));
}

// "zz" sorts after fv2005001, the last number, so there is no row to start from.
TEST_F(DocumentWalkTest, PrefixBeyondEveryNumberSelectsNothing) {
    auto table = tree_.OpenFaktury();
    TFakturyFilter filter;
    filter.FPrefixAllow = "zz";
    EXPECT_EQ(WalkDoklady(tree_.Agenda(), *table, filter), Doklady{});
}

// One filter setting and the numbers it must select. set changes a default filter, so whatever a
// case does not mention keeps its default.
struct TConditionCase {
    const char* name;
    std::function<void(TFakturyFilter&)> set;
    Doklady expected;  // in Doklad order
};

class ConditionTest : public ::testing::TestWithParam<TConditionCase> {
protected:
    TAgendaTree tree_;
};

// The table is opened in Doklad order so that cases with and without an allowed prefix can state
// their rows in the same order.
TEST_P(ConditionTest, SelectsExactlyTheRowsThatPassEveryTest) {
    auto table = tree_.OpenFaktury("Doklad");
    TFakturyFilter filter;
    GetParam().set(filter);
    EXPECT_EQ(WalkDoklady(tree_.Agenda(), *table, filter), GetParam().expected);
}

const TConditionCase kConditionCases[] = {
    {"PrefixWithSmallLettersIsAnotherPrefix",
     [](TFakturyFilter& f) { f.FPrefixAllow = "fv"; },
     {"fv2005001"}},
    {"DeniedEqualToAllowedSelectsNothing",
     [](TFakturyFilter& f) { f.FPrefixAllow = f.FPrefixDeny = "FV"; },
     {}},
    {"DeniedPrefix",
     [](TFakturyFilter& f) { f.FPrefixDeny = "FV"; },
     {"DV001", "F", "FW001", "fv2005001"}},
    {"NeitherTypeSelectsNothing", [](TFakturyFilter& f) { f.FFaktury = f.FDobropisy = false; }, {}},
    {"CreditNotesAlone", [](TFakturyFilter& f) { f.FFaktury = false; }, {"DV001", "FV004"}},
    {"InvoicesAlone",
     [](TFakturyFilter& f) { f.FDobropisy = false; },
     {"F", "FV001", "FV002", "FV003", "FV005", "FVX1", "FW001", "fv2005001"}},
    {"UnpaidMeansAnyNonZeroRemainder",
     [](TFakturyFilter& f) { f.FNeuhrazene = 1; },
     {"DV001", "FV002", "FV003", "FV005"}},
    {"PaidMeansRemainderExactlyZero",
     [](TFakturyFilter& f) { f.FNeuhrazene = 0; },
     {"F", "FV001", "FV004", "FVX1", "FW001", "fv2005001"}},
    {"PredkontaceIsComparedWholeAndCaseSensitively",
     [](TFakturyFilter& f) { f.FPredkontace = "3fv"; },
     {"FV004"}},
    {"PredkontacePrefixIsNotEnough", [](TFakturyFilter& f) { f.FPredkontace = "3"; }, {}},
    // 200 and 100 are inside; empty, 12A, 201, -5 and a number beyond 32 bits are not.
    {"VariableSymbolRangeIsInclusiveAndSkipsNonNumbers",
     [](TFakturyFilter& f) {
         // The bounds are read only once FVSAll is off. Both are hit exactly, by FV001 (100) and
         // DV001 (200), while FW001 (199) and FV004 (201) lie one step to either side of the upper
         // one.
         f.FVSAll = false;
         f.FVSFrom = 100;
         f.FVSTo = 200;
     },
     {"DV001", "FV001", "FV002", "FV003", "FW001"}},
    {"RangeCountsOnlyWithoutVSAll",
     [](TFakturyFilter& f) {
         // FVSAll keeps its default here. If the bounds counted, only FV001 with its symbol 100
         // would be left of the ten live rows.
         f.FVSFrom = 100;
         f.FVSTo = 100;
     },
     {"DV001", "F", "FV001", "FV002", "FV003", "FV004", "FV005", "FVX1", "FW001", "fv2005001"}},
    {"NegativeSymbolInARange",
     [](TFakturyFilter& f) {
         // The range ends at 0 on purpose: fv2005001 has an empty symbol and would be selected if
         // empty were read as zero. Only the -5 of FV005 is inside.
         f.FVSAll = false;
         f.FVSFrom = -10;
         f.FVSTo = 0;
     },
     {"FV005"}},
};

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Filter, ConditionTest, ::testing::ValuesIn(kConditionCases),
                         [](const auto& p) { return std::string(p.param.name); });

// DocumentMatches judges the row the table stands on, so a SeekKey has to come before the checks,
// and a failed seek ends the test rather than letting the wrong row be judged.
TEST_F(DocumentWalkTest, DocumentMatchesComparesThePrefixWithTheBeginningOfTheNumber) {
    auto table = tree_.OpenFaktury("Doklad");
    ASSERT_TRUE(table->SeekKey({"F"}));
    TFakturyFilter filter;
    filter.FPrefixAllow = "FV";
    EXPECT_FALSE(tree_.Agenda().DocumentMatches(*table, filter));  // shorter than the prefix
    filter.FPrefixAllow = "F";
    EXPECT_TRUE(tree_.Agenda().DocumentMatches(*table, filter));
    ASSERT_TRUE(table->SeekKey({"FVX1"}));
    filter.FPrefixAllow = "FV";
    EXPECT_TRUE(tree_.Agenda().DocumentMatches(*table, filter));
}

// The list sets the order, so the walk goes back to FV001 after FV002. The remainder tells the two
// FV002 rows apart: 5 in the live one, 0 in the deleted one.
TEST_F(DocumentWalkTest, ListIsWalkedInListOrderAndRepeatsAreYieldedAgain) {
    auto table = tree_.OpenFaktury();
    TFakturyFilter filter;
    filter.FSeznam = {"FV001", "FV002", "FV001"};
    int position = -1;
    Doklady walked;
    std::vector<double> remainders;
    while (tree_.Agenda().NextDocument(*table, filter, position)) {
        walked.push_back(table->FieldNamed("Doklad").GetText());
        remainders.push_back(table->FieldNamed("Proplatit").GetFloat());
    }
    EXPECT_EQ(walked, (Doklady{"FV001", "FV002", "FV001"}));
    // The live FV002, not its deleted twin that comes first in number order.
    EXPECT_EQ(remainders, (std::vector<double>{0, 5, 0}));
    // After the last entry position equals the length of the list.
    EXPECT_EQ(position, 3);
    EXPECT_TRUE(tree_.LogLines().empty());
}

// A number found only as deleted (DV002) is reported as missing, while a live row that the filter
// rejects (DV001, a credit note) gets its own message. The empty entry is passed over without a
// line, and FV00 is missing because an entry must equal the whole number, not just begin one.
TEST_F(DocumentWalkTest, ListReportsMissingDeletedAndRejectedNumbers) {
    auto table = tree_.OpenFaktury();
    TFakturyFilter filter;
    filter.FDobropisy = false;
    filter.FSeznam = {"XX9", "DV002", "DV001", "", "FV003", "FV00"};
    EXPECT_EQ(WalkDoklady(tree_.Agenda(), *table, filter), Doklady{"FV003"});
    EXPECT_EQ(tree_.LogLines(), (Doklady{"Nenalezena: XX9", "Nenalezena: DV002",
                                         "Odfiltrovana: DV001", "Nenalezena: FV00"}));
}

// With a list, a row outside the prefix does not end the walk: DV001 is rejected first and FV004
// is still yielded.
TEST_F(DocumentWalkTest, ListedDocumentsMustPassThePrefixesToo) {
    auto table = tree_.OpenFaktury();
    TFakturyFilter filter;
    filter.FPrefixAllow = "FV";
    filter.FSeznam = {"DV001", "FV004", "FW001"};
    EXPECT_EQ(WalkDoklady(tree_.Agenda(), *table, filter), Doklady{"FV004"});
    EXPECT_EQ(tree_.LogLines(), (Doklady{"Odfiltrovana: DV001", "Odfiltrovana: FW001"}));
}

// The entries hold format signs that would be replaced or read missing arguments if the text were
// used as a format string; the log must show them unchanged.
TEST_F(DocumentWalkTest, ListEntryIsLoggedAsItStandsAndNeverTakenAsAPattern) {
    auto table = tree_.OpenFaktury();
    TFakturyFilter filter;
    filter.FSeznam = {"%s%d%n", "Č%1:x"};
    EXPECT_EQ(WalkDoklady(tree_.Agenda(), *table, filter), Doklady{});
    EXPECT_EQ(tree_.LogLines(), (Doklady{"Nenalezena: %s%d%n", "Nenalezena: Č%1:x"}));
}

// The edit touches PredKontac and not Doklad, the index the walk runs on, so the row keeps its
// place and the next call goes on from it.
TEST_F(DocumentWalkTest, CallerMayEditAndPostTheCurrentRowBetweenCalls) {
    auto table = tree_.OpenFaktury();
    TFakturyFilter filter;
    filter.FPrefixAllow = "FV";
    int position = -1;
    Doklady walked;
    while (tree_.Agenda().NextDocument(*table, filter, position)) {
        walked.push_back(table->FieldNamed("Doklad").GetText());
        table->Edit();
        table->FieldNamed("PredKontac").SetText("NOVA");
        tree_.Agenda().PostOrCancel(*table);
    }
    EXPECT_EQ(walked, (Doklady{"FV001", "FV002", "FV003", "FV004", "FV005", "FVX1"}));

    // A second table reads the rows back. It yields the same six numbers only if the changes were
    // really stored.
    TFakturyFilter changed;
    changed.FPredkontace = "NOVA";
    auto check = tree_.OpenFaktury("Doklad");
    EXPECT_EQ(WalkDoklady(tree_.Agenda(), *check, changed), walked);
}

TEST(DemoYearWalk, PrefixWalkSelectsWhatAFullScanSelects) {
    TAgendaTree tree(kDemoYear);
    auto table = tree.OpenFaktury("Doklad");
    std::vector<std::string> all;
    for (table->First(); !table->Eof(); table->Next())
        all.push_back(table->FieldNamed("Doklad").GetText());
    ASSERT_GT(all.size(), 20u);
    // Taken from the data itself, so the test does not depend on how the demo numbers are formed.
    const std::string prefix = all[all.size() / 2].substr(0, 2);

    TFakturyFilter filter;
    filter.FPrefixAllow = prefix;
    filter.FNeuhrazene = 1;
    Doklady expected;
    // The full scan runs in Doklad order, the order of a prefix walk, so the lists can be compared
    // directly.
    for (table->First(); !table->Eof(); table->Next())
        if (table->FieldNamed("Doklad").GetText().rfind(prefix, 0) == 0 &&
            !table->FieldNamed("FlagDel").GetBool() &&
            !table->FieldNamed("Proplatit").GetMoney().IsZero())
            expected.push_back(table->FieldNamed("Doklad").GetText());
    // Without this, two empty lists would count as agreement.
    ASSERT_FALSE(expected.empty());

    auto walked = tree.OpenFaktury();
    EXPECT_EQ(WalkDoklady(tree.Agenda(), *walked, filter), expected);
}

}  // namespace
