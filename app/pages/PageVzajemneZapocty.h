#pragma once
// The page "Vzájemné zápočty": settles invoices against their credit notes by an internal
// document. Inputs: the filter (credit notes excluded, type fixed by the window), the internal
// document type (an edit with a lookup button) and the accounting date.
// User-interface thread only.

#include "app/pages/TabPage.h"

class TDateEdit;
class TEllipsisEdit;

class TPageVzajemneZapocty : public TTabPage {
    Q_OBJECT
public:
    explicit TPageVzajemneZapocty(QWidget* parent = nullptr);

private:
    // The lookup of the edit's button: the internal document types of the working year; OK puts
    // the chosen code into the edit.
    void LookupTypDokladu();

    TEllipsisEdit* FTypDokladu = nullptr;
    TDateEdit* FDatum = nullptr;
};
