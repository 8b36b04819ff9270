/*
 * Turns a command line into one command run and an exit status. RunCli takes the global options
 * out of the words, lets the dispatcher match the rest against the registered names, opens the
 * settings file, puts the data location into a TCliContext and calls the command's Run. The
 * commands split their own words with TCliArgs, which throws ECliUsage for what does not fit.
 * Exceptions carry a failure back to RunCli, which maps them to the status. A closed pipe travels
 * separately, as a flag set by a signal handler and read after a flush.
 */
#include "cli/Cli.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <filesystem>
#include <ostream>

#include "base/AuxProj.h"
#include "base/CmdLine.h"
#include "base/FailureText.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgram = "davkovna-cli";

// Searching backwards from position 0 can match at the start alone, so the rest of the text is not
// scanned.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// "--name=value" or "--name" followed by the value: the value, and how many words it took.
bool TakeOption(const std::vector<std::string>& words, size_t i, const std::string& name,
                std::string& value, size_t& used) {
    const std::string& word = words[i];
    if (word == name) {
        // The following word is taken whatever it looks like, so "--root --help" makes "--help"
        // the folder; an option standing last has nothing to take and is a usage error.
        if (i + 1 >= words.size()) throw ECliUsage("Volbě " + name + " chybí hodnota");
        value = words[i + 1];
        used = 2;
        return true;
    }
    // The "=" belongs to the comparison, so a longer option that merely begins with `name` does
    // not match. "--root=" is accepted and gives an empty value.
    if (StartsWith(word, name + "=")) {
        value = word.substr(name.size() + 1);
        used = 1;
        return true;
    }
    return false;
}

// The optionals keep "not given" apart from "given but empty", which FillLocation relies on when
// it chooses between option and settings.
struct TGlobalOptions {
    bool Help = false, Version = false, Progress = false;
    std::optional<std::string> Root, Agenda, Year;
    std::vector<std::string> Rest;  // command words and the command's arguments
};

// Global options are recognised anywhere on the line, also after the command's name, so a command
// cannot have an option of its own called --root, --agenda, --year or --progress: it would never
// see it. When one is repeated, the last value stays.
TGlobalOptions ParseGlobalOptions(const std::vector<std::string>& words) {
    TGlobalOptions options;
    for (size_t i = 0; i < words.size();) {
        const std::string& word = words[i];
        std::string value;
        // Stays 1 for a switch or a plain word; TakeOption raises it to 2 when the value was a
        // word of its own.
        size_t used = 1;
        if (IsSettingsSwitch(word)) {
            // OpenProjIniFile finds it on the command line.
        } else if (word == "--help" || word == "-h") {
            options.Help = true;
        } else if (word == "--version") {
            options.Version = true;
        } else if (word == "--progress") {
            options.Progress = true;
        } else if (TakeOption(words, i, "--root", value, used)) {
            options.Root = value;
        } else if (TakeOption(words, i, "--agenda", value, used)) {
            options.Agenda = value;
        } else if (TakeOption(words, i, "--year", value, used)) {
            options.Year = value;
        } else {
            // Unknown options are kept here without complaint, in their order, because the
            // command's TCliArgs decides whether they are valid.
            options.Rest.push_back(word);
        }
        i += used;
    }
    return options;
}

// The settings file of the window: davkovna.ini beside the executable.
std::string DefaultSettingsFile(const std::string& argv0) {
    // Takes just the folder from DefaultProjIniFileName and puts the fixed file name in it, so the
    // name does not follow that of the executable.
    return (fs::path(DefaultProjIniFileName(argv0)).parent_path() / "davkovna.ini").string();
}

