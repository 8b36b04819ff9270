// Commands that run the bulk operations on issued invoices: the filter of the window's filter
// frame as options, --test for a test run, and the report lines on stdout.

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <ostream>

#include "base/AuxProj.h"
#include "cli/Cli.h"
#include "log/LogTerm.h"
#include "log/TerminalSink.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/dm_MoneyS3.h"

namespace {

// The log pane of the command line: every piece of formatted log output goes to a stream, the
// logger's CR LF line ends turned into the platform's.
class TStreamSink final : public TTerminalSink {
public:
    explicit TStreamSink(std::ostream& out) : FOut(out) {}
    ~TStreamSink() override {
        DetachListeners();
        FOut.flush();
    }
    void AddLine(const std::string& text) override {
        FStarted = true;
        FOut << text << '\n';
    }
    void AddChars(const std::string& text) override {
        size_t start = 0;
        // The logger opens a run's first message with a line break (the channel changes from
        // none to the first); a file of exported lines begins with its first line instead.
        if (!FStarted) {
            start = text.find_first_not_of("\r\n");
            if (start == std::string::npos) return;
            FStarted = true;
        }
        // Line ends arrive as CR LF; standard output gets LF alone. Runs between the CRs go
        // out whole: a character at a time costs more than reading the rows.
        for (size_t cr = text.find('\r', start); cr != std::string::npos;
             cr = text.find('\r', start)) {
            FOut.write(text.data() + start, static_cast<std::streamsize>(cr - start));
            start = cr + 1;
        }
        FOut.write(text.data() + start, static_cast<std::streamsize>(text.size() - start));
    }

private:
    std::ostream& FOut;
    bool FStarted = false;
};

const std::vector<std::string> kFilterOptions = {
    "--prefix-allow", "--prefix-deny", "--predkontace", "--vs-from", "--vs-to", "--paid", "--list"};
const std::vector<std::string> kFilterFlags = {"--test", "--no-invoices", "--no-credit-notes"};
const char* const kFilterSynopsis =
    "[--test] [--prefix-allow P] [--prefix-deny P] [--predkontace CODE] [--no-invoices] "
    "[--no-credit-notes] [--vs-from N] [--vs-to N] [--paid yes|no|any] [--list FILE|-]";

// Document numbers, one per line, trimmed as the filter frame trims them; blank lines dropped.
void ReadList(std::istream& in, std::vector<std::string>& list) {
    std::string line;
    while (std::getline(in, line)) {
        std::string number = TrimControls(line);
        if (!number.empty()) list.push_back(number);
    }
}

TFakturyFilter FilterFromArgs(const TCliArgs& args) {
    TFakturyFilter filter;
    filter.FPrefixAllow = args.Value("--prefix-allow").value_or("");
    filter.FPrefixDeny = args.Value("--prefix-deny").value_or("");
    filter.FPredkontace = args.Value("--predkontace").value_or("");
    filter.FFaktury = !args.Flag("--no-invoices");
    filter.FDobropisy = !args.Flag("--no-credit-notes");
    auto from = args.Number("--vs-from", INT32_MIN, INT32_MAX);
    auto to = args.Number("--vs-to", INT32_MIN, INT32_MAX);
    if (from || to) {
        filter.FVSAll = false;
        filter.FVSFrom = static_cast<std::int32_t>(from.value_or(filter.FVSFrom));
        filter.FVSTo = static_cast<std::int32_t>(to.value_or(filter.FVSTo));
    }
    if (auto paid = args.Value("--paid")) {
        if (*paid == "yes") filter.FNeuhrazene = 0;
        else if (*paid == "no") filter.FNeuhrazene = 1;
        else if (*paid == "any") filter.FNeuhrazene = -1;
        else throw ECliUsage("--paid takes yes, no or any, not '" + *paid + "'");
    }
    if (auto list = args.Value("--list")) {
        if (*list == "-") {
            ReadList(std::cin, filter.FSeznam);
        } else {
            std::ifstream in(*list);
            if (!in) ProjError("Seznam dokladů nelze číst: " + *list);
            ReadList(in, filter.FSeznam);
        }
    }
    return filter;
}

// Runs `operation` on an agenda context of the data location, its log on the context's stdout.
template <class TOperation>
void RunOnAgenda(TCliContext& context, bool test, TOperation operation) {
    TMoneyS3DM dm;
    // Declared after the data module, so it goes first and detaches itself from the log.
    TStreamSink sink(context.Out);
    dm.Log().SetTerminal(&sink);
    TMoneyS3Agenda agenda(context.RootDirectory, context.Agenda, context.Year, &dm.Log());
    agenda.FTest = test;
    operation(agenda);
}

void ExportFaktur(TCliContext& context) {
    TCliArgs args(context.Args, kFilterOptions, kFilterFlags);
    args.RequirePositional(0);
    TFakturyFilter filter = FilterFromArgs(args);
    RunOnAgenda(context, args.Flag("--test"),
                [&](TMoneyS3Agenda& agenda) { agenda.ExportFaktur(filter); });
}

// A real deletion needs the word VYMAZAT: from --confirm, else typed on the terminal.
void RequireConfirmation(TCliContext& context, const TCliArgs& args, bool listFromStdin) {
    static const std::string kWord = "VYMAZAT";
    std::string typed;
    if (auto confirm = args.Value("--confirm")) {
        typed = *confirm;
    } else if (!listFromStdin && isatty(STDIN_FILENO)) {
        context.Err << "Napište \"VYMAZAT\": " << std::flush;
        std::getline(std::cin, typed);
    } else {
        ProjError("Skutečné vymazání vyžaduje potvrzení: --confirm VYMAZAT");
    }
    if (typed != kWord) ProjError("Vymazání nepotvrzeno");
}

void VymazaniFaktur(TCliContext& context) {
    std::vector<std::string> options = kFilterOptions;
    options.push_back("--confirm");
    TCliArgs args(context.Args, options, kFilterFlags);
    args.RequirePositional(0);
    const bool test = args.Flag("--test");
    if (!test) RequireConfirmation(context, args, args.Value("--list") == "-");
    TFakturyFilter filter = FilterFromArgs(args);
    RunOnAgenda(context, test, [&](TMoneyS3Agenda& agenda) { agenda.VymazaniFaktur(filter); });
}

}  // namespace

void RegisterInvoiceCommands(TCliDispatcher& dispatcher) {
    dispatcher.Add({"export-faktur", kFilterSynopsis,
                    "exports the selected issued invoices as ';'-separated lines", ExportFaktur});
    dispatcher.Add({"vymazani-faktur", std::string(kFilterSynopsis) + " [--confirm VYMAZAT]",
                    "marks the selected issued invoices and their journal rows deleted",
                    VymazaniFaktur});
}
