#pragma once
// What a terminal logger needs from the log pane: two queueing calls that return at once and
// never raise, callable from any thread. The pane (TTerminal, a Qt widget) implements it, so
// that the logger core stays free of Qt.
//
// A pane may be destroyed while loggers still point at it. Loggers register as listeners;
// the pane calls DetachListeners() at the start of its destructor, which tells every
// listener to forget the pane before any of its parts go away.
//
// Thread contract: AddLine/AddChars from any thread. Attaching, detaching and destroying the
// pane happen on one thread (the user-interface thread).

#include <mutex>
#include <string>
#include <vector>

class TTerminalSink;

class TTerminalSinkListener {
public:
    // The sink is being destroyed; it must not be called any more.
    virtual void TerminalDestroyed(TTerminalSink* sink) = 0;

protected:
    ~TTerminalSinkListener() = default;
};

class TTerminalSink {
public:
    TTerminalSink() = default;
    TTerminalSink(const TTerminalSink&) = delete;
    TTerminalSink& operator=(const TTerminalSink&) = delete;

    // Queue one whole line / characters for the pane.
    virtual void AddLine(const std::string& text) = 0;
    virtual void AddChars(const std::string& text) = 0;

    void AttachListener(TTerminalSinkListener* listener);
    void DetachListener(TTerminalSinkListener* listener);

protected:
    virtual ~TTerminalSink();
    // REQUIRES: called first thing in the implementing class's destructor.
    void DetachListeners();

private:
    std::mutex FListenersLock;
    std::vector<TTerminalSinkListener*> FListeners;
};
