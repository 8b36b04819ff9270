#include "app/pages/PageExportFaktur.h"

#include <QBoxLayout>

TPageExportFaktur::TPageExportFaktur(QWidget* parent)
    : TTabPage(QStringLiteral("ExportFaktur"), QStringLiteral("Export v.faktur"),
               QStringLiteral("Export vydaných faktur ve formátu vhodném pro tabulkový kalkulátor. \nOddělovač je středník."),
               {.FilterName = QStringLiteral("ExportFakturFilter")}, parent) {
    Body()->addStretch(1);
}
