/*
 * Builds a page whose only input is the filter; the handler reads it, has it checked and starts
 * the rewriting of the variable symbols.
 */
#include "app/pages/PageOpravaVSFaktury.h"

#include <QBoxLayout>

#include "ops/MoneyS3Agenda.h"
#include "ops/OpravaVSFaktury.h"
#include "ops/fr_FilterVFaktury.h"

TPageOpravaVSFaktury::TPageOpravaVSFaktury(QWidget* parent)
    : TTabPage(QStringLiteral("OpravaVSFaktury"), QStringLiteral("Oprava VS faktury"),
               QStringLiteral("Hromadné přepsání VS u nespárovaných dokladů začínajích zvoleným "
                              "prefixem. Původní VS se schová do čísla objednávky. VS je přepsán "
                              "číslem dokladu po odstranění prefixu."),
               {.FilterName = QStringLiteral("OpravaVSFakturyFilter")}, parent) {
    Body()->addStretch(1);
    // The filter is read afresh at each run, and an exception from the check ends the handler
    // before the agenda is asked to change anything.
    SetHandler([this] {
        TOpravaVSFakturyData params;
        FilterFrame()->ReadFilter(params.Filter);
        CheckOpravaVSFaktury(params);
        Agenda().OpravaVSFaktury(params.Filter);
    });
}
