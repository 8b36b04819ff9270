#include "cli/InvoiceOptions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <iostream>
#include <optional>
#include <ostream>

#include "base/AuxProj.h"
#include "base/FailureText.h"
#include "base/Text.h"
#include "cli/ChangesOutput.h"
#include "cli/ProgressLine.h"
#include "log/LogTerm.h"
#include "log/TerminalSink.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/RunProgress.h"
#include "ops/RunRecord.h"

const std::vector<std::string> kInvoiceOptions = {
    "--prefix-allow", "--prefix-deny", "--predkontace", "--vs-from", "--vs-to", "--paid", "--list"};
const std::vector<std::string> kInvoiceFlags = {"--test", "--no-invoices", "--no-credit-notes"};
const char* const kInvoiceSynopsis =
    "[--test] [--prefix-allow PREFIX] [--prefix-deny PREFIX] [--predkontace KÓD] [--no-invoices] "
    "[--no-credit-notes] [--vs-from N] [--vs-to N] [--paid yes|no|any] [--list SOUBOR|-]";

namespace {

constexpr size_t kMaxListLine = 1000;

// The log pane of the command line: the formatted log output goes to a stream, the CR LF that
// the logger puts after every message turned into the platform's LF; any other CR is the text's
// own and stays.
// The command line's log. The report goes to standard output as the window's log pane shows
// it; what an operation logs on channel 3 (an error it caught) goes to standard error instead,
// once: the last such message waits, and when the run ends with that very error RunCli writes
// it, so it is not written twice.
class TCliLog final : public TFileTermLogger {
public:
    explicit TCliLog(std::ostream& err) : FErr(err) {}
    // The run ends: a waiting message that is not `error` (the run's own, written by RunCli)
    // goes out.
    void Finish(const std::string& error = "") {
        if (!FWaiting.empty() && FWaiting != error) FErr << "davkovna-cli: " << FWaiting << '\n';
        FWaiting.clear();
    }

protected:
    void WriteMessage(const std::string& aLogName, std::uint8_t aChannel,
                      const std::string& aText) override {
        Finish();
        if (aChannel == 3)
            FWaiting = aText;
        else
            TFileTermLogger::WriteMessage(aLogName, aChannel, aText);
    }

private:
    std::ostream& FErr;
    std::string FWaiting;
};

class TStreamSink final : public TTerminalSink {
public:
    // `beforeWrite` (may be empty) runs before any text goes out: it wipes a progress line.
    TStreamSink(std::ostream& out, bool flushEachMessage, std::function<void()> beforeWrite)
        : FOut(out), FFlushEachMessage(flushEachMessage), FBeforeWrite(std::move(beforeWrite)) {}
    ~TStreamSink() override {
        DetachListeners();
        FOut.flush();
    }
    void AddLine(const std::string& text) override {
        if (FBeforeWrite) FBeforeWrite();
        FStarted = true;
        FOut << text << '\n';
        if (FFlushEachMessage) FOut.flush();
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
        if (FBeforeWrite) FBeforeWrite();
        // Runs between the line ends go out whole: a character at a time costs more than
        // reading the rows.
        for (size_t end = text.find("\r\n", start); end != std::string::npos;
             end = text.find("\r\n", start)) {
            FOut.write(text.data() + start, static_cast<std::streamsize>(end - start));
            FOut.put('\n');
            start = end + 2;
        }
        FOut.write(text.data() + start, static_cast<std::streamsize>(text.size() - start));
        if (FFlushEachMessage) FOut.flush();
    }

private:
    std::ostream& FOut;
    bool FFlushEachMessage;
    std::function<void()> FBeforeWrite;
    bool FStarted = false;
};

volatile std::sig_atomic_t gStopSignal = 0;
// The channel of the run going on, for the signal handler.
std::atomic<TRunProgress*> gRunProgress{nullptr};
static_assert(std::atomic<TRunProgress*>::is_always_lock_free);

extern "C" void RememberStopSignal(int signal) {
    if (gStopSignal != 0 && signal == SIGINT) {
        // A second Ctrl+C: the user does not want to wait for the current document.
        constexpr char kNow[] = "\nUkončeno okamžitě\n";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kNow, sizeof kNow - 1);
        _exit(kCancelledStatus);
    }
    gStopSignal = signal;
    if (TRunProgress* progress = gRunProgress.load()) progress->RequestCancel();
}

// For the life of a run: SIGINT and SIGTERM ask the run's channel to cancel (the walk stops
// before the next document; a second SIGINT ends the program at once). The previous dispositions
// come back afterwards. (A closed pipe shows as a failed write that stops the run between two
// documents: WatchClosedOutput.)
class TRunSignals {
public:
    explicit TRunSignals(TRunProgress& progress) {
        gStopSignal = 0;
        gRunProgress = &progress;
        struct sigaction stop {};
        stop.sa_handler = RememberStopSignal;
        sigemptyset(&stop.sa_mask);
        stop.sa_flags = SA_RESTART;
        sigaction(SIGINT, &stop, &FInt);
        sigaction(SIGTERM, &stop, &FTerm);
    }
    ~TRunSignals() {
        sigaction(SIGINT, &FInt, nullptr);
        sigaction(SIGTERM, &FTerm, nullptr);
        gRunProgress = nullptr;
    }
    TRunSignals(const TRunSignals&) = delete;
    TRunSignals& operator=(const TRunSignals&) = delete;

private:
    struct sigaction FInt {
    }, FTerm{};
};

// Splits the text at its line ends (LF, CR LF or CR); a last line without one counts too.
void SplitLines(const std::string& text, std::vector<std::string>& lines) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
}

