// A table read through a test run's view of the recovery (money/RowOverlay.h): an edited row shows
// the values it had, an inserted row is not there for a walk, a seek, a count or a move to its
// number, and the file is not written.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "money/RowOverlay.h"
#include "tests/money/DBMoneyTableFixture.h"

namespace {

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RowOverlayTest : public DBMoneyTableTest {
protected:
    // FV1 A/1, FV2 A/2 (the run changed its description), FV3 A/2 (the run inserted it), FV4 B/1.
    std::shared_ptr<TRowOverlay> Fill() {
        auto table = OpenTable("Faktury");
        AddInvoice(*table, "FV1", "A", 1, "první", 10);
        AddInvoice(*table, "FV2", "A", 2, "změněno", 20);
        const int changed = table->RowNumber();
        AddInvoice(*table, "FV3", "A", 2, "vloženo", 30);
        const int inserted = table->RowNumber();
        AddInvoice(*table, "FV4", "B", 1, "čtvrtá", 40);
        auto overlay = std::make_shared<TRowOverlay>();
        overlay->Values[changed]["Popis"] = Variant("druhá");
        overlay->Values[changed]["Castka"] = Variant(25.0);
        overlay->Hidden.insert(inserted);
        FInserted = inserted;
        return overlay;
    }

    std::unique_ptr<TMoneyTable> Overlaid(std::shared_ptr<const TRowOverlay> overlay,
                                          const std::string& index = "") {
        auto result = std::make_unique<TMoneyTable>();
        result->SetFileName(Path("Faktury"));
        result->SetIndexFieldNames(index);
        result->SetOverlay(std::move(overlay));
        result->Open();
        return result;
    }

    int FInserted = 0;
};

TEST_F(RowOverlayTest, WalkSeekAndCountSeeTheRowsAsTheRecoveryLeavesThem) {
    const auto overlay = Fill();
    const std::string bytes = FileBytes((FDir.Path() / "Faktury.dat").string());
    auto table = Overlaid(overlay, "Rada;Cislo");
    std::vector<std::string> walked;
    for (table->First(); !table->Eof(); table->Next())
        walked.push_back(table->FieldNamed("Doklad").GetText() + ":" +
                         table->FieldNamed("Popis").GetText() + ":" +
                         std::to_string(static_cast<int>(table->FieldNamed("Castka").GetFloat())));
    EXPECT_EQ(walked, (std::vector<std::string>{"FV1:první:10", "FV2:druhá:25", "FV4:čtvrtá:40"}));
    std::vector<std::string> backwards;
    for (table->Last(); !table->Bof(); table->Prior())
        backwards.push_back(table->FieldNamed("Doklad").GetText());
    EXPECT_EQ(backwards, (std::vector<std::string>{"FV4", "FV2", "FV1"}));
    EXPECT_EQ(table->RowCount(), 3);

    // A seek that the inserted row alone would satisfy finds nothing equal; one that another row
    // satisfies too finds that row.
    table->SetIndexFieldNames("Doklad");
    EXPECT_FALSE(table->SeekKey({"FV3"}));
    table->SeekNearest({"FV3"});
    EXPECT_EQ(table->FieldNamed("Doklad").GetText(), "FV4");
    table->SetIndexFieldNames("Rada;Cislo");
    EXPECT_TRUE(table->SeekKey({"A", 2}));
    EXPECT_EQ(table->FieldNamed("Doklad").GetText(), "FV2");
    table->Close();
    EXPECT_EQ(FileBytes((FDir.Path() / "Faktury.dat").string()), bytes);

    // Without the overlay the rows read as stored.
    auto plain = OpenTable("Faktury", "Doklad");
    EXPECT_TRUE(plain->SeekKey({"FV3"}));
    EXPECT_TRUE(plain->SeekKey({"FV2"}));
    EXPECT_EQ(plain->FieldNamed("Popis").GetText(), "změněno");
}

}  // namespace
