/*
 * Checks the Variant value type from its empty state through conversions, refused conversions and
 * array comparison, then the replaceable factories and the COM start-up pair of the contract
 * headers. Each test builds its own values. The factory test replaces class-wide creators and
 * relies on scope to take them out again.
 */
#include <gtest/gtest.h>

#include "contract/Variant.h"
#include "contract/mon2kdbe_TLB.h"

TEST(Variant, DefaultIsEmptyAndReadsAsBlank) {
    Variant v;
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_FALSE(v.AsBoolean());
    EXPECT_EQ(v.AsInteger(), 0);
    EXPECT_EQ(v.AsDouble(), 0.0);
    EXPECT_EQ(v.AsText(), "");
    EXPECT_EQ(v.AsDate(), 0.0);
}

TEST(Variant, ConvertsBetweenKinds) {
    EXPECT_EQ(Variant(" 42 ").AsInteger(), 42);
    EXPECT_EQ(Variant(2.5).AsInteger(), 2);  // half to even
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    EXPECT_EQ(Variant("1.25").AsDouble(), 1.25);
    EXPECT_EQ(Variant(int64_t{7}).AsText(), "7");
    EXPECT_EQ(Variant(0.1).AsText(), "0.1");
    EXPECT_TRUE(Variant("TRUE").AsBoolean());
    EXPECT_EQ(Variant(true).AsInteger(), 1);
    EXPECT_EQ(Variant("2026-03-01").AsDate(), EncodeDate(2026, 3, 1));
    EXPECT_EQ(Variant::FromDate(EncodeDate(2026, 3, 1)).AsText(), "2026-03-01");
    EXPECT_EQ(Variant::FromDate(5.0).Type(), TVarType::vtDate);
}

// Conversions read the whole text strictly: a decimal comma is refused, and so is 2026-02-30,
// which is well formed but names no day.
TEST(Variant, RefusesWhatDoesNotConvert) {
    EXPECT_THROW(Variant("abc").AsInteger(), EConvertError);
    EXPECT_THROW(Variant("1,5").AsDouble(), EConvertError);
    EXPECT_THROW(Variant("maybe").AsBoolean(), EConvertError);
    EXPECT_THROW(Variant("2026-02-30").AsDate(), EConvertError);
    EXPECT_THROW(Variant(1).AsArray(), EConvertError);
}

TEST(Variant, ArraysCompareElementwise) {
    Variant a(std::vector<Variant>{Variant("VF"), Variant(false)});
    EXPECT_TRUE(a.IsArray());
    EXPECT_EQ(a.AsArray().size(), 2u);
    EXPECT_EQ(a, Variant(std::vector<Variant>{Variant("VF"), Variant(false)}));
    // The kind counts as well as the value: false and 0 both read as 0, yet the arrays differ.
    EXPECT_FALSE(a == Variant(std::vector<Variant>{Variant("VF"), Variant(0)}));
}

TEST(Contract, FactoryOverrideIsRestored) {
    int made = 0;
    {
        // The override lasts as long as this object, so leaving the block brings the real factory
        // back; an unchanged count afterwards proves the lambda was not called again.
        CoBFTable::TOverride fake([&] {
            ++made;
            return std::shared_ptr<IBFTable7>();
        });
        EXPECT_EQ(CoBFTable::Create(), nullptr);
        EXPECT_EQ(made, 1);
    }
    EXPECT_NE(CoBFTable::Create(), nullptr);
    EXPECT_EQ(made, 1);
    CoBFFilter::TOverride fakeFilter([] { return std::shared_ptr<IMoneyFilter>(); });
    EXPECT_EQ(CoBFFilter::Create(), nullptr);
}

TEST(Contract, ComInitialisationIsANoOpPair) {
    EXPECT_EQ(CoInitialize(), S_OK);
    CoUninitialize();
}
