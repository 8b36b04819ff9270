#include "log/TerminalSink.h"

#include <algorithm>

TTerminalSink::~TTerminalSink() {
    DetachListeners();
}

void TTerminalSink::AttachListener(TTerminalSinkListener* listener) {
    std::lock_guard<std::mutex> lock(FListenersLock);
    if (std::find(FListeners.begin(), FListeners.end(), listener) == FListeners.end())
        FListeners.push_back(listener);
}

void TTerminalSink::DetachListener(TTerminalSinkListener* listener) {
    std::lock_guard<std::mutex> lock(FListenersLock);
    FListeners.erase(std::remove(FListeners.begin(), FListeners.end(), listener), FListeners.end());
}

void TTerminalSink::DetachListeners() {
    std::vector<TTerminalSinkListener*> listeners;
    {
        std::lock_guard<std::mutex> lock(FListenersLock);
        listeners.swap(FListeners);
    }
    // Outside the list's lock: a listener takes its own lock to forget the sink, and may be
    // in the middle of a message that calls AddChars.
    for (TTerminalSinkListener* listener : listeners) listener->TerminalDestroyed(this);
}
