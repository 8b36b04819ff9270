#pragma once
// The page "Vystavení dobropisů": issues a credit note for each selected invoice. Inputs: the
// filter (credit notes excluded, type fixed by the window), the number series of the credit
// notes (an edit with a lookup button) and the accounting date (an empty edit is no date).
// User-interface thread only.

#include "app/pages/TabPage.h"

class TDateEdit;
class TEllipsisEdit;

class TPageVystaveniDobropisu : public TTabPage {
    Q_OBJECT
public:
    explicit TPageVystaveniDobropisu(QWidget* parent = nullptr);

private:
    // The lookup of the series edit: the series of the working year that number issued
    // invoices, the current key pre-selected; OK puts the chosen key into the edit.
    void LookupCiselnaRada();

    TEllipsisEdit* FCiselnaRada = nullptr;
    TDateEdit* FDatum = nullptr;
};
