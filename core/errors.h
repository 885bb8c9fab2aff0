// The failures of the system. Every failure is an exception of this family
// carrying its UTF-8 message; the user interface shows what() unchanged.
#pragma once

#include <stdexcept>
#include <string>

// Base of every failure the system raises on purpose.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    // The class's own name ("EOverflow", "EFitError", ...), as outputs that
    // report a failure's kind print it. Every class of the family says its own.
    virtual const char* ClassName() const noexcept { return "Exception"; }
};

// Declares the ClassName of an exception class as its own name.
#define ORISELLE_EXCEPTION_NAME(name) \
    const char* ClassName() const noexcept override { return #name; }

// Arithmetic failures: raised by the checked operations in checked_math.h.
class EMathError : public Exception {
public:
    ORISELLE_EXCEPTION_NAME(EMathError)
    using Exception::Exception;
};

class EZeroDivide : public EMathError {
public:
    ORISELLE_EXCEPTION_NAME(EZeroDivide)
    EZeroDivide() : EMathError("0 による浮動小数点数除算") {}
};

class EOverflow : public EMathError {
public:
    ORISELLE_EXCEPTION_NAME(EOverflow)
    EOverflow() : EMathError("浮動小数点数のオーバーフロー") {}
};

class EInvalidOp : public EMathError {
public:
    ORISELLE_EXCEPTION_NAME(EInvalidOp)
    EInvalidOp() : EMathError("不正な浮動小数点数演算命令") {}
};

// A text that is not a number, or a format pattern that cannot be used.
class EConvertError : public Exception {
public:
    ORISELLE_EXCEPTION_NAME(EConvertError)
    using Exception::Exception;
};
