#include "engine/TableFileWriter.h"

#include "money/mon2kdbe_TLB.h"

struct TTableFileWriter::TImpl {
    std::vector<TFieldDef> Fields;
};

TTableFileWriter::TTableFileWriter(const std::filesystem::path& path) {
    throw EOleException("Bulk writing is not available yet: " + path.string());
}
TTableFileWriter::~TTableFileWriter() = default;
const std::vector<TFieldDef>& TTableFileWriter::Fields() const { return FImpl->Fields; }
int TTableFileWriter::FieldIndex(const std::string&) const { return -1; }
int TTableFileWriter::AddRow(const std::vector<Variant>&) { return -1; }
void TTableFileWriter::Commit() {}
