#pragma once
// The command-line front end: davkovna-cli [options] COMMAND [arguments]. It runs the
// program's work headless, on the same settings file as the window, for scripting and for
// machines without a display.
//
// Exit status: 0 done; 1 a refusal or failure (its message on stderr); 2 a usage error. Report
// and log lines go to stdout. The settings file (beside the executable as davkovna.ini, or the
// file named by /I:file or -I:file) is read and never written back; only the explicit
// "config set" command stores values in it.
//
// Each group of subcommands lives in a file of its own and registers its commands with the
// dispatcher (RegisterAllCommands in Commands.cpp lists the groups).
//
// Thread contract: RunCli uses the process-wide settings file and command line; one call at a
// time, from the main thread.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "base/Exception.h"

// A command line that does not fit the command: exit status 2.
class ECliUsage : public Exception {
public:
    using Exception::Exception;
};

// The exit status of a run cancelled by SIGINT or SIGTERM.
inline constexpr int kCancelledStatus = 130;

// The exit status when the output's reader has gone (a closed pipe): 128 + SIGPIPE, what a
// program the signal ends gives, without a message.
inline constexpr int kClosedOutputStatus = 141;

// Makes a closed output a failed write that RunCli notices (SIGPIPE noted, not fatal), so that
// a real run stops between two documents and the program ends with kClosedOutputStatus. Call
// once at start-up.
void WatchClosedOutput();

// A run stopped by SIGINT or SIGTERM between two documents: the report ends with "Přerušeno
// uživatelem po %d dokladech" and the exit status is kCancelledStatus.
class ECliInterrupted : public Exception {
public:
    explicit ECliInterrupted(int signal) : Exception("Přerušeno"), Signal(signal) {}
    int Signal;
};

// The arguments of one command: positional words and "--name value" / "--name=value" options.
class TCliArgs {
public:
    // `valueOptions` are the options that take a value; `flags` those that stand alone. Any other
    // word beginning with "--" is a usage error.
    TCliArgs(const std::vector<std::string>& args, const std::vector<std::string>& valueOptions,
             const std::vector<std::string>& flags = {});

    const std::vector<std::string>& Positional() const { return FPositional; }
    // Requires exactly `count` positional words (usage error otherwise).
    void RequirePositional(size_t count) const;
    std::optional<std::string> Value(const std::string& option) const;
    bool Flag(const std::string& option) const;
    // The option's value as a whole number in [low, high]; usage error otherwise.
    std::optional<long long> Number(const std::string& option, long long low, long long high) const;

private:
    std::vector<std::string> FPositional;
    std::vector<std::pair<std::string, std::string>> FValues;
    std::vector<std::string> FFlags;
};

struct TCliContext {
    std::ostream& Out;
    std::ostream& Err;
    std::vector<std::string> Args;  // the command's own arguments
    // The data location: the global options when given, else the settings' "Money" section
    // (agenda and year reduced to their keys).
    std::string RootDirectory, Agenda, Year;
    // The global options as given (empty when not given).
    std::optional<std::string> RootOption, AgendaOption, YearOption;
    // --progress: progress on standard error also when it is no terminal.
    bool Progress = false;
};

struct TCliCommand {
    std::string Name;      // one or two words: "agendas", "table dump"
    std::string Synopsis;  // its arguments, for the help text
    std::string Summary;   // one line of help
    // Throws ECliUsage for a usage error, any other Exception for a refusal.
    std::function<void(TCliContext&)> Run;
};

class TCliDispatcher {
public:
    void Add(TCliCommand command);
    const std::vector<TCliCommand>& Commands() const { return FCommands; }
    // The command whose words begin `words`, the longest name first; nullptr when none.
    // `used` receives how many words the name took.
    const TCliCommand* Find(const std::vector<std::string>& words, size_t& used) const;
    void PrintHelp(std::ostream& out) const;
    // The subcommands of a group ("info, dump" for "table"); empty when `group` is none.
    std::string Subcommands(const std::string& group) const;

private:
    std::vector<TCliCommand> FCommands;
};

// Registers every command group (Commands.cpp).
void RegisterAllCommands(TCliDispatcher& dispatcher);

// Runs the front end on argv; returns the exit status. `argv[0]` is the program's path (the
// default settings file lies beside it).
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// Groups of commands (one file each).
void RegisterTreeCommands(TCliDispatcher& dispatcher);
void RegisterTableCommands(TCliDispatcher& dispatcher);
void RegisterInvoiceCommands(TCliDispatcher& dispatcher);
void RegisterCorrectionCommands(TCliDispatcher& dispatcher);
void RegisterRoundingCommands(TCliDispatcher& dispatcher);
void RegisterSeriesCommands(TCliDispatcher& dispatcher);
void RegisterRecordCommands(TCliDispatcher& dispatcher);
void RegisterCreditNoteCommands(TCliDispatcher& dispatcher);
void RegisterOffsetCommands(TCliDispatcher& dispatcher);
void RegisterUndoCommands(TCliDispatcher& dispatcher);
