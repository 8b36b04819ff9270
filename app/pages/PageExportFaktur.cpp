#include "app/pages/PageExportFaktur.h"

#include <QBoxLayout>

#include "ops/MoneyS3Agenda.h"
#include "ops/fr_FilterVFaktury.h"

TPageExportFaktur::TPageExportFaktur(QWidget* parent)
    : TTabPage(QStringLiteral("ExportFaktur"), QStringLiteral("Export v.faktur"),
               QStringLiteral("Export vydaných faktur ve formátu vhodném pro tabulkový kalkulátor. \nOddělovač je středník."),
               {.FilterName = QStringLiteral("ExportFakturFilter")}, parent) {
    Body()->addStretch(1);
    SetHandler([this] {
        TFakturyFilter filter;
        FilterFrame()->ReadFilter(filter);
        Agenda().ExportFaktur(filter);
    });
}
