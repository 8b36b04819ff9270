#include "ops/SeriesMessage.h"

#include "base/Format.h"
#include "money/DBMoney.h"
#include "ops/MoneyS3Agenda.h"

std::string BadSeriesMessage(const TMoneyS3Agenda& agenda, const std::string& rada) {
    const std::string refusal = Format("Špatná číselná řada \"%s\"", {rada});
    std::string list;
    try {
        std::unique_ptr<TMoneyTable> series = agenda.OpenAgendaTable("CisRady", agenda.FRok);
        series->SetJournal(nullptr);
        series->SetIndexFieldNames("Rada");
        series->Open();
        for (series->First(); !series->Eof(); series->Next())
            list += (list.empty() ? "" : ", ") + series->FieldNamed("Rada").GetText();
    } catch (const std::exception&) {
        // The refusal stands without the list: the series table itself cannot be read, which the
        // allocation would have said already had it got that far.
        return refusal;
    }
    if (list.empty()) return refusal + "; rok " + agenda.FRok + " nemá žádnou číselnou řadu";
    return refusal + "; řady roku " + agenda.FRok + ": " + list;
}
