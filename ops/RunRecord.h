#pragma once
// TRunRecord: one real run of a writing operation in the agenda's run journal, as a scope. Every
// writing operation begins with one, before it opens a table; the tables the agenda opens while
// it lasts tell the journal of each change before it is written. A test run, a run inside
// another (the number allocation of a credit-note run) and a run with recording off record
// nothing of their own. The outermost one of any run, a test run too, also keeps the run's
// cache (ops/RunCache.h) for as long as it lasts.
//
//     const TRunRecord record(*this, "VymazaniFaktur", "Vymazání faktur");
//
// Thread contract: the thread that runs the operation.

#include <string>

class TMoneyS3Agenda;

// The journal's settings from the settings file (section "UndoJournal": "KeepDays", default 90;
// "MaxMegabytes", default 256) and the wait for a held row (section "Money": "LockWait", in
// milliseconds, default 2000) into the agenda context. On the thread that owns the settings.
void ReadRunJournalSettings(TMoneyS3Agenda& agenda);

// The last recorded run of `agenda` that ended by an exception ended in `state` ("stopped": a
// stop asked for by the user or a signal; "error": the exception's `message`). Called by whoever
// catches it; a run that ended by itself, or recorded nothing, is left as it is. Never raises.
void NoteRunEnd(const TMoneyS3Agenda& agenda, const char* state, const std::string& message);

// TUnitScope: one document's writes as a unit of work in the run's journal, from the first
// write to the last:
//
//     const TUnitScope unit(*this, doklad);   // before the document's first write
//
// The scope lasts until the document's report line is written: the unit's done mark reaches the
// journal with the next record, which comes after that line, so a unit found done was reported.
// `rows`: the row writes that make the document whole, when the operation knows them up front
// (a correction of one invoice row: 1). A unit whose run was killed after all of them and
// before the report line is then finished forward by the next real run and reported there on a
// line of its own; one of unknown size is taken back.
//
// Leaving the scope normally marks the unit done; an exception leaves it unfinished, and the
// run's end (or, after a kill, the next writing program on the agenda) takes it back as a whole
// (TMoneyS3Agenda::RecoverUnits), so that no document stays half written. This is the only
// recovery the operations have. Nothing in a test run or without a journal (rjOff, a
// measurement mode only).
class TChangeCollector;
class TRunJournal;
class TUnitScope {
public:
    TUnitScope(const TMoneyS3Agenda& agenda, const std::string& document, int rows = 0);
    ~TUnitScope();
    TUnitScope(const TUnitScope&) = delete;
    TUnitScope& operator=(const TUnitScope&) = delete;

private:
    const TMoneyS3Agenda& FAgenda;
    TRunJournal* FJournal;
    TChangeCollector* FCollector;
    int FUncaught = 0;
};

class TRunRecord {
public:
    TRunRecord(const TMoneyS3Agenda& agenda, const char* operation, const char* caption);
    ~TRunRecord();
    TRunRecord(const TRunRecord&) = delete;
    TRunRecord& operator=(const TRunRecord&) = delete;

private:
    const TMoneyS3Agenda& FAgenda;
    bool FOwner = false;
    bool FCacheOwner = false;
    bool FPreviewOwner = false;
    int FUncaught = 0;  // exceptions in flight when the run began
};
