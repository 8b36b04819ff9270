#pragma once
// TMoneyS3Helper: the program's knowledge of the Money S3 data tree. It builds folder and table
// paths, checks that folders exist, lists the agendas and the years of an agenda with their
// display texts, finds the year folder of a year or a date, reads configuration values
// (Agenda.DAT / Rok.DAT, or Agenda.INI / Rok.INI in their place), creates table datasets on
// table files and reads code lists into key-label lines ("key=label").
//
// The tree: root / "Agenda." + agenda key / "Rok." + year key / table + ".DAT". Every folder
// path ends in '/'. A folder or file name that does not exist as written is matched without
// regard to case (Money S3 trees come from Windows, where "AGENDA.x" and "Agenda.x" are the same
// folder). Entries whose names begin with '.' are hidden and never listed; listings keep the
// file system's order.
//
// Agenda and year arguments are keys, never key-label lines: callers strip a settings line with
// KeyOfLine first. Refusals the user reads are EProjError; errors of the table dataset pass
// unchanged.
//
// Thread contract: a plain object without shared state; each user creates one on the root it
// has at that moment, calls one or a few operations and drops it. It holds no table, file or
// directory handle between calls.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/DateTime.h"
#include "money/DBMoney.h"

class TMoneyS3Helper {
public:
    // The root without leading and trailing blanks and control characters, with '/' appended
    // when it does not end in one (an empty root thus becomes "/").
    explicit TMoneyS3Helper(const std::string& rootDirectory);

    const std::string& RootDirectory() const { return FRootDirectory; }

    // The root, then "Agenda." + agenda + '/' when the agenda key is not empty, then
    // "Rok." + year + '/' when the year key is not empty.
    std::string FolderPath(const std::string& agenda, const std::string& year) const;

    // Raises EProjError "Adresář "<folder>" nexistuje" for the first of root, agenda folder
    // (agenda given) and year folder (year given) that does not exist.
    void CheckDirectories(const std::string& agenda, const std::string& year) const;

    // Appends "key=text" for every agenda folder of the root (agenda empty: text = company name)
    // or every year folder of the agenda (text = accounting year). The list is not cleared; an
    // error ends the listing and keeps the lines appended before it.
    void ListAgendasOrYears(std::vector<std::string>& list, const std::string& agenda) const;

    // The key of the agenda's first year folder (in listing order) whose accounting year is
    // `year`; empty when there is none.
    std::string FindYearKey(const std::string& agenda, int year) const;
    // FindYearKey for the calendar year of the date.
    std::string YearKeyForDate(const std::string& agenda, TDateTime date) const;

    // A configuration value of the agenda (year empty) or of its year. Raises EProjError
    // "Agenda nespecifikována" for an empty agenda key before anything is read. The table form
    // gives `defaultValue` for a missing entry; the INI form gives the empty text; without
    // either file the result is empty.
    std::string GetConfigValue(const std::string& agenda, const std::string& year,
                               const std::string& section, const std::string& variable,
                               const std::string& defaultValue) const;
    // The same read without a default: none where GetConfigValue gives `defaultValue` (the table
    // form without the entry), so that a caller can keep the answer and apply any default.
    std::optional<std::string> FindConfigValue(const std::string& agenda, const std::string& year,
                                               const std::string& section,
                                               const std::string& variable) const;

    // A new, closed dataset on FolderPath(agenda, year) + name + ".DAT" (a name that contains a
    // '.' is a complete file name). No folder is checked; a missing file shows on Open.
    std::unique_ptr<TMoneyTable> OpenMoneyTable(const std::string& name, const std::string& agenda,
                                                const std::string& year) const;

    // Appends KeyLabelLine of every row whose leading index fields equal `keyValues`.
    void ReadCodeList(const std::string& name, const std::string& agenda, const std::string& year,
                      const std::string& keyFields, const std::string& labelFields,
                      const std::string& indexFields, const TKeyValues& keyValues,
                      std::vector<std::string>& list) const;

private:
    std::string FRootDirectory;
};

// The texts of the fields of a ';'-separated list on the current row, joined by ';'; a ';'
// goes before a value only when the text so far is not empty. An unknown field name (also an
// empty name between two ';') raises the dataset's error.
std::string JoinFieldValues(TMoneyTable& table, const std::string& fieldList);
// JoinFieldValues of the key fields, '=', JoinFieldValues of the label fields.
std::string KeyLabelLine(TMoneyTable& table, const std::string& keyFields,
                         const std::string& labelFields);
// KeyLabelLine of each row from the current one to the end, moving on; neither rewinds the
// table first nor closes it.
void AddKeyLabelLines(TMoneyTable& table, const std::string& keyFields,
                      const std::string& labelFields, std::vector<std::string>& list);
