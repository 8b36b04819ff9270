/*
 * Collects the inputs for issuing credit notes and hands them to the agenda. The constructor
 * builds two stored edits and registers the handler, which gathers filter, series and date into
 * one parameter object, has it checked and then starts the operation. The series lookup works
 * beside that path: it writes its choice into the edit as text, and the handler reads that text
 * afresh at each run.
 */
#include "app/pages/PageVystaveniDobropisu.h"

#include <QBoxLayout>

#include "app/ErrorBox.h"
#include "app/dg_Lookup.h"
#include "app/widgets/DateEdit.h"
#include "app/widgets/EllipsisEdit.h"
#include "base/AuxProj.h"
#include "money/DBMoney.h"
#include "money/MoneyS3Helper.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/VystaveniDobropisu.h"
#include "ops/fr_FilterVFaktury.h"

TPageVystaveniDobropisu::TPageVystaveniDobropisu(QWidget* parent)
    : TTabPage(QStringLiteral("VystaveniDobropisu"), QStringLiteral("Vystavení dobropisů"),
               QStringLiteral("Vystavení dobropisů k fakturám. \nPárovací symbol dobropisu bude "
                              "číslo dokladu faktury. \nNení proveden zápis do účetního deníku, "
                              "který se provede až hromadným přeúčtováním/verifikací."),
               {.FilterName = QStringLiteral("VystaveniDobropisuFilter")}, parent) {
    // The object name is the key under which the window stores the value, so changing it loses
    // what was saved. The order of the Stored calls is the order in StoredControls.
    FCiselnaRada = Stored(new TEllipsisEdit);
    FCiselnaRada->setObjectName(QStringLiteral("VystaveniDobropisuCiselnaRada"));
    FCiselnaRada->setMinimumWidth(200);
    FDatum = Stored(new TDateEdit);
    FDatum->setObjectName(QStringLiteral("VystaveniDobropisuDatum"));
    AddRow(QStringLiteral("Číselná řada dobropisů"), FCiselnaRada);
    AddRow(QStringLiteral("Účetní datum"), FDatum);
    Body()->addStretch(1);
    connect(FCiselnaRada, &TEllipsisEdit::ButtonClicked, this,
            [this] { RunCommand(this, [this] { LookupCiselnaRada(); }); });
    // The controls are read before the agenda call because the handler runs on a worker. If the
    // check raises, the operation is not started.
    SetHandler([this] {
        TVystaveniDobropisuData params;
        FilterFrame()->ReadFilter(params.Filter);
        params.CiselnaRada = FCiselnaRada->text().toStdString();
        params.Datum = FDatum->Date();
        CheckVystaveniDobropisu(params);
        Agenda().VystaveniDobropisu(params.Filter, params.CiselnaRada, params.Datum);
    });
}

void TPageVystaveniDobropisu::LookupCiselnaRada() {
    TLookupDlg dialog;
    {
        // This block ends the table's lifetime before the dialog opens, so the table is not held
        // while the user chooses.
        const TMoneyS3Agenda& agenda = Agenda();
        const std::unique_ptr<TMoneyTable> series = agenda.OpenAgendaTable("CisRady", agenda.FRok);
        series->SetIndexFieldNames("Rada");
        series->SetReadOnly(true);
        series->Open();
        // Only the series that number issued invoices (VF) can number their credit notes.
        TMoneyField& vf = series->FieldNamed("VF");
        for (series->First(); !series->Eof(); series->Next())
            if (vf.GetBool())
                dialog.ItemLines.push_back(KeyLabelLine(*series, "Rada", "Rada;Nazev"));
    }
    // SelectedKeys works both ways: it carries the edit's current key in and the chosen key out.
    // Cancelling leaves the edit as it was.
    dialog.SelectedKeys = KeyOfLine(FCiselnaRada->text().toStdString());
    if (dialog.exec() == QDialog::Accepted)
        FCiselnaRada->setText(QString::fromStdString(dialog.SelectedKeys));
}
