// Commands on the data tree: demo data, the agendas and years, and the data location kept in
// the settings file.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>

#include "base/AuxProj.h"
#include "base/FailureText.h"
#include "cli/Cli.h"
#include "cli/Location.h"
#include "demo/DemoData.h"
#include "money/MoneyS3Helper.h"

namespace {

void Demo(TCliContext& context) {
    TCliArgs args(context.Args, {"--invoices", "--seed"});
    args.RequirePositional(1);
    TDemoOptions options;
    options.InvoicesPerYear = static_cast<int>(
        args.Number("--invoices", 0, 10'000'000).value_or(options.InvoicesPerYear));
    options.Seed = static_cast<uint64_t>(
        args.Number("--seed", 0, 9'000'000'000'000'000'000LL).value_or(options.Seed));
    options.Progress = [&context](const std::string& line) { context.Out << line << std::endl; };
    auto start = std::chrono::steady_clock::now();
    TDemoSummary summary = CreateDemoTree(args.Positional()[0], options);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const TDemoTableCount& table : summary.Tables)
        context.Out << table.File.generic_string() << ": " << table.Rows << "\n";
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.1f", seconds);
    context.Out << "Zapsáno: " << summary.Tables.size() << " tabulek, " << summary.TotalRows()
                << " řádků za " << elapsed << " s\n";
}

void Agendas(TCliContext& context) {
    TCliArgs(context.Args, {}).RequirePositional(0);
    RequireLocation(context, TLocationNeed::lnRoot);
    std::vector<std::string> lines;
    TMoneyS3Helper(context.RootDirectory).ListAgendasOrYears(lines, "");
    for (const std::string& line : lines) context.Out << line << "\n";
}

void Years(TCliContext& context) {
    TCliArgs(context.Args, {}).RequirePositional(0);
    // Without an agenda the helper would list the agendas instead.
    RequireLocation(context, TLocationNeed::lnAgenda);
    std::vector<std::string> lines;
    TMoneyS3Helper(context.RootDirectory).ListAgendasOrYears(lines, context.Agenda);
    for (const std::string& line : lines) context.Out << line << "\n";
}

void ConfigShow(TCliContext& context) {
    TCliArgs(context.Args, {}).RequirePositional(0);
    context.Out << "Soubor: " << ProjIniFile->FileName() << "\n";
    for (const std::string& line : ProjIniFile->ReadSectionValues("Money"))
        context.Out << line << "\n";
}

// Stores the data location given by --root, --agenda and --year in the "Money" section, the
// agenda and the year as key-label lines as the settings dialog keeps them.
void ConfigSet(TCliContext& context) {
    TCliArgs(context.Args, {}).RequirePositional(0);
    if (!context.RootOption && !context.AgendaOption && !context.YearOption)
        throw ECliUsage("Zadejte --root, --agenda nebo --year");
    // Only a location that exists is stored: a mistyped key would otherwise surface later as an
    // error about a table file.
    RequireLocation(context, context.YearOption     ? TLocationNeed::lnYear
                             : context.AgendaOption ? TLocationNeed::lnAgenda
                                                    : TLocationNeed::lnRoot);
    TMoneyS3Helper helper(context.RootDirectory);
    if (context.RootOption)
        ProjIniFile->WriteString("Money", "RootDirectory", context.RootDirectory);
    if (context.AgendaOption)
        ProjIniFile->WriteString(
            "Money", "Agenda",
            context.Agenda + "=" +
                helper.GetConfigValue(context.Agenda, "", "Údaje o firmě", "Název", "?"));
    if (context.YearOption)
        ProjIniFile->WriteString(
            "Money", "Rok",
            context.Year + "=" +
                helper.GetConfigValue(context.Agenda, context.Year, "Global", "Účetní rok", "?"));
    // An explicit request to store: the one place where the front end writes the file. Its
    // folder is made when missing (~/.config/davkovna/ of a new user), and the user is told.
    const std::filesystem::path folder =
        std::filesystem::path(ProjIniFile->FileName()).parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec)
            ProjError(SystemFailureMessage(
                "Složku souboru nastavení \"" + folder.string() + "\" nelze vytvořit", ec.value()));
        context.Err << "davkovna-cli: Vytvořena složka " << folder.string() << "\n";
    }
    ProjIniFile->UpdateFile();
    ConfigShow(context);
}

}  // namespace

void RegisterTreeCommands(TCliDispatcher& dispatcher) {
    dispatcher.Add({"demo", "SLOŽKA [--invoices N] [--seed S]",
                    "vytvoří demo data Money S3 v nové nebo prázdné složce (N faktur na rok)",
                    Demo});
    dispatcher.Add({"agendas", "", "vypíše agendy kořenového adresáře jako klíč=firma", Agendas});
    dispatcher.Add({"years", "", "vypíše účetní roky agendy jako klíč=rok", Years});
    dispatcher.Add({"config", "", "vypíše sekci [Money] souboru nastavení", ConfigShow});
    dispatcher.Add({"config set", "--root SLOŽKA | --agenda KLÍČ | --year KLÍČ",
                    "uloží umístění dat do sekce [Money] souboru nastavení", ConfigSet});
}
