// Export of issued invoices: the header line, then one ';'-separated line per invoice that the
// walk yields, then the count.

#include "ops/ExportFaktur.h"

#include <array>

#include "base/Format.h"
#include "base/Regional.h"
#include "money/DBMoney.h"
#include "ops/MoneyS3Agenda.h"

namespace {

constexpr const char* kExportHeader =
    "Doklad;KUhradeSDP;Proplatit;Zaklad_0;Zaklad_1;DPH_1;DPH_2;Zaklad_2;DPH_3;Zaklad_3;DPH_4;"
    "Zaklad_4;DPH_5;Zaklad_5;DPH_6;Zaklad_6;PriUhrZbyv;O_NazevOb;UDoklad";

// The money columns of an export line, in the order of the header.
constexpr std::array<const char*, 16> kExportMoneyFields = {
    "KUhradeSDP", "Proplatit", "Zaklad_0", "Zaklad_1",  "DPH_1",    "DPH_2",
    "Zaklad_2",   "DPH_3",     "Zaklad_3", "DPH_4",     "Zaklad_4", "DPH_5",
    "Zaklad_5",   "DPH_6",     "Zaklad_6", "PriUhrZbyv"};

}  // namespace

void CheckExportFaktur(TExportFakturData& data) {
    NormaliseFakturyFilter(data.Filter);
}

void TMoneyS3Agenda::ExportFaktur(const TFakturyFilter& filter) const {
    std::unique_ptr<TMoneyTable> faktury = OpenAgendaTable("VFaktury", FRok);
    faktury->Open();
    // The header goes first, so that a table without one of the fields still shows what the
    // lines would have held before its error.
    LogLine(1, kExportHeader);
    // Field objects live as long as the open table: look them up once, not per row.
    TMoneyField& doklad = faktury->FieldNamed("Doklad");
    std::array<TMoneyField*, kExportMoneyFields.size()> amounts{};
    for (size_t i = 0; i < amounts.size(); ++i)
        amounts[i] = &faktury->FieldNamed(kExportMoneyFields[i]);
    TMoneyField& nazev = faktury->FieldNamed("O_NazevOb");
    TMoneyField& uDoklad = faktury->FieldNamed("UDoklad");

    // Each line is the text of Format("%s;%f;...;%f;%s;%s") of these values, built directly
    // into one buffer: the pattern is fixed here, and parsing it and boxing 19 values per
    // invoice cost more than reading them. "%s" of a text appends it, "%f" of money is
    // Money::AppendText with the regional separator, exactly as in Format.
    std::string line;
    int count = 0;
    int position = -1;
    while (NextDocument(*faktury, filter, position)) {
        const char separator = Regional().DecimalSeparator;
        line.clear();  // keeps its capacity for the next invoice
        line += doklad.GetText();
        for (TMoneyField* amount : amounts) {
            line += ';';
            amount->GetMoney().AppendText(line, separator);
        }
        line += ';';
        line += nazev.GetText();
        line += ';';
        line += uDoklad.GetText();
        LogLine(1, line);
        ++count;
    }
    LogLine(1, Format("Nalezeno: %d", {count}));
}
