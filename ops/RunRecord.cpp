#include "ops/RunRecord.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "base/ApplicationError.h"
#include "base/AuxProj.h"
#include "base/Format.h"
#include "contract/CommitGroup.h"
#include "journal/RunJournal.h"
#include "ops/ChangeCollector.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/RunCache.h"

namespace {
constexpr const char* kSection = "UndoJournal";
}  // namespace

TUnitScope::TUnitScope(const TMoneyS3Agenda& agenda, const std::string& document, int rows)
    : FAgenda(agenda),
      FJournal(agenda.RecordingJournal()),
      FCollector(agenda.Collector()),
      FUncaught(std::uncaught_exceptions()) {
    if (FCollector) FCollector->UnitBegins();
    if (!FJournal) return;
    FJournal->BeginUnit(document, rows);
    // The document's rows go to the disk together when the unit ends, once per table file, as
    // a loop committing the document per file would: its recovery, not each row's own flush,
    // keeps the document whole.
    BeginCommitGroup();
}

TUnitScope::~TUnitScope() {
    const bool done = std::uncaught_exceptions() <= FUncaught;
    if (FCollector && !done) FCollector->UnitLeftUnfinished();
    if (!FJournal) return;
    // Its rows are on the disk before the unit is marked done. A flush that failed leaves the
    // unit unfinished: the recovery takes the document back.
    const std::string failure = EndCommitGroup();
    FJournal->EndUnit(done && failure.empty());
    if (done && !failure.empty()) {
        try {
            FAgenda.LogLine(3, failure);
        } catch (...) {
            // The log is the only place to tell; the unit is left for the recovery either way.
        }
    }
}

TRunRecord::TRunRecord(const TMoneyS3Agenda& agenda, const char* operation, const char* caption)
    : FAgenda(agenda), FUncaught(std::uncaught_exceptions()) {
    if (!agenda.FRunCache) {
        agenda.FRunCache = std::make_shared<TRunCache>();
        FCacheOwner = true;
    }
    try {
        if (agenda.FRecording) return;  // a run inside another
        if (agenda.FTest) {
            // A test run writes nothing, not even to mend: it names the units that wait and
            // reads their rows as the real run's recovery will leave them.
            if (FCacheOwner) {
                agenda.PreviewRecovery();
                FPreviewOwner = true;
            }
        } else if (agenda.FRunJournal != TMoneyS3Agenda::rjOff) {
            // What killed or failed runs left half written is taken back before this run
            // decides.
            const TRecovery recovery = agenda.RecoverUnits();
            // Documents a killed run changed and never reported are named above, each on a line
            // of its own; this run's summary counts only what it changes itself.
            if (recovery.Finished > 0)
                agenda.LogLine(1, Format("Hlášeno za přerušené běhy: %d dokladů (souhrn tohoto "
                                         "běhu je nepočítá)",
                                         {recovery.Finished}));
            auto journal = std::make_shared<TRunJournal>(
                agenda.AgendaFolder(), true,
                agenda.FRunJournal == TMoneyS3Agenda::rjFull ? TJournalSync::jsFull
                                                             : TJournalSync::jsNormal);
            journal->BeginRun(operation, caption, agenda.FAgenda, agenda.FRok);
            agenda.FRecording = std::move(journal);
            agenda.FFailedRun = 0;
            FOwner = true;
        }
        // After the recovery: what it takes back is no change of this run. A recorded run gets
        // one without a list too: it gives the journal each row's key (undo --show).
        if (FCacheOwner && (agenda.FChangeList || agenda.FRecording))
            agenda.FCollector = std::make_shared<TChangeCollector>(agenda, agenda.FChangeList);
    } catch (...) {
        // No destructor runs for a scope that was never made: the cache goes here, or the next
        // run would find this one's.
        if (FCacheOwner) agenda.FRunCache.reset();
        if (FPreviewOwner) agenda.FRecoveryView.reset();
        if (FOwner) agenda.FRecording.reset();
        throw;
    }
}

TRunRecord::~TRunRecord() {
    // Left by an exception: an error until the one who catches it says more (NoteRunEnd).
    const bool failed = std::uncaught_exceptions() > FUncaught;
    std::shared_ptr<TChangeCollector> collector;
    if (FCacheOwner) {
        FAgenda.FRunCache.reset();
        collector = std::move(FAgenda.FCollector);
    }
    if (FPreviewOwner) FAgenda.FRecoveryView.reset();
    if (!FOwner) {
        // A test run lists what the real run leaves: the document an error stopped half way is
        // taken back at its end.
        if (collector && failed && FAgenda.FTest && FAgenda.FRunJournal != TMoneyS3Agenda::rjOff)
            collector->DropUnfinishedUnit();
        return;
    }
    const std::int64_t run = FAgenda.FRecording->RunId();
    bool ended = false;
    try {
        FAgenda.FRecording->EndRun(failed ? "error" : "done");
        if (failed) FAgenda.FFailedRun = run;
        ended = true;
    } catch (const std::exception& error) {
        // The run's own outcome is what the caller reports; a run left "running" in the journal
        // can be undone all the same.
        HandleApplicationException(error);
    }
    try {
        FAgenda.FRecording->Prune(FAgenda.FJournalKeepDays, FAgenda.FJournalMaxBytes);
    } catch (const std::exception&) {
        // Pruning waits for the next run; the run itself is recorded.
    }
    FAgenda.FRecording.reset();
    // The document the error stopped half way is taken back now, by the one recovery there is,
    // so that the data do not wait for the next program with a half-written document. (A stop
    // asked for by the user comes between two documents and leaves no unit open.)
    if (failed && ended) {
        try {
            const TRecovery recovery = FAgenda.RecoverUnits();
            // Its lines go from the run's list with it: the list names what the run leaves.
            if (collector && std::find(recovery.TakenBackRuns.begin(), recovery.TakenBackRuns.end(),
                                       run) != recovery.TakenBackRuns.end())
                collector->DropUnfinishedUnit();
        } catch (...) {
            // The run's own error is what the caller reports; the unit stays unfinished, and the
            // next writing program on the agenda takes it back.
        }
    }
}

void ReadRunJournalSettings(TMoneyS3Agenda& agenda) {
    if (!ProjIniFile) return;
    agenda.FLockWait = std::chrono::milliseconds(
        std::clamp(ProjIniFile->ReadInteger("Money", "LockWait", 2000), 0, 60000));
    agenda.FJournalKeepDays = std::max(0, ProjIniFile->ReadInteger(kSection, "KeepDays", 90));
    agenda.FJournalMaxBytes =
        std::int64_t{std::max(1, ProjIniFile->ReadInteger(kSection, "MaxMegabytes", 256))} << 20;
}

void NoteRunEnd(const TMoneyS3Agenda& agenda, const char* state, const std::string& message) {
    const std::int64_t run = std::exchange(agenda.FFailedRun, 0);
    if (run == 0) return;
    try {
        TRunJournal journal(agenda.AgendaFolder(), false);
        journal.SetRunEnd(run, state, message);
    } catch (const std::exception&) {
        // The run stays listed as an error without its message; the error itself is reported.
    }
}
