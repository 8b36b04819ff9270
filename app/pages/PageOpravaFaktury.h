#pragma once
// The page "Oprava faktury": changes the pre-posting code of the selected invoices and credit
// notes and, on request, clears unpaid price-corrected credit notes from the reports. Inputs:
// the filter, the check box "Změna předkontace" with the new code, and "Zaokrouhlení".
// User-interface thread only.

#include "app/pages/TabPage.h"

class QCheckBox;
class QLineEdit;

class TPageOpravaFaktury : public TTabPage {
    Q_OBJECT
public:
    explicit TPageOpravaFaktury(QWidget* parent = nullptr);

private:
    QCheckBox* FPredkontace = nullptr;
    QLineEdit* FPredkontaceTo = nullptr;
    QCheckBox* FZaokrouhleni = nullptr;
};
