#include "base/ApplicationError.h"

#include <iostream>
#include <utility>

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
        std::cerr << error.what() << '\n';
}
