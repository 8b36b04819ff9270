/*
 * Turns agenda and year keys into folder paths and reads small facts from what lies there.
 * FolderPath is the base: the folder checks, listings, configuration reads and table opening all
 * build on its result. Listing and configuration reading work together, since each listed folder
 * gets its display text from its own configuration, and the year lookup then searches those
 * finished lines. Code lists take a separate path: a table is opened, narrowed to a key range and
 * walked to its end. The only member is the root, fixed at construction.
 */
#include "money/MoneyS3Helper.h"

#include <filesystem>
#include <system_error>

#include "base/AuxProj.h"
#include "base/FailureText.h"
#include "base/Paths.h"
#include "base/Text.h"

namespace fs = std::filesystem;

namespace {

// The path as it exists on disk: components that do not exist as written matched without
// regard to case.
fs::path OnDisk(const std::string& path) {
    return ResolvePathCase(fs::path(path));
}

bool FolderExists(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(OnDisk(path), ec);
}

// `found` receives the resolved path even when the answer is false, so a caller may use it only
// after true. An error while asking counts as "no such file".
bool FileExists(const std::string& path, fs::path& found) {
    std::error_code ec;
    found = OnDisk(path);
    return fs::is_regular_file(found, ec);
}

// Whether a folder entry matches "<prefix>.*" as the Windows directory search does: without
// regard to case, and also for the bare prefix without the dot.
bool MatchesPattern(const std::string& name, const std::string& prefix) {
    // With prefix "Rok", the names "ROK.23" and "rok" match, while "Rok2.23" does not, because the
    // dot must follow the prefix directly.
    std::string upper = UpperAscii(name);
    std::string wanted = UpperAscii(prefix);
    return upper == wanted || upper.rfind(wanted + ".", 0) == 0;
}

}  // namespace

TMoneyS3Helper::TMoneyS3Helper(const std::string& rootDirectory)
    : FRootDirectory(TrimControls(rootDirectory)) {
    // The empty test has to come first: back() on an empty string is undefined.
    if (FRootDirectory.empty() || FRootDirectory.back() != '/') FRootDirectory += '/';
}

// With root "/data/", agenda "a1" and year "23" the result is "/data/Agenda.a1/Rok.23/". It is
// plain concatenation and does not touch the disk; case is resolved later, by OnDisk.
std::string TMoneyS3Helper::FolderPath(const std::string& agenda, const std::string& year) const {
    std::string path = FRootDirectory;
    if (!agenda.empty()) path += "Agenda." + agenda + "/";
    if (!year.empty()) path += "Rok." + year + "/";
    return path;
}

void TMoneyS3Helper::CheckDirectories(const std::string& agenda, const std::string& year) const {
    // The message is built by concatenation: the folder comes from the settings and must not
    // act as a format pattern.
    auto require = [](const std::string& folder) {
        if (!FolderExists(folder)) ProjError("Adresář \"" + folder + "\" nexistuje");
    };
    // Checked from the outside in, so the message names the outermost folder that is missing.
    require(FRootDirectory);
    if (!agenda.empty()) require(FolderPath(agenda, ""));
    if (!year.empty()) require(FolderPath(agenda, year));
}

void TMoneyS3Helper::ListAgendasOrYears(std::vector<std::string>& list,
                                        const std::string& agenda) const {
    CheckDirectories(agenda, "");
    const std::string prefix = agenda.empty() ? "Agenda" : "Rok";
    std::error_code ec;
    // The error_code form reports an unreadable folder through `ec` instead of throwing, so the
    // user gets the message below with the system's reason.
    fs::directory_iterator it(OnDisk(FolderPath(agenda, "")), ec), end;
    if (ec)
        ProjError(SystemFailureMessage("Adresář \"" + FolderPath(agenda, "") + "\" nelze číst",
                                       ec.value()));
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;  // hidden
        if (!MatchesPattern(name, prefix)) continue;
        // Kept apart from `ec`, which belongs to the iteration: an entry whose type cannot be read
        // is skipped and the listing goes on.
        std::error_code typeError;
        if (!it->is_directory(typeError)) continue;
        // The key is all that follows the first dot: "Agenda.a.b" gives "a.b". A bare "Agenda" or
        // "Agenda." has no key and is left out.
        size_t dot = name.find('.');
        if (dot == std::string::npos || dot + 1 == name.size()) continue;
        const std::string key = name.substr(dot + 1);
        // When agendas are listed the key found is itself the agenda; when years are listed it is
        // the year within `agenda`. "?" appears only where the table form lacks the entry.
        const std::string text = agenda.empty()
                                     ? GetConfigValue(key, "", "Údaje o firmě", "Název", "?")
                                     : GetConfigValue(agenda, key, "Global", "Účetní rok", "?");
        list.push_back(key + "=" + text);
    }
}

