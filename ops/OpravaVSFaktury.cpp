// Rewrite of variable symbols: the symbol becomes the document number without the allowed
// prefix, the old symbol moves to CObjednavk. A document that already carries an order number
// is passed over silently, so a second run never overwrites a kept symbol.

#include "ops/OpravaVSFaktury.h"

#include <algorithm>

#include "base/AuxProj.h"
#include "base/Exception.h"
#include "base/Format.h"
#include "base/Text.h"
#include "money/DBMoney.h"
#include "money/RowEdit.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/RunRecord.h"

namespace {

// A new symbol is cut to this many characters at most (the field itself may hold fewer).
constexpr size_t kMaxSymbol = 255;

// The variable symbol of the current row as an integer, for the report line. A symbol that is
// empty or no 32-bit integer stops the run here, before the document changes, naming it.
int RequireVarSymbol(TMoneyField& varSymbol, const std::string& number) {
    const std::string text = varSymbol.GetText();
    try {
        if (!text.empty()) return varSymbol.GetInt();
    } catch (const Exception&) {
        // Reported below with the document and the value.
    }
    ProjError(Format("Doklad %s: variabilní symbol \"%s\" není celé číslo", {number, text}));
}

}  // namespace

void CheckOpravaVSFaktury(TOpravaVSFakturyData& data) {
    NormaliseFakturyFilter(data.Filter);
    if (data.Filter.FPrefixAllow.empty()) ProjError("Prefix není zadaný");
}

void TMoneyS3Agenda::OpravaVSFaktury(const TFakturyFilter& filter) const {
    const TRunRecord record(*this, "OpravaVSFaktury", "Oprava VS faktury");
    std::unique_ptr<TMoneyTable> faktury = OpenAgendaTable("VFaktury", FRok);
    faktury->SetIndexFieldNames("Doklad");
    faktury->Open();
    CheckRunWrites({faktury.get()});
    TMoneyField& doklad = faktury->FieldNamed("Doklad");
    TMoneyField& varSymbol = faktury->FieldNamed("VarSymbol");
    TMoneyField& cObjednavk = faktury->FieldNamed("CObjednavk");

    int count = 0;
    int position = -1;
    while (NextDocument(*faktury, filter, position)) {
        if (!cObjednavk.GetText().empty()) continue;
        // Decided on the row as the edit reads it again (locked, as stored): the symbol kept in
        // the order number is the one the row holds now, not the one the walk read.
        TRowEdit edit = EditRow(*faktury);
        // Everything that selected the row is checked again on the row as held.
        if (!cObjednavk.GetText().empty() || !DocumentMatches(*faktury, filter)) continue;
        const std::string number = doklad.GetText();
        const std::string oldSymbol = varSymbol.GetText();
        const int reported = RequireVarSymbol(varSymbol, number);
        // The walk yields only numbers that begin with the allowed prefix.
        const std::string newSymbol = Utf8Left(
            std::string_view(number).substr(std::min(filter.FPrefixAllow.size(), number.size())),
            kMaxSymbol);
        cObjednavk.SetText(oldSymbol);
        varSymbol.SetText(newSymbol);
        // One row is the whole document (see TUnitScope: reported by the next run when killed
        // between the write and the report line).
        const TUnitScope unit(*this, number, 1);
        edit.Finish();
        LogLine(1, Format("Faktura: %s, VarSymbol: %d", {number, reported}));
        ++count;
    }
    LogLine(1, Format("Nalezeno: %d", {count}));
}
