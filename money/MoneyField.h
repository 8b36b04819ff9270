#pragma once
// TMoneyField: one field object of a TMoneyTable, giving typed access to that field's value in
// the buffer that the table's state selects (the current row while browsing, editing or
// inserting; the current key buffer during key entry). Conversions follow the ordinary dataset
// rules: a null field reads as empty text, 0, false or day 0; numbers and dates convert to and
// from text by the regional settings; a conversion the kind does not allow raises
// "Pole '%s' nelze použít jako %s".
//
// Thread contract: used only by the thread that uses its table. A field object lives while its
// table is open; Close destroys it.

#include <cstdint>
#include <string>

#include "base/DateTime.h"
#include "base/Money.h"
#include "contract/Variant.h"

class TMoneyTable;

// The kind of a field, from its engine type letter.
enum TMoneyFieldKind {
    fkUnknown,
    fkBoolean,   // B
    fkText,      // C, U
    fkDate,      // D, Z (day number, day 1 = 0001-01-01)
    fkFloat,     // E, R
    fkGuid,      // G (38 characters)
    fkSmallInt,  // I
    fkInteger,   // L
    fkMemo,      // M
    fkTime,      // T, Y (milliseconds since midnight)
    fkWord,      // V, W
};

// One value slot of a row or key buffer: the native value of its field's kind and whether it
// has one. Integer kinds, Boolean, Date (day number) and Time (milliseconds) use Int; Float uses
// Float; Text, Guid and Memo use Text (a Memo's text is owned by its buffer).
struct TFieldCell {
    bool HasValue = false;
    std::int64_t Int = 0;
    double Float = 0;
    std::string Text;

    void Clear() {
        HasValue = false;
        Int = 0;
        Float = 0;
        Text.clear();  // keeps the capacity for the next row
    }
};

class TMoneyField {
public:
    TMoneyField(TMoneyTable& table, int definition, std::string name, TMoneyFieldKind kind,
                int size, bool readOnly);
    TMoneyField(const TMoneyField&) = delete;
    TMoneyField& operator=(const TMoneyField&) = delete;

    const std::string& Name() const { return FName; }
    TMoneyFieldKind Kind() const { return FKind; }
    // Characters of a Text or Guid field; 0 for the other kinds.
    int Size() const { return FSize; }
    // 1 for _RECNO_, engine field i is i + 2.
    int FieldNo() const { return FDefinition + 1; }
    // _RECNO_ and the kinds from Y and Z: may be set in the buffer, never written to the engine.
    bool ReadOnly() const { return FReadOnly; }
    TMoneyTable& DataSet() const { return FTable; }
    // Position of the field's definition (0 = _RECNO_); per-field data of the table goes by it.
    int Definition() const { return FDefinition; }

    bool IsNull() const;
    std::string GetText() const;
    int GetInt() const;
    double GetFloat() const;
    // The float value x 10 000, rounded half to even.
    Money GetMoney() const;
    bool GetBool() const;
    TDateTime GetDate() const;
    Variant GetValue() const;

    // Every setter requires the table in stEdit, stInsert or key entry, else "Dataset not in
    // edit or insert mode". Empty text on a non-text field makes it null (a null set during an
    // edit is posted, clearing the stored value); text longer than a Text field's size is cut
    // to the size.
    void SetText(const std::string& value);
    void SetInt(int value);
    void SetFloat(double value);
    void SetMoney(Money value);
    void SetBool(bool value);
    void SetDate(TDateTime value);
    // The empty value makes the field null.
    void SetValue(const Variant& value);
    void SetNull();

private:
    const TFieldCell* Cell() const;
    void Store(const TFieldCell& cell);
    void StoreInteger(std::int64_t value);
    [[noreturn]] void AccessError(const char* typeName) const;
    [[noreturn]] void ValueError(const char* pattern, const std::string& text) const;

    TMoneyTable& FTable;
    int FDefinition;
    std::string FName;
    TMoneyFieldKind FKind;
    int FSize;
    bool FReadOnly;
};
