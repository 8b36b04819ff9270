#pragma once
// The one place where an error of a library below the program becomes what a user reads:
// SQLite's result codes, the system's error numbers (errno, std::filesystem, std::system_error)
// and the C++ library's own exceptions. A message names the file, says the cause in plain Czech
// (busy, read-only, missing, no space, damaged, not permitted) and what to do about it; the
// libraries' English texts never reach the user.
//
// The engine, the run journal, the directory helper, the demo generator and both front ends
// build their messages here, so that one cause reads the same wherever it shows.
//
// Thread contract: functions of their arguments only; callable from any thread.

#include <exception>
#include <string>

enum class TFailureCause {
    fcBusy,          // another program holds the file
    fcReadOnly,      // the file, its folder or the file system may not be written
    fcMissing,       // the file or a folder of its path does not exist
    fcNoSpace,       // the disk (or the user's quota) is full
    fcDamaged,       // the file's content is broken
    fcNotPermitted,  // the user may not read or write it
    fcNoMemory,
    fcOther,  // anything else: the detail says what
};

// The cause of a system error number (errno).
TFailureCause CauseOfSystemError(int error);
// The cause of an SQLite result code (extended or primary); `systemError` is the error number
// SQLite saw below it (sqlite3_system_errno), 0 when there was none. An input/output error or a
// file that cannot be opened takes its cause from the error number, so that a full disk reads
// as one also when SQLite calls it a failed read.
TFailureCause CauseOfSqliteError(int code, int systemError);

// The cause as a clause ("používá jej jiný program") and what the user can do about it.
std::string CauseText(TFailureCause cause);
std::string RemedyText(TFailureCause cause);

// "<subject>: <cause>[ (<detail>)]; <remedy>". `subject` names the file and what failed
// ("Deník běhů /data/Agenda.X/davkovna-undo.db nelze otevřít"). For fcOther the detail is the
// cause itself.
std::string FailureMessage(const std::string& subject, TFailureCause cause,
                           const std::string& detail = "");
// The part after "<subject>: ".
std::string FailureReason(TFailureCause cause, const std::string& detail = "");
std::string SqliteFailureMessage(const std::string& subject, int code, int systemError);
std::string SystemFailureMessage(const std::string& subject, int error);
// The same for the file `path`: a missing one names what is missing, the folder of the path
// that does not exist or the file itself.
std::string PathFailureMessage(const std::string& subject, const std::string& path, int error);

// Any exception as the user reads it: the program's own exceptions carry their (Czech) message;
// a std::filesystem error names its path and cause; another system error its cause; a failed
// allocation says so; any other exception of the C++ library is an internal error (its English
// text is kept in parentheses for the report, behind a Czech sentence).
std::string UserMessage(const std::exception& error);

// The system error number's own short Czech wording ("přístup odepřen").
std::string SystemErrorText(int error);
// An SQLite result code's short Czech wording, with the code for a report.
std::string SqliteErrorText(int code);

// What the window program says when there is no display to show it on.
std::string NoDisplayMessage();
