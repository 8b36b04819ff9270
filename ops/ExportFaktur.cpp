// Export of issued invoices: the header line, then one ';'-separated line per invoice that the
// walk yields, then the count.

#include "ops/ExportFaktur.h"

#include <string>
#include <vector>

#include "base/Format.h"
#include "base/Regional.h"
#include "money/DBMoney.h"
#include "ops/MoneyS3Agenda.h"

namespace {

// The header's cells, which are also the fields of a row's cells, in this order: Doklad, the
// money fields, O_NazevOb, UDoklad.
const std::vector<std::string> kExportHeader = {
    "Doklad",   "KUhradeSDP", "Proplatit",  "Zaklad_0",  "Zaklad_1", "DPH_1", "DPH_2",
    "Zaklad_2", "DPH_3",      "Zaklad_3",   "DPH_4",     "Zaklad_4", "DPH_5", "Zaklad_5",
    "DPH_6",    "Zaklad_6",   "PriUhrZbyv", "O_NazevOb", "UDoklad"};
constexpr size_t kFirstMoney = 1, kMoneyCount = 16;

// The report's line of a row: the cells joined by ';' as they stand. The report is what the
// log shows, unquoted; a file gets the cells through the CSV writer instead.
void JoinCells(const std::vector<std::string>& cells, std::string& line) {
    line.clear();  // keeps its capacity for the next invoice
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) line += ';';
        line += cells[i];
    }
}

}  // namespace

void CheckExportFaktur(TExportFakturData& data) {
    NormaliseFakturyFilter(data.Filter);
}

void TMoneyS3Agenda::ExportFaktur(const TFakturyFilter& filter, const TExportRows& rows) const {
    std::unique_ptr<TMoneyTable> faktury = OpenAgendaTable("VFaktury", FRok);
    faktury->Open();
    std::string line;
    auto emit = [&](const std::vector<std::string>& cells) {
        if (rows) return rows(cells);
        JoinCells(cells, line);
        LogLine(1, line);
    };
    // The header goes first, so that a table without one of the fields still shows what the
    // lines would have held before its error.
    emit(kExportHeader);
    // Field objects live as long as the open table: look them up once, not per row.
    std::vector<TMoneyField*> fields;
    for (const std::string& name : kExportHeader) fields.push_back(&faktury->FieldNamed(name));

    // Each report line is the text of Format("%s;%f;...;%f;%s;%s") of these values, built
    // directly: the pattern is fixed here, and parsing it and boxing 19 values per invoice
    // cost more than reading them. "%s" of a text is the text, "%f" of money is
    // Money::AppendText with the regional separator, exactly as in Format.
    std::vector<std::string> cells(kExportHeader.size());
    int count = 0;
    int position = -1;
    while (NextDocument(*faktury, filter, position)) {
        const char separator = Regional().DecimalSeparator;
        for (size_t i = 0; i < cells.size(); ++i) {
            cells[i].clear();  // keeps its capacity for the next invoice
            if (i >= kFirstMoney && i < kFirstMoney + kMoneyCount)
                fields[i]->GetMoney().AppendText(cells[i], separator);
            else
                cells[i] = fields[i]->GetText();
        }
        emit(cells);
        ++count;
    }
    LogLine(1, Format("Nalezeno: %d", {count}));
}
