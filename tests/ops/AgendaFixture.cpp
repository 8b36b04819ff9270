/*
 * Builds the invoice data, agenda and log that the operation tests run on. A template tree is made
 * at the first request and kept for the rest of the program; a TAgendaTree copies it into its own
 * temporary folder, so what one test writes is not seen by another. The agenda then works on that
 * copy and logs to a file beside it, which LogLines reads back. WriteTable makes further tables
 * from field names and values, and WalkDoklady turns a walk into a plain list to compare.
 */
#include "tests/ops/AgendaFixture.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "demo/DemoData.h"
#include "engine/TableFile.h"
#include "engine/TableFileWriter.h"
#include "money/Catalog.h"
#include "money/DBMoney.h"

namespace fs = std::filesystem;

// Order and values are both part of what the tests expect: DocumentWalkTest writes its results out
// from these rows, so a changed row means going through those lists.
const std::vector<TWalkRow>& WalkRows() {
    static const std::vector<TWalkRow> rows = {
        {"FV003", "3FV", false, false, 100, "150"},
        {"FV001", "3FV", false, false, 0, "100"},
        {"DV001", "3DV", false, true, -50, "200"},
        {"FV002", "1FV", true, false, 0, "120"},  // deleted twin of the live FV002 below
        {"FVX1", "3FV", false, false, 0, "12A"},
        {"fv2005001", "3FV", false, false, 0, ""},
        {"FV004", "3fv", false, true, 0, "201"},
        {"FW001", "3FV", false, false, 0, "199"},
        {"FV002", "1FV", false, false, 5, "120"},
        {"DV002", "3DV", true, true, 0, "300"},  // only present as deleted
        {"F", "3FV", false, false, 0, "99999999999"},
        {"FV005", "3FV", false, false, -0.01, "-5"},
    };
    return rows;
}

namespace {

void WriteWalkTable(const fs::path& file) {
    CreateTableFile(file, CatalogTable("VFaktury").Def);
    TTableFileWriter writer(file);
    for (const TWalkRow& r : WalkRows()) {
        std::vector<Variant> values(writer.Fields().size());
        auto set = [&](const char* name, Variant value) {
            values[static_cast<size_t>(writer.FieldIndex(name))] = std::move(value);
        };
        set("Doklad", r.Doklad);
        set("PredKontac", r.PredKontac);
        set("FlagDel", r.FlagDel);
        set("Dobropis", r.Dobropis);
        set("Proplatit", r.Proplatit);
        set("VarSymbol", r.VarSymbol);
        writer.AddRow(values);
    }
    writer.Commit();
}

// The statics are set up once, dir before root, because the lambda creates the tree inside dir.
// dir has to live on too, as the returned path lies in it.
const fs::path& TemplateTree() {
    static TTempDir dir;
    static const fs::path root = [] {
        fs::path tree = dir.Path() / "Money";
        TDemoOptions options;
        options.InvoicesPerYear = 40;
        CreateDemoTree(tree, options);
        const fs::path walkYear =
            tree / (std::string("Agenda.") + kDemoAgenda) / (std::string("Rok.") + kWalkYear);
        fs::create_directories(walkYear);
        WriteWalkTable(walkYear / "VFaktury.dat");
        return tree;
    }();
    return root;
}

}  // namespace

// root_ can use dir_ because dir_ is declared before it. log_ likewise precedes agenda_, which is
// handed a raw pointer to the logger, so the agenda is destroyed first.
TAgendaTree::TAgendaTree(const std::string& rok) : root_(dir_.Path() / "Money") {
    fs::copy(TemplateTree(), root_, fs::copy_options::recursive);
    logFile_ = dir_.File("agenda.log");
    log_ = std::make_unique<TFileTermLogger>();
    ConfigureSystemLog(*log_, logFile_);
    agenda_ = std::make_unique<TMoneyS3Agenda>(root_.string(), kDemoAgenda, rok, log_.get());
}

std::vector<std::string> TAgendaTree::LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadText(logFile_));
    for (std::string line; std::getline(in, line);) {
        // getline cuts at the line feed only, so a CR LF end would leave the carriage return on
        // the text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

std::unique_ptr<TMoneyTable> TAgendaTree::OpenFaktury(const std::string& index) const {
    auto table = agenda_->OpenAgendaTable("VFaktury", agenda_->FRok);
    table->SetIndexFieldNames(index);
    table->Open();
    return table;
}

void WriteTable(const fs::path& file, const char* table, const std::vector<TRowValues>& rows) {
    CreateTableFile(file, CatalogTable(table).Def);
    TTableFileWriter writer(file);
    for (const TRowValues& row : rows) {
        std::vector<Variant> values(writer.Fields().size());
        for (const auto& [name, value] : row) {
            const int index = writer.FieldIndex(name);
            // Checked before the cast, since -1 as a size_t would be an index far outside values.
            if (index < 0) throw std::invalid_argument("no field " + name + " in " + table);
            values[static_cast<size_t>(index)] = value;
        }
        writer.AddRow(values);
    }
    writer.Commit();
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> WalkDoklady(const TMoneyS3Agenda& agenda, TMoneyTable& table,
                                     const TFakturyFilter& filter) {
    std::vector<std::string> result;
    int position = -1;
    while (agenda.NextDocument(table, filter, position))
        result.push_back(table.FieldNamed("Doklad").GetText());
    return result;
}
