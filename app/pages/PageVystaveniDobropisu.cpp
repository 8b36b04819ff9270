#include "app/pages/PageVystaveniDobropisu.h"

#include <QBoxLayout>

#include "app/widgets/DateEdit.h"
#include "app/widgets/EllipsisEdit.h"

TPageVystaveniDobropisu::TPageVystaveniDobropisu(QWidget* parent)
    : TTabPage(QStringLiteral("VystaveniDobropisu"), QStringLiteral("Vystavení dobropisů"),
               QStringLiteral("Vystavení dobropisů k fakturám. \nPárovací symbol dobropisu bude "
                              "číslo dokladu faktury. \nNení proveden zápis do účetního deníku, "
                              "který se provede až hromadným přeúčtováním/verifikací."),
               {.FilterName = QStringLiteral("VystaveniDobropisuFilter")}, parent) {
    FCiselnaRada = Stored(new TEllipsisEdit);
    FCiselnaRada->setObjectName(QStringLiteral("VystaveniDobropisuCiselnaRada"));
    FCiselnaRada->setMinimumWidth(200);
    FDatum = Stored(new TDateEdit);
    FDatum->setObjectName(QStringLiteral("VystaveniDobropisuDatum"));
    AddRow(QStringLiteral("Číselná řada dobropisů"), FCiselnaRada);
    AddRow(QStringLiteral("Účetní datum"), FDatum);
    Body()->addStretch(1);
}
