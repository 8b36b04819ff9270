#pragma once
// The refusal of an index field list the engine does not take, in words that say which field is
// wrong: the first name the table has no field of, else that the fields form no index.

#include <string>

#include "money/DBMoney.h"

inline std::string InvalidIndexText(const TMoneyTable& table, const std::string& names) {
    int position = 1;
    while (position <= static_cast<int>(names.size())) {
        const std::string name = NextFieldName(names, position);
        std::string trimmed = name;
        while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
        if (!table.FindField(name) && !table.FindField(trimmed))
            return "Neplatný index \"" + names + "\": tabulka nemá pole \"" + name + "\"";
    }
    return "Neplatný index \"" + names + "\": tato pole netvoří index tabulky";
}
