#include "app/pages/PageOpravaFaktury.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLineEdit>

TPageOpravaFaktury::TPageOpravaFaktury(QWidget* parent)
    : TTabPage(QStringLiteral("OpravaFaktury"), QStringLiteral("Oprava faktury"),
               QStringLiteral("Hromadná změna předkontace faktury/dobropisu a pokud byla zapnuta "
                              "korekce cen a dobropis byl neuhrazen, tak se zaokrouhlí částka aby "
                              "zmizel z reportů. Zaokrouhlení nebylo zkoušeno s fakturami."),
               {.FilterName = QStringLiteral("OpravaDobropisuFilter")}, parent) {
    FPredkontace = Stored(new QCheckBox(QStringLiteral("Změna předkontace")));
    FPredkontace->setObjectName(QStringLiteral("OpravaDobropisuPredkontace"));
    FPredkontaceTo = Stored(new QLineEdit);
    FPredkontaceTo->setObjectName(QStringLiteral("OpravaDobropisuPredkontaceTo"));
    FZaokrouhleni = Stored(new QCheckBox(QStringLiteral("Zaokrouhlení")));
    FZaokrouhleni->setObjectName(QStringLiteral("OpravaDobropisuZaokrouhleni"));
    AddRow(QString(), FPredkontace);
    AddRow(QStringLiteral("Nová předkontace"), FPredkontaceTo);
    AddRow(QString(), FZaokrouhleni);
    Body()->addStretch(1);
}
