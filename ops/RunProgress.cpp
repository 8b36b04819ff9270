/*
 * Links a running operation with whoever watches or cancels it. RowSeen and BetweenDocuments share
 * one checkpoint, which calls the tick when it is due and turns a pending cancel into
 * ERunCancelled. RunWithProgress lends the channel to the agenda, catches that exception once the
 * former channel is back, and reports a stop instead of an error.
 */
#include "ops/RunProgress.h"

#include "base/FailureText.h"
#include "base/Format.h"
#include "contract/ReadSnapshots.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/RunRecord.h"

ERunCancelled::ERunCancelled(std::int64_t done)
    : std::runtime_error(Format("Přerušeno uživatelem po %d dokladech", {done})), Done(done) {}

TRunProgress::TRunProgress() : FStart(TClock::now()), FNextTick(FStart) {}

void TRunProgress::SetTick(std::function<void()> tick, TClock::duration interval) {
    FTick = std::move(tick);
    FTickInterval = interval;
    FNextTick = TClock::now() + interval;
}

void TRunProgress::Checkpoint() {
    // The load spares a store on every later row; the release pairs with the acquire in Started.
    if (!FStarted.load(std::memory_order_relaxed)) FStarted.store(true, std::memory_order_release);
    if (FTick) {
        const TClock::time_point now = TClock::now();
        if (now >= FNextTick) {
            // Counted from now, so a late tick is not made up for by several in a row.
            FNextTick = now + FTickInterval;
            EndReadSnapshots();  // the tick may wait for its output
            FTick();
        }
    }
    // Tested after the tick, so a cancel asked for inside it takes effect at this checkpoint.
    if (CancelRequested()) throw ERunCancelled(Selected());
}

void TRunProgress::BetweenDocuments() {
    Checkpoint();
}

void TRunProgress::RowSeen() {
    FSeen.fetch_add(1, std::memory_order_relaxed);
    Checkpoint();
}

namespace {

// Points the agenda at the channel for one run and back at what it had on every path.
class TProgressScope {
public:
    TProgressScope(TMoneyS3Agenda& agenda, TRunProgress& progress)
        : FAgenda(agenda), FPrevious(agenda.FProgress) {
        agenda.FProgress = &progress;
    }
    ~TProgressScope() { FAgenda.FProgress = FPrevious; }
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;

private:
    TMoneyS3Agenda& FAgenda;
    TRunProgress* FPrevious;
};

}  // namespace

bool RunWithProgress(TMoneyS3Agenda& agenda, TRunProgress& progress,
                     const std::function<void()>& operation) {
    try {
        const TProgressScope scope(agenda, progress);
        operation();
        return true;
    } catch (const ERunCancelled& cancelled) {
        // A recorded run's TRunRecord has unwound by now and left its id in FFailedRun, which this
        // call reads.
        NoteRunEnd(agenda, "stopped", std::string());
        // With Done 12 and Total 40 the line ends "po 12 z 40 řádků".
        if (progress.Total() > 0)
            agenda.LogLine(1, Format("Přerušeno uživatelem po %d z %d řádků",
                                     {cancelled.Done, progress.Total()}));
        else
            agenda.LogLine(1, cancelled.what());
        return false;
    } catch (const std::exception& error) {
        NoteRunEnd(agenda, "error", UserMessage(error));
        throw;
    }
}
