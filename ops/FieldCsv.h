#pragma once
// A field's value as a cell of delimited text, and back: what a table dump writes, the record
// change reads back to the same value, so that a dump applied to its own table changes nothing.
//
// Written forms: texts and memos as stored; Boolean True or False; whole numbers in decimal;
// floating-point numbers in the shortest fixed form that reads back to the same double, with the
// regional decimal separator; dates dd.mm.yyyy; times h:mm:ss, with .zzz when the milliseconds
// are not 0; a null value as an empty cell.
//
// Read forms: the written ones, and besides dates yyyy-mm-dd and d. m. yyyy, numbers with ',' or
// '.' as the decimal separator (one of them, once: "1.234,5" is refused as ambiguous), blanks
// around a number, date or time. An empty cell (or blanks only) clears a field that is not a
// text. Whatever the field cannot hold as given is refused, never cut or rounded: a text longer
// than the field, a number out of the field's range, a date that does not exist.

#include <string>
#include <string_view>

#include "contract/Variant.h"
#include "journal/RunJournal.h"

class TMoneyField;

// The cell text of the field's value in the table's current buffer.
std::string FieldCsvText(const TMoneyField& field);

// The same text for a value as the run journal stores it (TStoredValue) of a field of type
// `type`: what the change list shows of a value, from a run's hook and from the journal alike.
std::string StoredCsvText(char type, const TStoredValue& value);

// The value that the cell gives the field, for TMoneyField::SetValue. Raises Exception with a
// Czech reason that names the cell (as CsvShownCell shows it) when the field cannot hold it.
Variant FieldCsvValue(const TMoneyField& field, std::string_view cell);