// Needs the settings file open, since ProjIniFile is read for whatever the options leave out. An
// option given empty still wins over the settings. The agenda and year pass through KeyOfLine from
// either source, while the root directory is taken as it stands.
void FillLocation(TCliContext& context, const TGlobalOptions& options) {
    context.RootOption = options.Root;
    context.AgendaOption = options.Agenda;
    context.YearOption = options.Year;
    context.RootDirectory =
        options.Root ? *options.Root : ProjIniFile->ReadString("Money", "RootDirectory", "");
    context.Agenda = options.Agenda ? KeyOfLine(*options.Agenda)
                                    : KeyOfLine(ProjIniFile->ReadString("Money", "Agenda", ""));
    context.Year = options.Year ? KeyOfLine(*options.Year)
                                : KeyOfLine(ProjIniFile->ReadString("Money", "Rok", ""));
}

void PrintCommandHelp(std::ostream& out, const TCliCommand& command) {
    out << "Použití: " << kProgram << " [volby] " << command.Name
        << (command.Synopsis.empty() ? "" : " " + command.Synopsis) << "\n"
        << command.Summary << "\n";
}

// Set by SIGPIPE: the reader of the output has gone (`| head`).
volatile std::sig_atomic_t gOutputClosed = 0;

// Sets a sig_atomic_t and nothing more, because a signal handler may not safely write to streams
// or allocate memory.
extern "C" void NoteClosedOutput(int) {
    gOutputClosed = 1;
}

// 0 once everything written has reached its file; a report that did not is no success: a
// closed pipe ends quietly with kClosedOutputStatus, as other programs do (whoever closed it
// wanted no more), anything else (a full disk) with 1 and a message.
int Flushed(std::ostream& out, std::ostream& err) {
    // The flush comes first: buffered text may meet the closed pipe only here, and that write is
    // what raises SIGPIPE. The flag is then tested before the stream's state, because a closed
    // pipe also fails the stream and would otherwise be reported as a failed write with status 1.
    out.flush();
    if (gOutputClosed) return kClosedOutputStatus;
    if (out) return 0;
    err << kProgram << ": Zápis výstupu selhal\n";
    return 1;
}

// A settings file named by /I: that is not there is a mistake (a typo, another folder): running
// on empty settings would only fail later with a less helpful message. Only "config set"
// creates a new one.
void RequireNamedSettingsFile(const TCliCommand& command) {
    // Tested before the exception for "config set", so a switch without a file name is refused for
    // that command too.
    if (SettingsSwitchIsEmpty()) throw ECliUsage(kSettingsSwitchWithoutFile);
    std::string named;
    if (command.Name == "config set") return;
    if (!CmdSwitchValue("I:", soUpperValue | soValueAsIs, named) || named.empty()) return;
    std::error_code ec;
    // With the error code overload a path that cannot be examined counts as no file and gets the
    // same refusal, instead of a filesystem exception.
    if (!fs::is_regular_file(ProjIniFile->FileName(), ec))
        ProjError("Soubor nastavení \"" + ProjIniFile->FileName() +
                  "\" (/I:) neexistuje; nový vytvoří příkaz \"config set\"");
}

// Closes the settings file on every path; the front end never writes it back.
struct TSettingsScope {
    ~TSettingsScope() { ProjIniShutdown(); }
};

}  // namespace

// ---- TCliArgs ----

TCliArgs::TCliArgs(const std::vector<std::string>& args,
                   const std::vector<std::string>& valueOptions,
                   const std::vector<std::string>& flags) {
    // Sorts the words in one pass. Only a leading "--" marks an option, so "-" and "-5" are
    // positional. A flag must match whole: "--test=1" is not the flag --test and ends as an
    // unknown option unless a value option has that name.
    for (size_t i = 0; i < args.size();) {
        const std::string& word = args[i];
        size_t used = 1;
        if (!StartsWith(word, "--")) {
            FPositional.push_back(word);
        } else if (std::find(flags.begin(), flags.end(), word) != flags.end()) {
            FFlags.push_back(word);
        } else {
            bool known = false;
            // The order of the names does not matter, as TakeOption accepts either the exact name
            // or the name with "=". `used` changes only on a match, so the step at the end of the
            // loop skips a separate value word.
            for (const std::string& name : valueOptions) {
                std::string value;
                if (TakeOption(args, i, name, value, used)) {
                    FValues.emplace_back(name, value);
                    known = true;
                    break;
                }
            }
            if (!known) throw ECliUsage("Neznámá volba " + word);
        }
        i += used;
    }
}

