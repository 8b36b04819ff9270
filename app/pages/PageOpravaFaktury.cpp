/*
 * Builds the page with a filter and the inputs of two changes, the pre-posting code and the
 * rounding. The handler puts them all into one record, which is checked first and then handed to
 * the operation.
 */
#include "app/pages/PageOpravaFaktury.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLineEdit>

#include "ops/MoneyS3Agenda.h"
#include "ops/OpravaFaktury.h"
#include "ops/fr_FilterVFaktury.h"

TPageOpravaFaktury::TPageOpravaFaktury(QWidget* parent)
    : TTabPage(QStringLiteral("OpravaFaktury"), QStringLiteral("Oprava faktury"),
               QStringLiteral("Hromadná změna předkontace faktury/dobropisu a pokud byla zapnuta "
                              "korekce cen a dobropis byl neuhrazen, tak se zaokrouhlí částka aby "
                              "zmizel z reportů. Zaokrouhlení nebylo zkoušeno s fakturami."),
               {.FilterName = QStringLiteral("OpravaDobropisuFilter")}, parent) {
    // Stored gets the widget before its object name is set, so the name cannot be read inside that
    // call.
    FPredkontace = Stored(new QCheckBox(QStringLiteral("Změna předkontace")));
    FPredkontace->setObjectName(QStringLiteral("OpravaDobropisuPredkontace"));
    FPredkontaceTo = Stored(new QLineEdit);
    FPredkontaceTo->setObjectName(QStringLiteral("OpravaDobropisuPredkontaceTo"));
    FZaokrouhleni = Stored(new QCheckBox(QStringLiteral("Zaokrouhlení")));
    FZaokrouhleni->setObjectName(QStringLiteral("OpravaDobropisuZaokrouhleni"));
    // The check boxes carry their own text, hence the empty row label.
    AddRow(QString(), FPredkontace);
    AddRow(QStringLiteral("Nová předkontace"), FPredkontaceTo);
    AddRow(QString(), FZaokrouhleni);
    Body()->addStretch(1);
    SetHandler([this] {
        TOpravaDobropisuData params;
        FilterFrame()->ReadFilter(params.Filter);
        params.ZmenaPredkontace = FPredkontace->isChecked();
        // The code is taken as typed, untrimmed and even when its check box is off;
        // ZmenaPredkontace tells the two cases apart.
        params.NovaPredkontace = FPredkontaceTo->text().toStdString();
        params.Zaokrouhleni = FZaokrouhleni->isChecked();
        CheckOpravaFaktury(params);
        Agenda().OpravaFaktury(params.Filter, params);
    });
}
