#include "log/LogTerm.h"

TFileTermLogger::~TFileTermLogger() {
    Shutdown();
    if (FTerminal) FTerminal->DetachListener(this);
}

void TFileTermLogger::SetTerminal(TTerminalSink* value) {
    TTerminalSink* old;
    {
        std::lock_guard<std::recursive_mutex> lock(FLock);
        old = FTerminal;
        FTerminal = value;
    }
    if (old == value) return;
    if (old) old->DetachListener(this);
    if (value) value->AttachListener(this);
}

void TFileTermLogger::TerminalDestroyed(TTerminalSink* sink) {
    // Waits for a message in progress, so that it does not reach the pane half-destroyed.
    std::lock_guard<std::recursive_mutex> lock(FLock);
    if (FTerminal == sink) FTerminal = nullptr;
}

void TFileTermLogger::OpenConn() {
    // A file that cannot be opened must not keep the output from the pane: the logger counts
    // as open, without a file stream.
    try {
        TFileLogger::OpenConn();
    } catch (const Exception& e) {
        DoException(e, "", 3, "TFileTermLogger.OpenConn");
    } catch (const std::exception& e) {
        DoException(Exception(e.what()), "", 3, "TFileTermLogger.OpenConn");
    }
}

void TFileTermLogger::WriteString(const std::string& text) {
    if (FTerminal) {
        if (TermChar || LogFlags.Contains(lfAutoCR))
            FTerminal->AddChars(text);
        else
            FTerminal->AddLine(text);
    }
    TFileLogger::WriteString(text);
}

void ConfigureSystemLog(TFileTermLogger& log, const std::string& logFile) {
    log.BeginLoading();
    log.SetActive(false);
    log.SetAutoOpen(true);
    log.LogFlags = {lfDivideNames, lfDivideChannels, lfAutoCR};
    log.MaxLineLength = 0;
    log.SetLogFile(logFile);
    log.TermChar = false;
    log.Loaded();
}
