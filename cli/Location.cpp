/*
 * Checks the data folder, the agenda and the accounting year in that order, and stops at the first
 * that is not set or has no folder. RequireLocation goes as far as the caller's need; each later
 * check relies on the earlier ones having passed. The refusals list the agendas or years that
 * FolderKeys finds on the disk at that moment.
 */
#include "cli/Location.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/AuxProj.h"
#include "base/Paths.h"
#include "base/Text.h"
#include "cli/Cli.h"
#include "money/MoneyS3Helper.h"

namespace fs = std::filesystem;

namespace {

bool IsFolder(const std::string& path) {
    // The form with an error code does not throw: a path that cannot be examined counts as no
    // folder.
    std::error_code ec;
    return fs::is_directory(ResolvePathCase(fs::path(path)), ec);
}

std::string Joined(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) text += (text.empty() ? "" : ", ") + key;
    return text;
}

// "; agendy v /data/: NOVAK, JASMIN" or "; v /data/ není žádná agenda".
std::string ExistingAgendas(const TMoneyS3Helper& helper) {
    const std::string root = helper.FolderPath("", "");
    const std::vector<std::string> keys = FolderKeys(root, "Agenda");
    if (keys.empty()) return "; v " + root + " není žádná agenda";
    return "; agendy v " + root + ": " + Joined(keys);
}

std::string ExistingYears(const TMoneyS3Helper& helper, const std::string& agenda) {
    const std::vector<std::string> keys = FolderKeys(helper.FolderPath(agenda, ""), "Rok");
    if (keys.empty()) return "; agenda " + agenda + " nemá žádný účetní rok";
    return "; roky agendy " + agenda + ": " + Joined(keys);
}

std::string SettingsFileNote() {
    // Empty when there is no settings file object, so the messages can append the note without a
    // test of their own.
    return ProjIniFile ? " (soubor nastavení " + ProjIniFile->FileName() + ")" : "";
}

void RequireRoot(const TCliContext& context) {
    if (TrimControls(context.RootDirectory).empty())
        ProjError("Není nastaven datový adresář Money S3" + SettingsFileNote() +
                  ": zadejte --root SLOŽKA, nebo jej uložte příkazem "
                  "\"davkovna-cli config set --root SLOŽKA\"");
    const TMoneyS3Helper helper(context.RootDirectory);
    // The settings file is named only when the root did not come from --root, since the wrong
    // value is then not on the command line.
    if (!IsFolder(helper.FolderPath("", "")))
        ProjError("Datový adresář Money S3 \"" + helper.FolderPath("", "") + "\" neexistuje" +
                  (context.RootOption ? "" : SettingsFileNote()) +
                  ": zadejte složku, ve které jsou složky Agenda.*, volbou --root SLOŽKA, nebo ji "
                  "uložte příkazem \"davkovna-cli config set --root SLOŽKA\"");
}

void RequireAgenda(const TCliContext& context) {
    const TMoneyS3Helper helper(context.RootDirectory);
    // An empty key has to be caught here: FolderPath with an empty agenda is the data folder
    // itself, which exists by now, so the folder test below would pass.
    if (context.Agenda.empty())
        ProjError("Není nastavena agenda" + SettingsFileNote() +
                  ": zadejte --agenda KLÍČ, nebo ji uložte příkazem "
                  "\"davkovna-cli config set --agenda KLÍČ\"" +
                  ExistingAgendas(helper));
    if (!IsFolder(helper.FolderPath(context.Agenda, "")))
        ProjError("Agenda \"" + context.Agenda + "\" neexistuje (složka " +
                  helper.FolderPath(context.Agenda, "") + ")" + ExistingAgendas(helper));
}

void RequireYear(const TCliContext& context) {
    const TMoneyS3Helper helper(context.RootDirectory);
    // An empty year would likewise test the agenda's own folder, already known to exist.
    if (context.Year.empty())
        ProjError("Není nastaven účetní rok" + SettingsFileNote() +
                  ": zadejte --year KLÍČ, nebo jej uložte příkazem "
                  "\"davkovna-cli config set --year KLÍČ\"" +
                  ExistingYears(helper, context.Agenda));
    if (!IsFolder(helper.FolderPath(context.Agenda, context.Year)))
        ProjError("Účetní rok \"" + context.Year + "\" agendy " + context.Agenda +
                  " neexistuje (složka " + helper.FolderPath(context.Agenda, context.Year) + ")" +
                  ExistingYears(helper, context.Agenda));
}

}  // namespace

std::vector<std::string> FolderKeys(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> keys;
    const std::string wanted = UpperAscii(prefix) + ".";
    std::error_code ec;
    fs::directory_iterator it(ResolvePathCase(fs::path(folder)), ec), end;
    // A read error part way ends the walk, and the keys found until then are returned.
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The length test drops a bare "Agenda." that has no key; "agenda.Novak" matches and gives
        // "Novak", its case kept.
        if (name.size() <= wanted.size() || UpperAscii(name).rfind(wanted, 0) != 0) continue;
        std::error_code typeError;
        // A separate error code, so that one entry that cannot be examined is skipped without
        // ending the walk.
        if (it->is_directory(typeError)) keys.push_back(name.substr(wanted.size()));
    }
    // The directory is read in no particular order; sorting keeps the messages the same from run
    // to run.
    std::sort(keys.begin(), keys.end());
    return keys;
}

void RequireLocation(const TCliContext& context, TLocationNeed need) {
    RequireRoot(context);
    if (need == TLocationNeed::lnRoot) return;
    RequireAgenda(context);
    if (need == TLocationNeed::lnAgenda) return;
    RequireYear(context);
}