// Too many words are reported by the first surplus one: with `count` 0 and the words "a b" the
// message names "a".
void TCliArgs::RequirePositional(size_t count) const {
    if (FPositional.size() < count) throw ECliUsage("Chybí argument");
    if (FPositional.size() > count) throw ECliUsage("Nadbytečný argument " + FPositional[count]);
}

// FValues keeps repeated options in their order, so "--limit 5 --limit=10" yields "10".
std::optional<std::string> TCliArgs::Value(const std::string& option) const {
    std::optional<std::string> result;
    for (const auto& [name, value] : FValues)
        if (name == option) result = value;  // the last one given wins
    return result;
}

bool TCliArgs::Flag(const std::string& option) const {
    return std::find(FFlags.begin(), FFlags.end(), option) != FFlags.end();
}

// An option that was not given is none and no error; the range applies to a given value alone.
std::optional<long long> TCliArgs::Number(const std::string& option, long long low,
                                          long long high) const {
    std::optional<std::string> text = Value(option);
    if (!text) return std::nullopt;
    long long number = 0;
    // from_chars takes no leading space or plus sign and reports overflow through `ec`. Comparing
    // `end` with the end of the text refuses trailing characters: "12a" parses as 12 but stops one
    // character early.
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), number);
    if (ec != std::errc() || end != text->data() + text->size() || number < low || number > high)
        throw ECliUsage("Volba " + option + " čeká celé číslo od " + std::to_string(low) + " do " +
                        std::to_string(high) + ", ne \"" + *text + "\"");
    return number;
}

// ---- TCliDispatcher ----

void TCliDispatcher::Add(TCliCommand command) {
    FCommands.push_back(std::move(command));
}

// The pointer returned points into FCommands, so a later Add may invalidate it; RunCli registers
// all groups before it searches.
const TCliCommand* TCliDispatcher::Find(const std::vector<std::string>& words, size_t& used) const {
    const TCliCommand* best = nullptr;
    size_t bestWords = 0;
    for (const TCliCommand& command : FCommands) {
        std::vector<std::string> name;
        // Splits the name at single spaces. For "table dump" it takes "table" from 0 to 5, then
        // "dump" from 6 to 10, and the start of 11 ends the loop.
        for (size_t start = 0; start <= command.Name.size();) {
            size_t space = command.Name.find(' ', start);
            if (space == std::string::npos) space = command.Name.size();
            name.push_back(command.Name.substr(start, space - start));
            start = space + 1;
        }
        // A name longer than the words would make std::equal read past their end. A name no longer
        // than the best match is skipped as well, so between equal names the one registered first
        // wins.
        if (name.size() > words.size() || name.size() <= bestWords) continue;
        if (std::equal(name.begin(), name.end(), words.begin())) {
            best = &command;
            bestWords = name.size();
        }
    }
    used = bestWords;
    return best;
}

// The space after the group's name keeps "table" from matching a command such as "tables". The
// names come in the order of registration, without the group's word.
std::string TCliDispatcher::Subcommands(const std::string& group) const {
    std::string list;
    for (const TCliCommand& command : FCommands)
        if (StartsWith(command.Name, group + " "))
            list += (list.empty() ? "" : ", ") + command.Name.substr(group.size() + 1);
    return list;
}

