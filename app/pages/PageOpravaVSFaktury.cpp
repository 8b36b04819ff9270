#include "app/pages/PageOpravaVSFaktury.h"

#include <QBoxLayout>

TPageOpravaVSFaktury::TPageOpravaVSFaktury(QWidget* parent)
    : TTabPage(QStringLiteral("OpravaVSFaktury"), QStringLiteral("Oprava VS faktury"),
               QStringLiteral("Hromadné přepsání VS u nespárovaných dokladů začínajích zvoleným prefixem. Původní VS se schová do čísla objednávky. VS je přepsán číslem dokladu po odstranění prefixu."),
               {.FilterName = QStringLiteral("OpravaVSFakturyFilter")}, parent) {
    Body()->addStretch(1);
}
