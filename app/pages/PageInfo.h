#pragma once
// The first page: what the tool is for and the warning to try everything on a test database first.
// It has no operation, so the start commands stay disabled on it. User-interface thread only.

#include "app/pages/TabPage.h"

class TPageInfo : public TTabPage {
    Q_OBJECT
public:
    explicit TPageInfo(QWidget* parent = nullptr);
};
