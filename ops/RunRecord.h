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

class TMoneyS3Agenda;

// The journal's settings from the settings file (section "UndoJournal": "KeepDays", default 90;
// "MaxMegabytes", default 256) into the agenda context. On the thread that owns the settings.
void ReadRunJournalSettings(TMoneyS3Agenda& agenda);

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
};
