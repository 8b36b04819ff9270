#include "engine/TableFile.h"

#include "base/Exception.h"

void CreateTableFile(const std::filesystem::path& path, const TTableDef&) {
    throw Exception("Creating table files is not available yet: " + path.string());
}
