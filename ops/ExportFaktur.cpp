// Export of issued invoices: the header line, then one ';'-separated line per invoice that the
// walk yields, then the count.

#include "ops/ExportFaktur.h"

#include <array>

#include "base/Format.h"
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

    int count = 0;
    int position = -1;
    while (NextDocument(*faktury, filter, position)) {
        std::array<FormatArg, 19> args = {
            doklad.GetText(),        amounts[0]->GetMoney(),  amounts[1]->GetMoney(),
            amounts[2]->GetMoney(),  amounts[3]->GetMoney(),  amounts[4]->GetMoney(),
            amounts[5]->GetMoney(),  amounts[6]->GetMoney(),  amounts[7]->GetMoney(),
            amounts[8]->GetMoney(),  amounts[9]->GetMoney(),  amounts[10]->GetMoney(),
            amounts[11]->GetMoney(), amounts[12]->GetMoney(), amounts[13]->GetMoney(),
            amounts[14]->GetMoney(), amounts[15]->GetMoney(), nazev.GetText(),
            uDoklad.GetText()};
        LogLine(1, Format("%s;%f;%f;%f;%f;%f;%f;%f;%f;%f;%f;%f;%f;%f;%f;%f;%f;%s;%s", args.data(),
                          args.size()));
        ++count;
    }
    LogLine(1, Format("Nalezeno: %d", {count}));
}
