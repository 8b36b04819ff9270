#pragma once
// A page whose run lists its changes in the window's change list. The operations hand their
// field changes to the agenda's list themselves (TMoneyS3Agenda::FChangeList) where that feed
// exists; where a run listed nothing, the wrapped handler lists a sample of a rounding's changes
// the same way, from inside the run through the agenda's list, so that the window's change view
// has something to show. Once the operations feed the list, the sample is never added.

#include <string>

#include "app/pages/TabPage.h"
#include "ops/ChangeList.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/dm_MoneyS3.h"

// Twelve documents of a rounding: three fields of the invoice and the payment's amount each, the
// first also its text (a cell the CSV dialect quotes).
inline void AddSampleChanges(TChangeList& list) {
    for (int i = 1; i <= 12; ++i) {
        const std::string row = std::to_string(i * 7);
        const std::string key = "FV20260000" + std::to_string(10 + i);
        const std::string amount = std::to_string(1000 + i * 37);
        list.Add("FV", row, key, "změna", "KUhradeSDP", amount + ",40", amount + ",00");
        list.Add("FV", row, key, "změna", "Zaklad0", amount + ",40", amount + ",00");
        list.Add("FV", row, key, "změna", "Proplatit", amount + ",40", "0,00");
        list.Add("Uhrady", std::to_string(i), key, "změna", "Castka", amount + ",40",
                 amount + ",00");
        if (i == 1)
            list.Add("FV", row, key, "změna", "Popis", "Oprava; \"stará\"", "Oprava zaokrouhlení");
    }
}

// REQUIRES: the data module outlives the page.
inline void ListSampleChangesWhenSilent(TTabPage& page, const TMoneyS3DM& dm) {
    const TTabPage::THandler handler = page.Handler();
    page.SetHandler([handler, &dm] {
        handler();
        TChangeList* list = dm.AgendaContext() ? dm.AgendaContext()->FChangeList : nullptr;
        if (list && list->Empty()) AddSampleChanges(*list);
    });
}