// The command list comes from the registered commands, but the text on options, list files and
// exit statuses is fixed and has to be kept in step with the code by hand.
void TCliDispatcher::PrintHelp(std::ostream& out) const {
    out << "Money S3: Dávkovna – příkazová řádka\n\n"
        << "Použití: " << kProgram << " [volby] PŘÍKAZ [argumenty]\n\n"
        << "Příkazy:\n";
    for (const TCliCommand& command : FCommands) {
        std::string line =
            "  " + command.Name + (command.Synopsis.empty() ? "" : " " + command.Synopsis);
        out << line << "\n      " << command.Summary << "\n";
    }
    out << "\nVolby:\n"
        << "  /I:SOUBOR, -I:SOUBOR  soubor nastavení (jinak davkovna.ini vedle programu, u\n"
        << "                        nainstalovaného $XDG_CONFIG_HOME/davkovna/davkovna.ini);\n"
        << "                        čte se, nikdy se nepřepisuje (jen příkazem config set)\n"
        << "  --root SLOŽKA         datový (kořenový) adresář Money S3 (jinak [Money] "
           "RootDirectory)\n"
        << "  --agenda KLÍČ         agenda (jinak [Money] Agenda)\n"
        << "  --year KLÍČ           účetní rok (jinak [Money] Rok)\n"
        << "  --progress            průběh na standardní chybový výstup i mimo terminál\n"
        << "  --help, --version\n\n"
        << "Výběr dokladů (příkazy vydaných faktur, jako filtr v okně):\n"
        << "  --test                   zkušební běh: hlásí, co by se změnilo, nic neuloží\n"
        << "  --prefix-allow PREFIX    jen doklady, jejichž číslo začíná PREFIXem\n"
        << "  --prefix-deny PREFIX     bez dokladů, jejichž číslo začíná PREFIXem\n"
        << "  --predkontace KÓD        jen doklady s touto předkontací\n"
        << "  --no-invoices            bez faktur (jen dobropisy)\n"
        << "  --no-credit-notes        bez dobropisů (jen faktury)\n"
        << "  --vs-from N, --vs-to M   jen variabilní symboly od N do M (celá čísla)\n"
        << "  --paid yes|no|any        yes: jen uhrazené (nic nezbývá k úhradě), no: jen\n"
        << "                           neuhrazené, any: uhrazené i neuhrazené (výchozí)\n"
        << "  --list SOUBOR|-          jen doklady ze seznamu (- je standardní vstup)\n\n"
        << "Seznam dokladů (--list): jedno číslo dokladu na řádek, nic jiného; prázdné řádky a\n"
        << "mezery na okrajích se přeskočí, řádek smí mít nejvýše 1000 znaků. Konce řádků LF,\n"
        << "CR LF i CR, text v UTF-8 (značka BOM se přeskočí) nebo ve Windows-1250, jak jej\n"
        << "uloží programy ve Windows. Seznam bez jediného čísla se odmítne.\n\n"
        << "Seznam změn (--changes SOUBOR|- u zapisujících příkazů, zkušebních i skutečných):\n"
        << "CSV (RFC 4180, oddělovač ';') se záhlavím Tabulka;Řádek;Klíč;Druh;Pole;Původní;Nová,\n"
        << "řádek za každé měněné pole (Druh změna, vložení, výmaz, číslo); číslo dokladu, které\n"
        << "by zkušební běh přidělil, nese v Druhu \"(předpověď)\". Se - jde seznam na standardní\n"
        << "výstup a hlášení na standardní chybový. undo --show vypíše týž seznam ostrého běhu.\n\n"
        << "Skutečný běh zapisuje hlášení po řádcích; Ctrl+C (SIGINT) či SIGTERM jej zastaví mezi\n"
        << "dvěma doklady a hlášení končí řádkem \"Přerušeno uživatelem po N dokladech\"\n"
        << "(návratový kód 130); druhé Ctrl+C program ukončí okamžitě.\n\n"
        << "Návratový kód: 0 hotovo, 1 odmítnuto nebo chyba (zpráva na stderr), 2 chybné "
           "použití,\n"
        << "130 přerušeno, 141 čtenář výstupu skončil (například | head; bez zprávy).\n";
}

