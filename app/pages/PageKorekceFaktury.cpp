/*
 * Builds the page with a filter and a limit, and gives it a handler that gathers both into one
 * parameter record, has it checked and then starts the correction.
 */
#include "app/pages/PageKorekceFaktury.h"

#include <QBoxLayout>
#include <QDoubleSpinBox>

#include "app/widgets/SpinEdits.h"
#include "ops/KorekceFaktury.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/fr_FilterVFaktury.h"

TPageKorekceFaktury::TPageKorekceFaktury(QWidget* parent)
    : TTabPage(QStringLiteral("KorekceFaktury"), QStringLiteral("Korekce v.faktury"),
               QStringLiteral("Zkorigování částky faktury, kde zbývající částka k úhradě je menší "
                              "než limit"),
               {.FilterName = QStringLiteral("KorekceFakturyFilter")}, parent) {
    FLimit = Stored(NewFloatSpinEdit(QStringLiteral("KorekceFakturyLimit")));
    AddRow(QStringLiteral("Limit"), FLimit);
    Body()->addStretch(1);
    // The limit is read when the handler runs, so the value used is the one then in the field.
    // CheckKorekceFaktury sees the same filter and limit that the operation receives.
    SetHandler([this] {
        TKorekceFakturyData params;
        FilterFrame()->ReadFilter(params.Filter);
        // The spin edit's value x 10 000, rounded half to even: 10.5 is exactly 10.5000.
        params.Limit = Money::FromDouble(FLimit->value());
        CheckKorekceFaktury(params);
        Agenda().KorekceFaktury(params.Filter, params.Limit);
    });
}
