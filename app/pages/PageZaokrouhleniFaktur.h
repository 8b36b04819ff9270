#pragma once
// The page "Zaokrouhlení faktur": rounds issued invoices to whole units or to the amount paid,
// adjusting their single payment. Inputs: the filter and the money limit "Limit".
// User-interface thread only.

#include "app/pages/TabPage.h"

class QDoubleSpinBox;

class TPageZaokrouhleniFaktur : public TTabPage {
    Q_OBJECT
public:
    explicit TPageZaokrouhleniFaktur(QWidget* parent = nullptr);

private:
    QDoubleSpinBox* FLimit = nullptr;
};
