#pragma once
// THeldDocument: the current row of a table held locked while a run decides about it and
// writes what belongs to it, so that two runs of this program (or Money S3 beside it) never
// both act on one document: the second waits until the first is done and then reads the row as
// the first left it.
//
// The row is put into edit state, which locks it and reads it again as stored; nothing is
// written unless the caller posts (an edit of the same table object joins the held edit, and
// its post ends the hold). Whatever is still held is released (the edit cancelled) by Release()
// or the destructor.
//
// Thread contract: the thread that owns the table.

#include <chrono>
#include <string>

class TMoneyTable;

// How long a run waits for a document that another run is working on. One document's writes
// take a fraction of a second; a longer hold is a program that keeps the document open, and
// the user is better told than kept waiting.
inline constexpr std::chrono::milliseconds kDocumentWait{5000};

class THeldDocument {
public:
    // Locks the current row of `table`; while another holder has it, tries again until `wait`
    // has passed, then raises EProjError with "Doklad %s právě zpracovává jiný program; ..."
    // naming `doklad`.
    THeldDocument(TMoneyTable& table, const std::string& doklad,
                  std::chrono::milliseconds wait = kDocumentWait);
    ~THeldDocument();
    THeldDocument(const THeldDocument&) = delete;
    THeldDocument& operator=(const THeldDocument&) = delete;

    // Cancels the edit state when it is still pending: the lock goes, nothing is written.
    void Release();

private:
    TMoneyTable& FTable;
};
