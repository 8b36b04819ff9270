// docs/catalogue.md lists every table of the catalogue with its fields and indexes, so that a
// third party can prepare data from the documentation alone; this keeps it true. On a mismatch
// the test prints the block the document should hold for the table.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "money/Catalog.h"

namespace {

// A name as the document writes it: in backticks, in double quotes as well when it carries
// trailing blanks (which a reader would otherwise not see).
std::string Shown(const std::string& name) {
    return name.back() == ' ' ? "`\"" + name + "\"`" : "`" + name + "`";
}

std::string Block(const TCatalogTable& table) {
    std::ostringstream out;
    out << "### " << table.Name << "\n\n"
        << "File `" << table.Name << ".dat` in the "
        << (table.Level == TTableLevel::tlAgenda ? "agenda" : "year") << " folder.\n\n"
        << "| Field | Type | Size |\n|---|---|---|\n";
    for (const TFieldDef& field : table.Def.Fields)
        out << "| " << Shown(field.Name) << " | " << field.Type << " | " << field.Size << " |\n";
    out << "\nIndexes:";
    for (const TIndexDef& index : table.Def.Indexes) {
        std::string fields;
        for (const std::string& name : index.Fields) fields += (fields.empty() ? "" : ";") + name;
        out << " " << Shown(fields) << (&index == &table.Def.Indexes.back() ? "." : ";");
    }
    out << "\n";
    return out.str();
}

TEST(CatalogDoc, ListsEveryTableWithItsFieldsAndIndexes) {
    std::ifstream in(std::string(DAVKOVNA_SOURCE_DIR) + "/docs/catalogue.md");
    ASSERT_TRUE(in) << "docs/catalogue.md";
    std::ostringstream text;
    text << in.rdbuf();
    for (const TCatalogTable& table : CatalogTables()) {
        const std::string block = Block(table);
        EXPECT_NE(text.str().find(block), std::string::npos) << "docs/catalogue.md should hold:\n\n"
                                                             << block;
    }
}

}  // namespace
