#pragma once
// The page "Vystavení dobropisů": issues a credit note for each selected invoice. Inputs: the
// filter (credit notes excluded, type fixed by the window), the number series of the credit
// notes (an edit with a lookup button) and the accounting date. User-interface thread only.

#include "app/pages/TabPage.h"

class TDateEdit;
class TEllipsisEdit;

class TPageVystaveniDobropisu : public TTabPage {
    Q_OBJECT
public:
    explicit TPageVystaveniDobropisu(QWidget* parent = nullptr);

private:
    TEllipsisEdit* FCiselnaRada = nullptr;
    TDateEdit* FDatum = nullptr;
};
