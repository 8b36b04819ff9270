/*
 * Offers a filter and a money limit for rounding invoices and starts the operation with them. The
 * handler converts the limit from the spin edit's floating-point value to the program's money type
 * before the check, so check and operation work with the same exact amount.
 */
#include "app/pages/PageZaokrouhleniFaktur.h"

#include <QBoxLayout>
#include <QDoubleSpinBox>

#include "app/widgets/SpinEdits.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/ZaokrouhleniFaktur.h"
#include "ops/fr_FilterVFaktury.h"

TPageZaokrouhleniFaktur::TPageZaokrouhleniFaktur(QWidget* parent)
    : TTabPage(QStringLiteral("ZaokrouhleniFaktur"), QStringLiteral("Zaokrouhlení faktur"),
               QStringLiteral("Zaokrouhleni faktur na koruny korekcí. Je nutno opravit i úhrady, "
                              "protože pokud by částka byla 300.10Kč, tak by potom vznikl "
                              "přeplatek\nZaokrouhlení dopředu může způsobit následnou odlišnost "
                              "při úhradě, pokud skutečně byla placena na halíře.\nAle takových "
                              "plateb je minimum a dají se dohledat ručně. Úhrady jsou zatím "
                              "kontrolovány pouze v rámci daného roku."),
               {.FilterName = QStringLiteral("ZaokrouhleniFakturyFilter")}, parent) {
    FLimit = Stored(NewFloatSpinEdit(QStringLiteral("ZaokrouhleniFakturyLimit")));
    AddRow(QStringLiteral("Limit"), FLimit);
    // The stretch has to follow AddRow: the first row inserts the form into the body, and the
    // stretch below it keeps the form at the top.
    Body()->addStretch(1);
    SetHandler([this] {
        TZaokrouhleniFakturData params;
        FilterFrame()->ReadFilter(params.Filter);
        // The spin edit's value x 10 000, rounded half to even: 0.5 is exactly 0.5000.
        params.Limit = Money::FromDouble(FLimit->value());
        // The check comes between reading and running, so an exception from it ends the run before
        // the agenda is called.
        CheckZaokrouhleniFaktur(params);
        Agenda().ZaokrouhleniFaktur(params.Filter, params.Limit);
    });
}
