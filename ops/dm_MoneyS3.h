#pragma once
// The data module: the non-visual container that start-up creates before the main window. It
// owns the program's one log component `Log` (configured as stored below, pointed at the
// window's log pane when the window is shown) and the current agenda context, built from the
// "Money" section of the settings file.
//
// Lives on the user-interface thread. The window takes AgendaContext() afresh for every run,
// because CreateAgenda replaces it (after every OK of the settings dialog).

#include <memory>
#include <string>

class TFileTermLogger;
class TMoneyS3Agenda;

class TMoneyS3DM {
public:
    // Creates `Log` with its stored configuration (inactive, opened per message, divided by
    // names and channels, CR LF after every message, no line limit, file "NUL", no pane) and
    // runs CreateAgenda.
    TMoneyS3DM();
    ~TMoneyS3DM();
    TMoneyS3DM(const TMoneyS3DM&) = delete;
    TMoneyS3DM& operator=(const TMoneyS3DM&) = delete;

    static constexpr const char* kObjectName = "MoneyS3DM";

    // The log component. The window sets its Terminal each time it is shown; nothing else
    // changes its configuration at run time.
    TFileTermLogger& Log() const { return *Log_; }

    // The current agenda context, owned here; none only while CreateAgenda runs.
    TMoneyS3Agenda* AgendaContext() const { return AgendaContext_.get(); }

    // Replaces the agenda context by one built from the settings file's "Money" section:
    // "RootDirectory" as it stands, the keys of the key-label lines "Agenda" and "Rok".
    // Missing settings give empty strings; nothing is checked. The new context's FTest is false.
    void CreateAgenda();

private:
    std::unique_ptr<TFileTermLogger> Log_;
    std::unique_ptr<TMoneyS3Agenda> AgendaContext_;
};

// The process's data module, set by the start-up routine that creates it (not owned here).
extern TMoneyS3DM* MoneyS3DM;
