#pragma once
// The page "Vymazání v.faktur": marks the selected issued invoices and their journal rows as
// deleted. Its only input is the filter. User-interface thread only.

#include "app/pages/TabPage.h"

class TPageVymazaniFaktur : public TTabPage {
    Q_OBJECT
public:
    explicit TPageVymazaniFaktur(QWidget* parent = nullptr);
};
