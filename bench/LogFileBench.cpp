// Writing 1,000,000 log lines of 120 characters through the system's logger (TFileTermLogger
// with AutoOpen: open, format, write and close per message) to a real file, against the same
// bytes written with one fwrite per line into a file kept open.
//
// Usage: bench_log_file [folder] [lines]   (default /work/benchdata/log, 1000000)

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "log/LogTerm.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs on the steady clock, so a change of the system time during a run cannot distort the result.
double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Builds all lines before any timing starts, so neither the formatting nor the allocation counts
// against a writer.
std::vector<std::string> MakeLines(int count) {
    std::vector<std::string> lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Starting at 100000000 keeps the number at nine digits for any count up to 900,000,000.
        // The head is then 8 + 9 + 1 = 18 characters, and the padding adds 102, beginning with 's'
        // ('a' + 18).
        std::string line = "Faktura " + std::to_string(100000000 + i) + ";";
        while (line.size() < 120) line += static_cast<char>('a' + line.size() % 26);
        lines.push_back(std::move(line));
    }
    return lines;
}

void ConfigureAsSystemLog(TFileTermLogger& log, const std::string& file) {
    ConfigureSystemLog(log, file);
    log.OnException = [](TLogger*, const Exception& e, const std::string&, std::uint8_t,
                         const std::string&) { std::fprintf(stderr, "log error: %s\n", e.what()); };
}

// The pane's interface without a pane: what queueing a piece of text costs at the least.
class TCountingSink : public TTerminalSink {
public:
    // Detaches here, while the overrides below still exist; by the time the base destructor runs,
    // a virtual call no longer reaches them.
    ~TCountingSink() override { DetachListeners(); }
    void AddLine(const std::string& text) override { bytes += text.size(); }
    void AddChars(const std::string& text) override { bytes += text.size(); }
    size_t bytes = 0;
};

// Returns the seconds for logging all lines. Setting up the logger stays outside the clock. The
// logger is local, so it is gone before the caller's pane is.
double RunLogger(const std::vector<std::string>& lines, const std::string& file, bool autoOpen,
                 TTerminalSink* pane) {
    // Several runs share one file name; without the removal a run could add to the previous one's
    // output.
    std::filesystem::remove(file);
    TFileTermLogger log;
    ConfigureAsSystemLog(log, file);
    log.SetTerminal(pane);
    if (!autoOpen) {
        // Set after the system settings, which would otherwise have the last word, and before the
        // clock starts, so this variant's opening is not timed.
        log.SetAutoOpen(false);
        log.SetActive(true);
    }
    auto start = Clock::now();
    for (const std::string& line : lines) log.LogMessage("", 1, line);
    // Inside the timed span, as fclose is in RunFwrite.
    log.SetActive(false);
    return Seconds(start);
}

double RunFwrite(const std::vector<std::string>& lines, const std::string& file) {
    std::filesystem::remove(file);
    auto start = Clock::now();
    std::FILE* out = std::fopen(file.c_str(), "ab");
    if (!out) return 0;
    // The same bytes the logger writes: an empty first line, then each line with CR LF.
    std::fwrite("\r\n", 1, 2, out);
    for (const std::string& line : lines) {
        // Joined first, so that a line costs one fwrite of 122 bytes; stdio buffers these, so a
        // line is not a system call of its own.
        std::string piece = line + "\r\n";
        std::fwrite(piece.data(), 1, piece.size(), out);
    }
    // Writes out what is still buffered, so it must come before the clock is read.
    std::fclose(out);
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : "/work/benchdata/log";
    int count = argc > 2 ? std::stoi(argv[2]) : 1000000;
    std::filesystem::create_directories(folder);
    const std::string logFile = folder + "/bench.log";
    const std::string rawFile = folder + "/bench-fwrite.log";
    std::vector<std::string> lines = MakeLines(count);

    double raw = RunFwrite(lines, rawFile);
    double system = RunLogger(lines, logFile, true, nullptr);
    // Read before the next RunLogger removes the file. For 1,000,000 lines the fwrite file holds 2
    // + 122 * 1,000,000 = 122,000,002 bytes. Only sizes are compared, not contents.
    auto logged = std::filesystem::file_size(logFile);
    bool same = logged == std::filesystem::file_size(rawFile);
    TCountingSink sink;
    double withPane = RunLogger(lines, logFile, true, &sink);
    double kept = RunLogger(lines, logFile, false, nullptr);
    double nul = RunLogger(lines, "NUL", true, nullptr);

    auto rate = [&](double s) { return s > 0 ? count / s : 0.0; };
    std::printf("%d lines of 120 characters (%llu bytes written, %s the fwrite file)\n", count,
                static_cast<unsigned long long>(logged), same ? "same size as" : "DIFFERS from");
    std::printf("  fwrite per line, file kept open      %8.3f s  %12.0f lines/s\n", raw, rate(raw));
    std::printf("  TFileTermLogger, system settings      %8.3f s  %12.0f lines/s  ratio %.1fx\n",
                system, rate(system), system / raw);
    std::printf("  ... with a pane (queue only)          %8.3f s  %12.0f lines/s  ratio %.1fx\n",
                withPane, rate(withPane), withPane / raw);
    std::printf("  ... file kept open (Active, no AutoOpen) %5.3f s  %12.0f lines/s  ratio %.1fx\n",
                kept, rate(kept), kept / raw);
    std::printf("  ... LogFile \"NUL\" (as stored)         %8.3f s  %12.0f lines/s  ratio %.1fx\n",
                nul, rate(nul), nul / raw);
    // The cost of opening and closing is the difference of two runs: with 12 s against 2 s for
    // 1,000,000 lines it is 10 us of 12 us, or 83%.
    std::printf("  open/close per message: %.2f us of %.2f us per line (%.0f%%)\n",
                (system - kept) / count * 1e6, system / count * 1e6,
                100.0 * (system - kept) / system);
    std::filesystem::remove(logFile);
    std::filesystem::remove(rawFile);
    return 0;
}
