#pragma once
// The application's default exception handler: where an exception goes that must not travel
// further, because it was raised by a notification that a lower layer runs on its own behalf
// (for example while a memo stream stores its text). The window points it at its error box;
// until then the message goes to the standard error stream.
//
// Thread contract: set once at start-up, before work starts; called from any thread.

#include <exception>
#include <functional>

using TApplicationExceptionHandler = std::function<void(const std::exception&)>;

void SetApplicationExceptionHandler(TApplicationExceptionHandler handler);
void HandleApplicationException(const std::exception& error);
