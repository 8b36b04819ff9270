// The record change's CSV text padded into a grid: a text that would need far more cells than it
// has characters is refused before the cells are made (found by the fuzzer: 40 kB of text asked
// for 400 million empty cells and ran out of memory).

#include <gtest/gtest.h>

#include <string>

#include "base/AuxProj.h"
#include "ops/ZmenaZaznamu.h"

namespace {

// One header line of `columns` fields, then `lineBreaks` line breaks: `lineBreaks` lines in all.
std::string WideHeaderOverEmptyLines(size_t columns, size_t lineBreaks) {
    return "Kod" + std::string(columns - 1, ';') + "x" + std::string(lineBreaks, '\n');
}

TEST(CsvCellLimit, ManyEmptyLinesUnderALongOneAreRefusedWithTheirSize) {
    const std::string text = WideHeaderOverEmptyLines(20000, 20000);
    try {
        CsvColumns(text, ';');
        FAIL() << "no refusal";
    } catch (const EProjError& e) {
        EXPECT_STREQ(e.what(),
                     "Data CSV mají 20000 řádků a nejdelší z nich 20000 polí: doplnit kratší "
                     "řádky prázdnými poli by zabralo příliš mnoho paměti");
    }
}

TEST(CsvCellLimit, RaggedDataWithinTheMarginAndLargeEvenDataAreTaken) {
    // 1000 x 1000 padded cells from 2 kB of text: within the margin.
    EXPECT_EQ(CsvColumns(WideHeaderOverEmptyLines(1000, 999), ';').size(), 1000u);
    // 300,000 lines of three fields: more cells than the margin, but no more than characters.
    std::string even;
    for (int i = 0; i < 300000; ++i) even += "a;b;c\n";
    const TStringsArray columns = CsvColumns(even, ';');
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[2].size(), 300000u);
}

TEST(CsvCellLimit, TheLimitIsTheTextSizeAndTheMargin) {
    EXPECT_NO_THROW(CheckCsvCells(0, 0, 0));
    EXPECT_NO_THROW(CheckCsvCells(1, kCsvCellMargin + 10, 10));
    EXPECT_THROW(CheckCsvCells(1, kCsvCellMargin + 11, 10), EProjError);
    EXPECT_THROW(CheckCsvCells(SIZE_MAX / 2, 4, 10), EProjError);  // no overflow of the product
}

}  // namespace
