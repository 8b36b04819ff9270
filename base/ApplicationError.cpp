/*
 * Keeps one handler for the whole process and falls back to standard error while it is empty, also
 * after an empty function was set.
 */
#include "base/ApplicationError.h"

#include <iostream>
#include <utility>

#include "base/FailureText.h"

namespace {

TApplicationExceptionHandler& Handler() {
    static TApplicationExceptionHandler handler;
    return handler;
}

}  // namespace

void SetApplicationExceptionHandler(TApplicationExceptionHandler handler) {
    Handler() = std::move(handler);
}

void HandleApplicationException(const std::exception& error) {
    if (Handler())
        Handler()(error);
    else
        std::cerr << UserMessage(error) << '\n';
}
