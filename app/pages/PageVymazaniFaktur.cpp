#include "app/pages/PageVymazaniFaktur.h"

#include <QBoxLayout>

TPageVymazaniFaktur::TPageVymazaniFaktur(QWidget* parent)
    : TTabPage(QStringLiteral("VymazaniFaktur"), QStringLiteral("Vymazání v.faktur"),
               QStringLiteral("Vymazání vydaných faktur a jejich zaúčtování (pouze v rámci zvoleného roku).\nZáznamy jsou pouze označeny příznakem a zústávají v databázi."),
               {.FilterName = QStringLiteral("VymazaniFakturFilter")}, parent) {
    Body()->addStretch(1);
}
