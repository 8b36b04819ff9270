#pragma once
// The general exception class of the program. Every failure travels as an exception derived
// from it; the message is what the user reads.

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A pattern that does not fit the values given to the checked formatter.
class EFormatError : public Exception {
public:
    using Exception::Exception;
};

// Text that does not convert to the number or date asked for.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};
