/*
 * Collects the inputs for settling invoices against credit notes and starts that operation. The
 * handler turns filter, document type and date into one parameter object, which must pass the
 * check before the agenda receives its parts. The lookup shares no state with the handler except
 * the text of the document type edit.
 */
#include "app/pages/PageVzajemneZapocty.h"

#include <QBoxLayout>

#include "app/ErrorBox.h"
#include "app/dg_Lookup.h"
#include "app/widgets/DateEdit.h"
#include "app/widgets/EllipsisEdit.h"
#include "base/AuxProj.h"
#include "money/MoneyS3Helper.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/VzajemneZapocty.h"
#include "ops/fr_FilterVFaktury.h"

TPageVzajemneZapocty::TPageVzajemneZapocty(QWidget* parent)
    : TTabPage(QStringLiteral("VzajemneZapocty"), QStringLiteral("Vzájemné zápočty"),
               QStringLiteral("Vzájemný zápočet faktury a dobropisu hrazený interním dokladem. "
                              "\nTyp interního dokladu musí mít definovanou číselnou řadu, "
                              "predkontaci a členění DPH. V popisu mohou být použity dvě makra "
                              "%s, které se nahradí číslem hrazené faktury a číslem dobropisu.\n"
                              "Nelze vystavovat na faktury v cizí měně. "),
               {.FilterName = QStringLiteral("VzajemneZapoctyFilter")}, parent) {
    FTypDokladu = Stored(new TEllipsisEdit);
    FTypDokladu->setObjectName(QStringLiteral("VzajemneZapoctyTypDokladu"));
    FTypDokladu->setMinimumWidth(200);
    FDatum = Stored(new TDateEdit);
    FDatum->setObjectName(QStringLiteral("VzajemneZapoctyDatum"));
    AddRow(QStringLiteral("Typ int.doklady "), FTypDokladu);
    AddRow(QStringLiteral("Účetní datum"), FDatum);
    Body()->addStretch(1);
    // The lookup runs inside RunCommand because it can raise, for instance from Agenda() when the
    // page has no agenda source.
    connect(FTypDokladu, &TEllipsisEdit::ButtonClicked, this,
            [this] { RunCommand(this, [this] { LookupTypDokladu(); }); });
    SetHandler([this] {
        TVzajemneZapoctyData params;
        FilterFrame()->ReadFilter(params.Filter);
        params.TypDokladu = FTypDokladu->text().toStdString();
        params.Datum = FDatum->Date();
        CheckVzajemneZapocty(params);
        Agenda().VzajemneZapocty(params.Filter, params.TypDokladu, params.Datum);
    });
}

void TPageVzajemneZapocty::LookupTypDokladu() {
    // One reference serves the whole lookup, so root directory, agenda and year come from the same
    // context.
    const TMoneyS3Agenda& agenda = Agenda();
    TLookupDlg dialog;
    // The internal document types (type 7) of the working year; UcDokTyp's field names carry
    // their trailing blanks.
    const TMoneyS3Helper helper(agenda.FRootDirectory);
    // The names are padded to ten characters: "Zkratka" takes three blanks, "Nazev" five and "Typ"
    // seven. The key field comes first, then the fields shown in a line, then the field that must
    // hold one of the listed values.
    helper.ReadCodeList("UcDokTyp", agenda.FAgenda, agenda.FRok, "Zkratka   ",
                        "Zkratka   ;Nazev     ", "Typ       ", {7}, dialog.ItemLines);
    // The edit's text is reduced to its key for the pre-selection, and an accepted dialog replaces
    // the whole text.
    dialog.SelectedKeys = KeyOfLine(FTypDokladu->text().toStdString());
    if (dialog.exec() == QDialog::Accepted)
        FTypDokladu->setText(QString::fromStdString(dialog.SelectedKeys));
}
