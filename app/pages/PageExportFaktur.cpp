/*
 * Builds a page with nothing but a filter; its handler copies the filter into the parameters,
 * checks them and starts the export on the agenda.
 */
#include "app/pages/PageExportFaktur.h"

#include <QBoxLayout>

#include "ops/ExportFaktur.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/fr_FilterVFaktury.h"

TPageExportFaktur::TPageExportFaktur(QWidget* parent)
    : TTabPage(QStringLiteral("ExportFaktur"), QStringLiteral("Export v.faktur"),
               QStringLiteral("Export vydaných faktur ve formátu vhodném pro tabulkový kalkulátor. "
                              "\nOddělovač je středník."),
               {.FilterName = QStringLiteral("ExportFakturFilter")}, parent) {
    Body()->addStretch(1);
    // The check stands before the agenda call, so a filter it refuses by an exception starts no
    // export.
    SetHandler([this] {
        TExportFakturData params;
        FilterFrame()->ReadFilter(params.Filter);
        CheckExportFaktur(params);
        Agenda().ExportFaktur(params.Filter);
    });
}
