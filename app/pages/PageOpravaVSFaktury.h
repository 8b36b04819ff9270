#pragma once
// The page "Oprava VS faktury": rewrites the variable symbol of the selected documents from their
// document number. Its only input is the filter, whose denied prefix the window disables.
// User-interface thread only.

#include "app/pages/TabPage.h"

class TPageOpravaVSFaktury : public TTabPage {
    Q_OBJECT
public:
    explicit TPageOpravaVSFaktury(QWidget* parent = nullptr);
};
