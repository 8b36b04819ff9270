#pragma once
// The page "Korekce v.faktury": writes off a remaining amount to pay below a limit by a price
// correction. Inputs: the filter and the money limit "Limit". User-interface thread only.

#include "app/pages/TabPage.h"

class QDoubleSpinBox;

class TPageKorekceFaktury : public TTabPage {
    Q_OBJECT
public:
    explicit TPageKorekceFaktury(QWidget* parent = nullptr);

private:
    QDoubleSpinBox* FLimit = nullptr;
};