// ---- RunCli ----

void WatchClosedOutput() {
    // With a handler installed, writing to a closed pipe fails with an error instead of ending the
    // process. SA_RESTART lets interrupted system calls continue where the system supports it.
    struct sigaction note {};
    note.sa_handler = NoteClosedOutput;
    sigemptyset(&note.sa_mask);
    note.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &note, nullptr);
}

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    TCliDispatcher dispatcher;
    RegisterAllCommands(dispatcher);
    // With an argc of 0 there is no program name to skip, and the range is empty.
    std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
    // The flag is global to the process, so one left from an earlier call would spoil this call's
    // status.
    gOutputClosed = 0;
    try {
        TGlobalOptions options = ParseGlobalOptions(words);
        // Version and help are answered before the settings are opened, so they work with a
        // missing or wrong settings file.
        if (options.Version) {
            out << kProgram << " " << DAVKOVNA_VERSION << "\n";
            return Flushed(out, err);
        }
        size_t used = 0;
        const TCliCommand* command = dispatcher.Find(options.Rest, used);
        if (options.Help) {
            if (command)
                PrintCommandHelp(out, *command);
            else
                dispatcher.PrintHelp(out);
            return Flushed(out, err);
        }
        if (!command) {
            if (options.Rest.empty()) throw ECliUsage("Chybí příkaz");
            const std::string sub = dispatcher.Subcommands(options.Rest[0]);
            // A word that names a group gets its subcommands listed: "table" alone is told that
            // one is missing, "table foo" that "foo" is unknown.
            if (!sub.empty())
                throw ECliUsage(options.Rest.size() < 2
                                    ? "Příkazu " + options.Rest[0] + " chybí podpříkaz (" + sub +
                                          ")"
                                    : "Neznámý podpříkaz \"" + options.Rest[1] + "\" příkazu " +
                                          options.Rest[0] + " (" + sub + ")");
            throw ECliUsage("Neznámý příkaz \"" + options.Rest[0] + "\"");
        }
        // Must precede OpenProjIniFile and RequireNamedSettingsFile, which both look for the /I:
        // switch on the stored command line.
        SetCmdLineParams(argc, argv);
        ProjIniNeverWriteBack = true;
        // Declared before the file is opened, so that its destructor closes the settings also when
        // opening, a check or the command throws.
        TSettingsScope settings;
        OpenProjIniFile(DefaultSettingsFile(argc > 0 ? argv[0] : kProgram), true);
        RequireNamedSettingsFile(*command);
        // The initialisers go by position: seven empty ones stand for the fields from Args to
        // YearOption. A field added to TCliContext before Progress needs one more here.
        TCliContext context{out, err, {}, {}, {}, {}, {}, {}, {}, options.Progress};
        context.Args.assign(options.Rest.begin() + static_cast<std::ptrdiff_t>(used),
                            options.Rest.end());
        FillLocation(context, options);
        // The inner handler knows the command, so a usage error from its Run is answered with that
        // command's synopsis; one raised earlier gets the general hint to --help.
        try {
            command->Run(context);
        } catch (const ECliUsage& e) {
            err << kProgram << ": " << e.what() << "\n";
            PrintCommandHelp(err, *command);
            return 2;
        } catch (const ECliInterrupted&) {
            // The report already ends with the line that says so.
            out.flush();
            return kCancelledStatus;
        }
        return Flushed(out, err);
    } catch (const ECliUsage& e) {
        err << kProgram << ": " << e.what() << "\n"
            << "Nápověda: " << kProgram << " --help\n";
        return 2;
    } catch (const std::exception& e) {
        // Flushing first puts the report ahead of the message and brings out a closed pipe. A
        // failure that followed from the closed pipe then ends without a message.
        out.flush();
        if (gOutputClosed) return kClosedOutputStatus;
        err << kProgram << ": " << UserMessage(e) << "\n";
        return 1;
    }
}
