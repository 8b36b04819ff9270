// 1,000,000 lines queued to the log pane while the window is busy, then shown in one update:
// the time to show them and the peak memory; then whether the window stays responsive
// (scrolling to the end and back, selecting everything and copying it). Each way of queueing
// runs in a process of its own, so that the peak memory is its own. Bounds: shown within 3 s,
// peak at most 200 MiB.
//
// Usage: bench_log_pane [lines]   (default 1000000; runs under QT_QPA_PLATFORM=offscreen
// unless a platform is set)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

#include "log/LogTerm.h"
#include "log/Terminal.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// CPU time of the calling thread: what showing costs, whatever else the machine is doing.
double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long CurrentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

std::string Line(int i) {
    std::string line = "Faktura " + std::to_string(100000000 + i) + ";";
    while (line.size() < 120) line += static_cast<char>('a' + line.size() % 26);
    return line;
}

// Shows the pane, queues `count` lines from a producer thread while this thread does not
// process events (as during an operation), then measures the one update that shows them.
int Run(const char* mode, int count) {
    int argc = 1;
    char name[] = "bench_log_pane";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    TTerminal pane;
    pane.SetMaxLines(999999);
    pane.resize(1000, 600);
    pane.show();
    QApplication::processEvents();

    TFileTermLogger log;
    ConfigureSystemLog(log);
    const bool wholeLines = std::string(mode) == "lines";
    if (wholeLines) log.LogFlags.Exclude(lfAutoCR);  // one AddLine per message
    log.SetTerminal(&pane);

    long before = CurrentKiB();
    auto queueStart = Clock::now();
    std::thread producer([&] {
        for (int i = 0; i < count; ++i) log.LogMessage("", 1, Line(i));
    });
    producer.join();
    double queued = Seconds(queueStart);
    long afterQueue = CurrentKiB();

    // Shown: the update has run, the window has handled what the update left for it, and
    // the pane has painted.
    auto showStart = Clock::now();
    const double cpuStart = ThreadCpuSeconds();
    const int expected = std::min(wholeLines ? count : count + 2, pane.MaxLines());
    while (pane.LineCount() < expected) QApplication::processEvents(QEventLoop::AllEvents, 50);
    double updated = Seconds(showStart);
    QApplication::processEvents();
    pane.repaint();
    double shown = Seconds(showStart);
    const double shownCpu = ThreadCpuSeconds() - cpuStart;
    long afterShow = CurrentKiB();
    // The worker's next round (text queued after its first hand-over) trims to MaxLines.
    auto settleStart = Clock::now();
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        QApplication::processEvents();
    }
    pane.repaint();
    double settled = Seconds(settleStart) - 0.1;

    // One more message on a full pane: what every later update costs.
    auto nextStart = Clock::now();
    log.LogMessage("", 1, "one more");
    const QString more = QStringLiteral("one more");
    auto last = [&](int back) {
        return pane.LineCount() > back ? pane.Line(pane.LineCount() - 1 - back) : QString();
    };
    while (last(0) != more && last(1) != more)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    pane.repaint();
    double next = Seconds(nextStart);

    QScrollBar* bar = pane.verticalScrollBar();
    auto scrollStart = Clock::now();
    bar->setValue(bar->minimum());
    pane.repaint();
    QApplication::processEvents();
    double toTop = Seconds(scrollStart);
    scrollStart = Clock::now();
    bar->setValue(bar->maximum());
    pane.repaint();
    QApplication::processEvents();
    double toEnd = Seconds(scrollStart);
    scrollStart = Clock::now();
    bar->setValue(bar->maximum() / 2);
    pane.repaint();
    QApplication::processEvents();
    double toMiddle = Seconds(scrollStart);

    const long peakShown = PeakKiB();
    auto copyStart = Clock::now();
    pane.SelectAllLines();
    pane.CopySelectedLines();
    const qsizetype copied = QGuiApplication::clipboard()->text().size();
    double copy = Seconds(copyStart);

    std::printf("%s: %d lines of 120 characters via %s\n", mode, count,
                wholeLines ? "AddLine (one per message)" : "AddChars (system settings, lfAutoCR)");
    std::printf("  queued by the producer in        %8.3f s (queue %ld MiB)\n", queued,
                (afterQueue - before) / 1024);
    std::printf(
        "  shown in one update in           %8.3f s (update %.3f s, then painted; %d pane lines;"
        " %.3f s CPU of the window's thread)\n",
        shown, updated, static_cast<int>(pane.LineCount()), shownCpu);
    std::printf("  next round (trim to MaxLines)    %8.3f s; one more message %.3f s\n", settled,
                next);
    std::printf(
        "  memory: before %ld MiB, after showing %ld MiB, peak %ld MiB (%ld MiB after "
        "copying)\n",
        before / 1024, afterShow / 1024, peakShown / 1024, PeakKiB() / 1024);
    std::printf("  scroll to the top %.3f s, to the end %.3f s, to the middle %.3f s %s\n", toTop,
                toEnd, toMiddle,
                toTop < 1 && toEnd < 1 && toMiddle < 1 ? "(responsive)" : "(SLOW)");
    std::printf("  select all and copy %.3f s (%lld characters)\n", copy,
                static_cast<long long>(copied));
    std::printf("  bounds: shown %.3f s of 3 s (%s), peak %ld MiB of 200 MiB (%s)\n", shown,
                shown <= 3 ? "within" : "OVER", peakShown / 1024,
                peakShown / 1024 <= 200 ? "within" : "OVER");
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    for (const char* mode : {"chars", "lines"}) {
        pid_t child = fork();
        if (child == 0) _exit(Run(mode, count));
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::printf("%s: the run failed (status %d)\n", mode, status);
    }
    return 0;
}
