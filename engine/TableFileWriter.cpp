#include "engine/TableFileWriter.h"

#include "contract/mon2kdbe_TLB.h"
#include "engine/Sqlite.h"
#include "engine/TableSchema.h"

struct TTableFileWriter::TImpl {
    TSqliteDb Db;
    TTableSchema Schema;
    TStatement Insert;
    std::vector<TCell> Blank;
    TCell Scratch;

    explicit TImpl(const std::filesystem::path& path)
        : Db(path, TSqliteDb::TPurpose::puBulk), Schema(ReadTableSchema(Db)) {
        Db.PrepareWrite();  // a file this program may not write fails here
        std::string names, values;
        for (const TFieldDef& field : Schema.Fields) {
            names += (names.empty() ? "" : ", ") + QuoteIdentifier(field.Name);
            values += values.empty() ? "?" : ", ?";
            Blank.push_back(ValueToCell(field, Variant(), false, Db.PathText()));
        }
        Insert = TStatement(Db, "INSERT INTO " + QuoteIdentifier(kDataTable) + " (" + names +
                                    ") VALUES (" + values + ")");
        Db.Exec("BEGIN IMMEDIATE");
    }
};

TTableFileWriter::TTableFileWriter(const std::filesystem::path& path)
    : FImpl(std::make_unique<TImpl>(path)) {}

TTableFileWriter::~TTableFileWriter() {
    if (sqlite3_get_autocommit(FImpl->Db.Handle()) == 0)
        sqlite3_exec(FImpl->Db.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

const std::vector<TFieldDef>& TTableFileWriter::Fields() const {
    return FImpl->Schema.Fields;
}

int TTableFileWriter::FieldIndex(const std::string& name) const {
    const std::vector<TFieldDef>& fields = FImpl->Schema.Fields;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].Name == name) return static_cast<int>(i);
    return -1;
}

int TTableFileWriter::AddRow(const std::vector<Variant>& values) {
    TImpl& impl = *FImpl;
    const std::vector<TFieldDef>& fields = impl.Schema.Fields;
    if (values.size() > fields.size())
        throw EOleException("Více hodnot, než má tabulkový soubor " + impl.Db.PathText() + " polí");
    sqlite3_stmt* insert = impl.Insert.Handle();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i < values.size() && !values[i].IsEmpty()) {
            impl.Scratch = ValueToCell(fields[i], values[i], false, impl.Db.PathText());
            impl.Scratch.Bind(insert, int(i) + 1);
        } else {
            impl.Blank[i].Bind(insert, int(i) + 1);
        }
    }
    impl.Insert.Step();
    impl.Insert.Reset();
    return static_cast<int>(sqlite3_last_insert_rowid(impl.Db.Handle()));
}

void TTableFileWriter::Commit() {
    FImpl->Db.Exec("COMMIT");
    FImpl->Db.Exec("BEGIN IMMEDIATE");
}