// Opens a list file as a file or a pipe (a folder or a device such as /dev/zero is refused).
std::ifstream OpenListFile(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        ProjError(PathFailureMessage("Seznam dokladů " + path + " nelze číst", path, errno));
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode))
        ProjError("Seznam dokladů není soubor: " + path);
    std::ifstream in(path, std::ios::binary);
    if (!in) ProjError(PathFailureMessage("Seznam dokladů " + path + " nelze číst", path, errno));
    return in;
}

std::vector<std::string> ReadNamedList(const std::string& option) {
    if (option == "-") return ReadDocumentList(std::cin, "standardní vstup");
    std::ifstream in = OpenListFile(option);
    return ReadDocumentList(in, option);
}

}  // namespace

std::vector<std::string> ReadDocumentList(std::istream& in, const std::string& name) {
    // Read in pieces, so that a line longer than any document number is refused before it can
    // grow without limit.
    std::string text;
    size_t lineLength = 0;
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        const std::streamsize count = in.gcount();
        for (std::streamsize i = 0; i < count; ++i) {
            const char c = buffer[i];
            lineLength = (c == '\r' || c == '\n') ? 0 : lineLength + 1;
            if (lineLength > kMaxListLine)
                ProjError("Seznam dokladů " + name + " má řádek delší než " +
                          std::to_string(kMaxListLine) + " znaků");
        }
        text.append(buffer, static_cast<size_t>(count));
    }
    if (in.bad()) ProjError("Seznam dokladů " + name + " nelze dočíst do konce");
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    if (!IsValidUtf8(text)) text = Windows1250ToUtf8(text);

    std::vector<std::string> lines;
    SplitLines(text, lines);
    std::vector<std::string> numbers;
    for (const std::string& line : lines) {
        std::string number = TrimControls(line);
        if (!number.empty()) numbers.push_back(std::move(number));
    }
    if (numbers.empty()) ProjError("Seznam dokladů " + name + " neobsahuje žádné číslo dokladu");
    return numbers;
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
        if (*paid == "yes")
            filter.FNeuhrazene = 0;
        else if (*paid == "no")
            filter.FNeuhrazene = 1;
        else if (*paid == "any")
            filter.FNeuhrazene = -1;
        else
            throw ECliUsage("Volba --paid čeká yes, no nebo any, ne \"" + *paid + "\"");
    }
    if (auto list = args.Value("--list")) filter.FSeznam = ReadNamedList(*list);
    return filter;
}

std::vector<std::string> InvoiceOptionsWith(std::initializer_list<const char*> own) {
    std::vector<std::string> options = kInvoiceOptions;
    options.insert(options.end(), own.begin(), own.end());
    return options;
}

TDateTime DateFromArgs(const TCliArgs& args, const std::string& option) {
    const std::optional<std::string> typed = args.Value(option);
    if (!typed) return 0;
    const std::string& text = *typed;
    bool digits = text.size() == 10 && text[4] == '-' && text[7] == '-';
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) digits = digits && text[i] >= '0' && text[i] <= '9';
    TDateTime date = 0;
    if (!digits || !TryEncodeDate(std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)),
                                  std::stoi(text.substr(8, 2)), date))
        throw ECliUsage("Volba " + option + " čeká datum ve tvaru RRRR-MM-DD, ne \"" + text + "\"");
    return date;
}

std::vector<std::string> WithChanges(std::vector<std::string> options) {
    options.push_back(kChangesOption);
    return options;
}

void RunOnAgenda(TCliContext& context, bool test, TReportMode mode,
                 const std::function<void(TMoneyS3Agenda&)>& operation, TLocationNeed need,
                 const std::optional<std::string>& changes) {
    RequireLocation(context, need);
    // Made before the run: a list that cannot be written refuses the run before it changes
    // anything.
    TChangesOutput changeList(changes, context.Out);
    // With the list on standard output, the report goes where a person sees it.
    std::ostream& report = changeList.ToStdout() ? context.Err : context.Out;
    TRunProgress progress;
    // Progress on a terminal unasked; into a file or a pipe only with --progress.
    const bool terminal = &context.Err == &std::cerr && isatty(STDERR_FILENO) == 1;
    std::optional<TProgressLine> line;
    if (terminal || context.Progress) {
        line.emplace(context.Err, terminal);
        progress.SetTick([&line, &progress] { line->Draw(progress); }, line->Interval());
    }
    TCliLog log(context.Err);
    ConfigureSystemLog(log);
    // Declared after the log, so it goes first and detaches itself from it.
    TStreamSink sink(report, mode == TReportMode::rmLines, [&line] {
        if (line) line->Clear();
    });
    log.SetTerminal(&sink);
    TMoneyS3Agenda agenda(context.RootDirectory, context.Agenda, context.Year, &log);
    agenda.FTest = test;
    agenda.FChangeList = changeList.List();
    ReadRunJournalSettings(agenda);
    TRunSignals signals(progress);
    agenda.FBetweenDocuments = [&report] {
        if (!report) throw Exception("Zápis výstupu selhal");
    };
    bool ended = false;
    try {
        ended = RunWithProgress(agenda, progress, [&] { operation(agenda); });
    } catch (const std::exception& error) {
        log.Finish(UserMessage(error));
        // What the run changed before the error is listed all the same; the run's error is the
        // one to report.
        try {
            changeList.Write();
        } catch (const std::exception&) {
        }
        throw;
    }
    log.Finish();
    if (line) line->Finish(progress);
    changeList.Write();
    if (!ended) throw ECliInterrupted(gStopSignal);
}
