#include "ops/RunRecord.h"

#include <algorithm>

#include "base/ApplicationError.h"
#include "base/AuxProj.h"
#include "journal/RunJournal.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/RunCache.h"

namespace {
constexpr const char* kSection = "UndoJournal";
}  // namespace

TRunRecord::TRunRecord(const TMoneyS3Agenda& agenda, const char* operation, const char* caption)
    : FAgenda(agenda) {
    if (!agenda.FRunCache) {
        agenda.FRunCache = std::make_shared<TRunCache>();
        FCacheOwner = true;
    }
    if (agenda.FTest || agenda.FRecording || agenda.FRunJournal == TMoneyS3Agenda::rjOff) return;
    try {
        auto journal = std::make_shared<TRunJournal>(agenda.AgendaFolder(), true,
                                                     agenda.FRunJournal == TMoneyS3Agenda::rjFull
                                                         ? TJournalSync::jsFull
                                                         : TJournalSync::jsNormal);
        journal->BeginRun(operation, caption, agenda.FAgenda, agenda.FRok);
        agenda.FRecording = std::move(journal);
    } catch (...) {
        // No destructor runs for a scope that was never made: the cache goes here, or the next
        // run would find this one's.
        if (FCacheOwner) agenda.FRunCache.reset();
        throw;
    }
    FOwner = true;
}

TRunRecord::~TRunRecord() {
    if (FCacheOwner) FAgenda.FRunCache.reset();
    if (!FOwner) return;
    try {
        FAgenda.FRecording->EndRun();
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
}

void ReadRunJournalSettings(TMoneyS3Agenda& agenda) {
    if (!ProjIniFile) return;
    agenda.FJournalKeepDays = std::max(0, ProjIniFile->ReadInteger(kSection, "KeepDays", 90));
    agenda.FJournalMaxBytes =
        std::int64_t{std::max(1, ProjIniFile->ReadInteger(kSection, "MaxMegabytes", 256))} << 20;
}
