// Commands on the document number series: one allocation from outside the window, for scripts
// that create documents elsewhere and for trying the allocator against other programs.

#include <ostream>

#include "base/AuxProj.h"
#include "base/Format.h"
#include "cli/ChangesOutput.h"
#include "cli/Cli.h"
#include "cli/Location.h"
#include "log/LogTerm.h"
#include "log/TerminalSink.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/SeriesMessage.h"
#include "ops/dm_MoneyS3.h"

namespace {

// The allocation's answer is the one line on stdout, for the script to read; the report lines
// of the agenda context (a badly formed accounting year) go to stderr, CR LF turned into LF.
class TErrSink final : public TTerminalSink {
public:
    explicit TErrSink(std::ostream& err) : FErr(err) {}
    ~TErrSink() override {
        DetachListeners();
        FErr.flush();
    }
    void AddLine(const std::string& text) override { FErr << text << '\n'; }
    void AddChars(const std::string& text) override {
        for (char c : text)
            if (c != '\r') FText += c;
        // The logger opens the first message with a line break; lines go out whole.
        for (size_t end = FText.find('\n'); end != std::string::npos; end = FText.find('\n')) {
            if (end > 0) FErr << FText.substr(0, end) << '\n';
            FText.erase(0, end + 1);
        }
    }

private:
    std::ostream& FErr;
    std::string FText;
};

void NoveCisloDokladu(TCliContext& context) {
    TCliArgs args(context.Args, {"--rada", kChangesOption});
    args.RequirePositional(0);
    const std::optional<std::string> rada = args.Value("--rada");
    if (!rada) throw ECliUsage("Chybí volba --rada");
    RequireLocation(context, TLocationNeed::lnYear);
    TChangesOutput changes(args.Value(kChangesOption), context.Out);
    TMoneyS3DM dm;
    // Declared after the data module, so it goes first and detaches itself from the log.
    TErrSink sink(context.Err);
    dm.Log().SetTerminal(&sink);
    TMoneyS3Agenda agenda(context.RootDirectory, context.Agenda, context.Year, &dm.Log());
    agenda.FChangeList = changes.List();
    std::string doklad;
    std::int32_t cislo = 0;
    if (!agenda.NoveCisloDokladu(*rada, doklad, cislo)) ProjError(BadSeriesMessage(agenda, *rada));
    // With the change list on standard output the answer goes where the report goes.
    (changes.ToStdout() ? context.Err : context.Out) << doklad << ';' << cislo << '\n';
    changes.Write();
}

}  // namespace

void RegisterSeriesCommands(TCliDispatcher& dispatcher) {
    dispatcher.Add({"nove-cislo-dokladu", std::string("--rada KÓD") + kChangesSynopsis,
                    "přidělí další číslo dokladu z číselné řady KÓD (zapíše se hned) a vypíše "
                    "TEXT;ČÍSLO",
                    NoveCisloDokladu});
}
