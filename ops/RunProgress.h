#pragma once
// One run's progress and cancel channel. The document walk of the agenda context reports each
// row it looks at (seen) and each document it hands to the operation (selected), and asks for
// a cancel between two documents, never inside one document's changes: a document is finished
// or not begun when a run stops. A front end watches the counts and asks for the cancel; every
// operation that walks documents gets both without any code of its own.
//
// A cancelled run raises ERunCancelled out of the walk; RunWithProgress turns it into the
// report's last line "Přerušeno uživatelem po %d dokladech" instead of the operation's summary.
// What was done stays done, as after any error.
//
// Thread contract: RequestCancel and the readers (Seen, Selected, Elapsed, CancelRequested)
// from any thread, RequestCancel also from a signal handler (it only stores a lock-free
// atomic). Everything else, and the tick, on the thread that runs the operation.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>

class TMoneyS3Agenda;

// A run stopped on request between two documents; `Done` documents were finished before it.
// No Exception: a cancel is no failure, and an operation that catches its own errors to report
// them and go on must not catch this one.
class ERunCancelled : public std::runtime_error {
public:
    explicit ERunCancelled(std::int64_t done);
    std::int64_t Done;
};

class TRunProgress {
public:
    using TClock = std::chrono::steady_clock;

    TRunProgress();
    TRunProgress(const TRunProgress&) = delete;
    TRunProgress& operator=(const TRunProgress&) = delete;

    // Asks the run to stop before its next document. Any thread, signal handlers included.
    void RequestCancel() noexcept { FCancel.store(true, std::memory_order_relaxed); }
    bool CancelRequested() const noexcept { return FCancel.load(std::memory_order_relaxed); }

    // Rows the walk has looked at, and documents it has handed to the operation (a document
    // counts as done once the walk is asked for the next one).
    std::int64_t Seen() const noexcept { return FSeen.load(std::memory_order_relaxed); }
    std::int64_t Selected() const noexcept { return FSelected.load(std::memory_order_relaxed); }
    // How many units the run has to do, when it knows ahead (the undo: the rows to revert;
    // each counts as selected once done); 0 when not known. The cancel line then counts them
    // as rows: "Přerušeno uživatelem po %d z %d řádků".
    void SetTotal(std::int64_t total) noexcept { FTotal.store(total, std::memory_order_relaxed); }
    std::int64_t Total() const noexcept { return FTotal.load(std::memory_order_relaxed); }
    // Whether the walk has begun (its first call).
    bool Started() const noexcept { return FStarted.load(std::memory_order_acquire); }
    // Time since the channel was made.
    TClock::duration Elapsed() const { return TClock::now() - FStart; }

    // Called on the running thread, at most every `interval`, from the walk's checkpoints: the
    // command line draws its progress line from it. Set before the run begins.
    void SetTick(std::function<void()> tick, TClock::duration interval);

    // --- The walk (running thread) ---

    // Between two documents: raises ERunCancelled when a cancel was asked for.
    void BetweenDocuments();
    // The walk looked at one more row (between documents too: it may raise as above).
    void RowSeen();
    // The walk hands one more document to the operation.
    void DocumentSelected() noexcept { FSelected.fetch_add(1, std::memory_order_relaxed); }

private:
    void Checkpoint();

    std::atomic<bool> FCancel{false};
    std::atomic<bool> FStarted{false};
    std::atomic<std::int64_t> FSeen{0};
    std::atomic<std::int64_t> FSelected{0};
    std::atomic<std::int64_t> FTotal{0};
    const TClock::time_point FStart;
    std::function<void()> FTick;
    TClock::duration FTickInterval{};
    TClock::time_point FNextTick;
};

static_assert(std::atomic<bool>::is_always_lock_free, "RequestCancel must be signal-safe");

// Runs `operation` (one call of an operation on `agenda`) with `progress` as the agenda's
// channel for its duration. A cancelled run writes "Přerušeno uživatelem po %d dokladech" as
// the report's last line and returns false; true when the operation ended by itself; any other
// exception passes on. REQUIRES: the agenda is used by the calling thread only, until return.
bool RunWithProgress(TMoneyS3Agenda& agenda, TRunProgress& progress,
                     const std::function<void()>& operation);
