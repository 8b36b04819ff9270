// The undo of a real run: the list of the runs the agenda's journal holds, and the undo of one
// of them. For scripts the exit status says how it went: 0 undone, 1 refused or failed (the
// message on standard error), 130 interrupted (a second "undo" goes on where it stopped).

#include <ostream>

#include "base/AuxProj.h"
#include "base/Format.h"
#include "cli/Cli.h"
#include "cli/InvoiceOptions.h"
#include "cli/Location.h"
#include "journal/RunJournal.h"
#include "ops/ChangeList.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/RunRecord.h"

namespace {

// How the run ended, as the list shows it: a killed run is "nedokončen", one stopped on request
// "přerušen", one ended by an error "chyba" with the error's text.
std::string StateText(const TJournalRun& run) {
    const std::string& state = run.State;
    if (state == "running") return "nedokončen";
    if (state == "done") return "dokončen";
    if (state == "stopped") return "přerušen";
    if (state == "error") {
        if (run.Message.empty()) return "chyba";
        std::string message = run.Message;
        // One line of the ';'-separated list.
        for (char& c : message)
            if (c == ';' || c == '\n' || c == '\r') c = c == ';' ? ',' : ' ';
        return "chyba: " + message;
    }
    if (state == "undoing") return "vracení nedokončeno";
    if (state == "undone") return "vrácen";
    return state;
}

void Undo(TCliContext& context) {
    TCliArgs args(context.Args, {}, {"--list", "--force", "--show"});
    if (args.Positional().size() > 1) throw ECliUsage("Příliš mnoho argumentů");
    if (args.Flag("--show") && (args.Flag("--list") || args.Flag("--force")))
        throw ECliUsage("Volba --show se nekombinuje s --list ani s --force");
    if (args.Flag("--list")) {
        if (!args.Positional().empty() || args.Flag("--force"))
            throw ECliUsage("Volba --list se nekombinuje s během ani s --force");
        RequireLocation(context, TLocationNeed::lnAgenda);
        TMoneyS3Agenda agenda(context.RootDirectory, context.Agenda, context.Year, nullptr);
        context.Out << "Běh;Operace;Čas;Agenda;Rok;Řádků;Stav\n";
        for (const TJournalRun& run : agenda.UndoRuns())
            context.Out << Format(
                "%d;%s;%s;%s;%s;%d;%s\n",
                {static_cast<long long>(run.Id), run.Caption, run.Started, run.Agenda, run.Year,
                 static_cast<long long>(run.Rows), StateText(run)});
        return;
    }
    std::int64_t run = 0;
    if (!args.Positional().empty()) {
        const std::string& text = args.Positional().front();
        size_t used = 0;
        long long value = 0;
        try {
            value = std::stoll(text, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != text.size() || value < 1)
            throw ECliUsage("Běh musí být kladné číslo, ne \"" + text + "\"");
        run = value;
    }
    if (args.Flag("--show")) {
        // The run's change list as its --changes wrote it, from the journal.
        RequireLocation(context, TLocationNeed::lnAgenda);
        TMoneyS3Agenda agenda(context.RootDirectory, context.Agenda, context.Year, nullptr);
        TChangeList list;
        agenda.RunChanges(run, list);
        if (!list.WriteCsv(context.Out) || !context.Out.flush()) ProjError("Zápis výstupu selhal");
        return;
    }
    const bool force = args.Flag("--force");
    RunOnAgenda(
        context, false, TReportMode::rmLines,
        [run, force](TMoneyS3Agenda& agenda) { agenda.UndoRun(run, force); },
        TLocationNeed::lnAgenda);
}

// Takes back what killed or failed runs left half written, and nothing else.
void Recover(TCliContext& context) {
    TCliArgs args(context.Args, {}, {});
    if (!args.Positional().empty()) throw ECliUsage("Příliš mnoho argumentů");
    RunOnAgenda(
        context, false, TReportMode::rmLines, [](TMoneyS3Agenda& agenda) { agenda.Recover(); },
        TLocationNeed::lnAgenda);
}

}  // namespace

void RegisterUndoCommands(TCliDispatcher& dispatcher) {
    dispatcher.Add({"recover", "",
                    "vrátí doklady, které ostrý běh zanechal nedokončené (ukončený či přerušený "
                    "chybou uprostřed dokladu); doklady, jejichž řádky se od té doby změnily, "
                    "vypíše a ponechá",
                    Recover});
    dispatcher.Add({"undo", "--list | --show [BĚH] | [BĚH] [--force]",
                    "vypíše běhy v deníku agendy (--list), seznam změn posledního běhu (či běhu "
                    "BĚH) jako CSV ve tvaru --changes (--show), nebo vrátí poslední ostrý běh "
                    "(či běh BĚH); --force vrátí i při změněných řádcích všechny ostatní",
                    Undo});
}
