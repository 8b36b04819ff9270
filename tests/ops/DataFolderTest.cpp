// The data folder under the operations: an export and a test run leave every file as they found
// it; data the user may not write is exported and test-run as usual, and a real run on it fails
// before changing anything, naming the table file.

#include <gtest/gtest.h>

#include <optional>

#include "engine/Sqlite.h"
#include "tests/base/FolderSnapshot.h"
#include "tests/engine/ReadOnlyData.h"
#include "tests/ops/AgendaFixture.h"

namespace {

class DataFolder : public ::testing::TestWithParam<bool> {
protected:
    // Export and test deletion of the demo year; returns their report lines.
    std::vector<std::string> ExportAndTestRun() {
        tree_.Agenda().ExportFaktur(TFakturyFilter());
        tree_.Agenda().FTest = true;
        tree_.Agenda().VymazaniFaktur(TFakturyFilter());
        tree_.Agenda().FTest = false;
        return tree_.LogLines();
    }

    TAgendaTree tree_{kDemoYear};
};

TEST_P(DataFolder, ExportAndTestRunLeaveEveryFileAsItWas) {
    std::optional<TReadOnlyData> readOnly;
    if (GetParam()) readOnly.emplace();
    const TFolderSnapshot before = SnapshotFolder(tree_.Root());
    const std::vector<std::string> lines = ExportAndTestRun();
    EXPECT_EQ(SnapshotFolder(tree_.Root()), before) << SnapshotNames(before);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_NE(lines.back(), "Nalezeno: 0");  // the test run did find invoices to mark
}

INSTANTIATE_TEST_SUITE_P(WritableAndReadOnly, DataFolder, ::testing::Bool());

TEST(ReadOnlyData, RealRunFailsBeforeChangingAnythingNamingTheFile) {
    TAgendaTree tree(kDemoYear);
    TReadOnlyData readOnly;
    const TFolderSnapshot before = SnapshotFolder(tree.Root());
    try {
        tree.Agenda().VymazaniFaktur(TFakturyFilter());
        ADD_FAILURE() << "a real run wrote into read-only data";
    } catch (const Exception& error) {
        const std::string text = error.what();
        EXPECT_EQ(text.rfind("Tabulkový soubor " + tree.Root().string(), 0), 0u) << text;
        EXPECT_NE(text.find(".dat je jen pro čtení"), std::string::npos) << text;
    }
    EXPECT_EQ(SnapshotFolder(tree.Root()), before);
}

}  // namespace
