#pragma once
// TFileTermLogger: the file logger that also sends every piece of formatted output to the
// log pane. The system's one logger is such an object (the data module's Log, stored with
// AutoOpen, [lfDivideNames, lfDivideChannels, lfAutoCR], MaxLineLength 0, LogFile "NUL").
//
// A log file that cannot be opened does not stop the logger: the failure goes to
// OnException (empty log name, channel 3, text "TFileTermLogger.OpenConn") and the output
// still reaches the pane.
//
// Thread contract: as TLogger (LogMessage from any thread). SetTerminal and the pane's
// destruction run on the user-interface thread; a pane that is destroyed is forgotten first,
// so no text reaches it afterwards.

#include "log/Connect.h"
#include "log/TerminalSink.h"

class TFileTermLogger : public TFileLogger, private TTerminalSinkListener {
public:
    TFileTermLogger() = default;
    ~TFileTermLogger() override;

    TTerminalSink* Terminal() const { return FTerminal; }
    void SetTerminal(TTerminalSink* value);
    // Send the output to the pane as characters (AddChars) rather than as whole lines.
    bool TermChar = false;

protected:
    void OpenConn() override;
    // To the pane: AddChars when TermChar or lfAutoCR, AddLine otherwise; then to the file.
    void WriteString(const std::string& text) override;

private:
    void TerminalDestroyed(TTerminalSink* sink) override;

    TTerminalSink* FTerminal = nullptr;
};

// Loads `log` with the program's own log configuration, the one the data module keeps: closed,
// opened for each message, a new line between sources and between channels, CR LF after every
// message, no wrapping, whole messages to the pane as characters, and `logFile` as its file
// (the null device by default: no file is kept). The pane is set separately.
void ConfigureSystemLog(TFileTermLogger& log, const std::string& logFile = "NUL");
