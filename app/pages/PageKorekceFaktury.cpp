#include "app/pages/PageKorekceFaktury.h"

#include <QBoxLayout>
#include <QDoubleSpinBox>

#include "app/widgets/SpinEdits.h"

TPageKorekceFaktury::TPageKorekceFaktury(QWidget* parent)
    : TTabPage(QStringLiteral("KorekceFaktury"), QStringLiteral("Korekce v.faktury"),
               QStringLiteral("Zkorigování částky faktury, kde zbývající částka k úhradě je menší "
                              "než limit"),
               {.FilterName = QStringLiteral("KorekceFakturyFilter")}, parent) {
    FLimit = Stored(NewFloatSpinEdit(QStringLiteral("KorekceFakturyLimit")));
    AddRow(QStringLiteral("Limit"), FLimit);
    Body()->addStretch(1);
}