std::string TMoneyS3Helper::FindYearKey(const std::string& agenda, int year) const {
    std::vector<std::string> lines;
    ListAgendasOrYears(lines, agenda);
    // Years are compared as text: for 2023 the line "23=2023" matches and returns "23".
    const std::string wanted = std::to_string(year);
    for (const std::string& line : lines) {
        size_t eq = line.find('=');
        if (eq != std::string::npos && line.substr(eq + 1) == wanted) return line.substr(0, eq);
    }
    return {};
}

std::string TMoneyS3Helper::YearKeyForDate(const std::string& agenda, TDateTime date) const {
    return FindYearKey(agenda, DecodeDate(date).Year);
}

std::string TMoneyS3Helper::GetConfigValue(const std::string& agenda, const std::string& year,
                                           const std::string& section, const std::string& variable,
                                           const std::string& defaultValue) const {
    return FindConfigValue(agenda, year, section, variable).value_or(defaultValue);
}

std::optional<std::string> TMoneyS3Helper::FindConfigValue(const std::string& agenda,
                                                           const std::string& year,
                                                           const std::string& section,
                                                           const std::string& variable) const {
    if (agenda.empty()) ProjError("Agenda nespecifikována");
    CheckDirectories(agenda, year);
    const std::string base = FolderPath(agenda, year) + (year.empty() ? "Agenda." : "Rok.");
    fs::path found;
    // The table form wins when both files exist; the INI file is looked for only when there is no
    // DAT file.
    if (FileExists(base + "DAT", found)) {
        TMoneyTable table;
        table.SetFileName(found.string());
        // The order of these fields must agree with the order of the values given to SeekKey
        // below.
        table.SetIndexFieldNames("Section1;Variable");
        table.Open();
        if (table.SeekKey({section, variable})) return table.FieldNamed("Value").GetText();
        return std::nullopt;
    }
    if (FileExists(base + "INI", found))
        return TMemIniFile(found.string()).ReadString(section, variable, "");
    // An empty text, not nullopt, so GetConfigValue does not put its default in place of a missing
    // file.
    return std::string();
}

std::unique_ptr<TMoneyTable> TMoneyS3Helper::OpenMoneyTable(const std::string& name,
                                                            const std::string& agenda,
                                                            const std::string& year) const {
    auto table = std::make_unique<TMoneyTable>();
    std::string file = FolderPath(agenda, year) + name;
    if (name.find('.') == std::string::npos) file += ".DAT";
    table->SetFileName(file);
    return table;
}

void TMoneyS3Helper::ReadCodeList(const std::string& name, const std::string& agenda,
                                  const std::string& year, const std::string& keyFields,
                                  const std::string& labelFields, const std::string& indexFields,
                                  const TKeyValues& keyValues,
                                  std::vector<std::string>& list) const {
    std::unique_ptr<TMoneyTable> table = OpenMoneyTable(name, agenda, year);
    table->SetIndexFieldNames(indexFields);
    table->Open();
    // The same values serve as lower and upper bound, which leaves just the rows equal to them.
    // First must follow, because AddKeyLabelLines starts at the current row.
    table->SetKeyRange(keyValues, keyValues);
    table->First();
    AddKeyLabelLines(*table, keyFields, labelFields, list);
}

std::string JoinFieldValues(TMoneyTable& table, const std::string& fieldList) {
    std::string result;
    int position = 1;
    // Positions count from 1, and NextFieldName moves `position` past the name it returns, which
    // ends the loop. An empty list gives an empty text.
    while (position <= static_cast<int>(fieldList.size())) {
        const std::string name = NextFieldName(fieldList, position);
        const std::string text = table.FieldNamed(name).GetText();
        // The values "A", "" give "A;", but "", "B" give just "B".
        if (!result.empty()) result += ';';
        result += text;
    }
    return result;
}

std::string KeyLabelLine(TMoneyTable& table, const std::string& keyFields,
                         const std::string& labelFields) {
    return JoinFieldValues(table, keyFields) + "=" + JoinFieldValues(table, labelFields);
}

void AddKeyLabelLines(TMoneyTable& table, const std::string& keyFields,
                      const std::string& labelFields, std::vector<std::string>& list) {
    while (!table.Eof()) {
        list.push_back(KeyLabelLine(table, keyFields, labelFields));
        table.Next();
    }
}
