#pragma once
// The page "Export v.faktur": exports the selected issued invoices as ';'-separated lines into the
// log. Its only input is the filter. User-interface thread only.

#include "app/pages/TabPage.h"

class TPageExportFaktur : public TTabPage {
    Q_OBJECT
public:
    explicit TPageExportFaktur(QWidget* parent = nullptr);
};
