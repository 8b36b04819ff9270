// "Náhled změn" over a run of 1,000,000 field changes: the time from making the view to its first
// screen of rows painted, and the process's peak memory (the list included) once it shows.
// Bounds: under 1 s and under 200 MiB. Then, for information, what a filter to one field and a
// sort of every row by a column cost.
//
// Usage: bench_change_view [changes]   (default 1000000; runs under QT_QPA_PLATFORM=offscreen
// unless a platform is set)

#include <sys/resource.h>

#include <QApplication>
#include <QComboBox>
#include <QPixmap>
#include <QTableView>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/ChangeView.h"
#include "ops/ChangeList.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double PeakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double CurrentMiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return static_cast<double>(value) / 1024.0;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// A year's rounding: per invoice five fields of the invoice and three of its payment row.
void FillList(TChangeList& list, int changes) {
    static const char* const kInvoiceFields[] = {"KUhradeSDP", "Zaklad0", "Proplatit", "PriUhrZbyv",
                                                 "Uhrazeno"};
    static const char* const kPaymentFields[] = {"Castka", "CastkaVMU", "Valuty"};
    for (int invoice = 0; list.Size() < static_cast<std::size_t>(changes); ++invoice) {
        const std::string row = std::to_string(invoice + 1);
        const std::string key = "FV2026" + std::to_string(100000 + invoice);
        const std::string old = std::to_string(1000 + invoice % 90000) + ",4";
        const std::string rounded = std::to_string(1000 + invoice % 90000) + ",00";
        for (const char* field : kInvoiceFields)
            if (list.Size() < static_cast<std::size_t>(changes))
                list.Add("FV", row, key, "změna", field, old, rounded);
        for (const char* field : kPaymentFields)
            if (list.Size() < static_cast<std::size_t>(changes))
                list.Add("Uhrady", std::to_string(invoice * 2 + 1), key, "změna", field, old,
                         rounded);
    }
}

const char* Verdict(bool ok) {
    return ok ? "OK" : "OVER";
}

}  // namespace

int main(int argc, char** argv) {
    const int changes = argc > 1 ? std::atoi(argv[1]) : 1000000;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    TChangeList list;
    FillList(list, changes);
    const double listMiB = CurrentMiB();
    std::printf("changes: %zu, memory with the list: %.1f MiB (peak so far %.1f MiB)\n",
                list.Size(), listMiB, PeakMiB());

    const Clock::time_point start = Clock::now();
    TChangeView view(list);
    view.show();
    QApplication::processEvents();
    const QPixmap screen = view.grab();  // the first screen of rows, painted
    const double open = Seconds(start);
    const double peak = PeakMiB();
    std::printf("open: %.3f s (bound 1 s) %s\n", open, Verdict(open < 1.0));
    std::printf("peak memory when shown: %.1f MiB (bound 200 MiB) %s; the view's own: %.1f MiB\n",
                peak, Verdict(peak < 200.0), CurrentMiB() - listMiB);

    Clock::time_point at = Clock::now();
    view.FieldFilter()->setCurrentIndex(1);
    std::printf("filter to %s: %.3f s, %d rows\n",
                view.FieldFilter()->currentText().toUtf8().data(), Seconds(at),
                view.Model()->rowCount());
    view.FieldFilter()->setCurrentIndex(0);
    at = Clock::now();
    view.Table()->sortByColumn(5, Qt::DescendingOrder);
    QApplication::processEvents();
    std::printf("sort of %d rows by \"Původní\": %.3f s; peak memory %.1f MiB\n",
                view.Model()->rowCount(), Seconds(at), PeakMiB());
    const bool ok = open < 1.0 && peak < 200.0 && !screen.isNull();
    std::printf("%s\n", Verdict(ok));
    return ok ? 0 : 1;
}
