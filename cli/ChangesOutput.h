#pragma once
// --changes FILE of a writing command: the run's change list (ops/ChangeCollector.h) as CSV in
// the program's dialect (base/Csv.h), the header "Tabulka;Řádek;Klíč;Druh;Pole;Původní;Nová"
// and one line per changed field; "-" writes it to standard output, and the report then goes to
// standard error (as export-faktur --output - does). The file is made before the run begins,
// so that a path that cannot be written refuses the run before it changes anything; the list is
// written when the run ends, also when an error or a stop ended it (it then says what the run
// changed up to there).

#include <fstream>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "ops/ChangeList.h"

// The option's name, for the commands' option lists.
inline constexpr const char* kChangesOption = "--changes";
// Its part of a command's synopsis.
inline constexpr const char* kChangesSynopsis = " [--changes SOUBOR|-]";

class TChangesOutput {
public:
    // `path`: the option's value, none without the option. Creates or truncates the file
    // (EProjError naming the path when it cannot).
    TChangesOutput(const std::optional<std::string>& path, std::ostream& out);
    TChangesOutput(const TChangesOutput&) = delete;
    TChangesOutput& operator=(const TChangesOutput&) = delete;

    // The list the run fills; none without the option.
    TChangeList* List() { return FPath ? &FList : nullptr; }
    // Whether the list goes to standard output (the report must not).
    bool ToStdout() const;
    // Writes the list; EProjError naming the path when it cannot be written whole.
    void Write();

private:
    std::optional<std::string> FPath;
    std::ostream& FOut;
    std::unique_ptr<std::ofstream> FFile;
    TChangeList FList;
};
