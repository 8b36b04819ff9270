/*
 * Shows a run's progress as one line redrawn in place on a terminal, or as a new line at each Draw
 * elsewhere. Only a terminal Draw sets FShown, so Clear writes nothing when no line stands there.
 * Other text for the same terminal needs a Clear first.
 */
#include "cli/ProgressLine.h"

#include <cmath>
#include <ostream>

#include "base/Format.h"
#include "ops/RunProgress.h"

namespace {
// Carriage return, then erase to the end of the line.
constexpr const char* kWipe = "\r\x1b[K";
}  // namespace

TProgressLine::TProgressLine(std::ostream& err, bool terminal) : FErr(err), FTerminal(terminal) {}

// Wipes the line when an exception skips Finish.
TProgressLine::~TProgressLine() {
    Clear();
}

std::chrono::milliseconds TProgressLine::Interval() const {
    return std::chrono::milliseconds(FTerminal ? 200 : 1000);
}

std::string TProgressLine::Text(long long done, long long seen, double seconds) {
    const long long rate = seconds > 0 ? std::llround(static_cast<double>(done) / seconds) : 0;
    // Cut, not rounded: 125.9 seconds give 125 and read as 2:05.
    const long long whole = static_cast<long long>(seconds);
    return Format("Hotovo %d dokladů (prohlédnuto %d záznamů), %d dokladů/s, uplynulo %d:%.2d",
                  {done, seen, rate, whole / 60, whole % 60});
}

void TProgressLine::Draw(const TRunProgress& progress) {
    const double seconds = std::chrono::duration<double>(progress.Elapsed()).count();
    const std::string text = Text(progress.Selected(), progress.Seen(), seconds);
    if (FTerminal) {
        FErr << kWipe << text;
        FShown = true;
    } else {
        FErr << text << '\n';
    }
    FErr.flush();
}

void TProgressLine::Clear() {
    if (!FShown) return;
    FErr << kWipe;
    FErr.flush();
    FShown = false;
}

void TProgressLine::Finish(const TRunProgress& progress) {
    // Off a terminal a last line gives the final counts, which the latest tick may have missed.
    if (FTerminal)
        Clear();
    else
        Draw(progress);
}
