#include "app/pages/PageVzajemneZapocty.h"

#include <QBoxLayout>

#include "app/widgets/DateEdit.h"
#include "app/widgets/EllipsisEdit.h"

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
}
