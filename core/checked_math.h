// Checked IEEE double arithmetic. Each operation returns the IEEE result and
// throws where the hardware would signal division by zero, overflow or an
// invalid operation; underflow and inexact results stay quiet. The checks
// look at the result first, so the common finite case costs one compare.
// No process-wide floating-point trap is ever enabled.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/errors.h"

namespace checked {

// Slow path of every binary operation: the result is not finite.
[[gnu::noinline, gnu::cold]] inline double NonFiniteResult(double r, double x, double y)
{
    if (std::isnan(r)) {
        // A NaN operand propagates quietly; a NaN made from numbers is invalid.
        if (!std::isnan(x) && !std::isnan(y))
            throw EInvalidOp();
        return r;
    }
    // Infinity from two finite operands is an overflow; from an infinite
    // operand it is exact (inf + 1, 2 * inf).
    if (std::isfinite(x) && std::isfinite(y))
        throw EOverflow();
    return r;
}

inline double Finish(double r, double x, double y)
{
    if (std::isfinite(r)) [[likely]]
        return r;
    return NonFiniteResult(r, x, y);
}

inline double Add(double x, double y) { return Finish(x + y, x, y); }
inline double Sub(double x, double y) { return Finish(x - y, x, y); }
inline double Mul(double x, double y) { return Finish(x * y, x, y); }

[[gnu::noinline, gnu::cold]] inline double DivideByZero(double x, double y)
{
    if (std::isnan(x))
        return x / y;
    if (x == 0.0)
        throw EInvalidOp();  // 0/0
    if (std::isinf(x))
        return x / y;        // inf/0 is exact
    throw EZeroDivide();
}

inline double Div(double x, double y)
{
    if (y == 0.0) [[unlikely]]
        return DivideByZero(x, y);
    return Finish(x / y, x, y);
}

// Conversion to a 64-bit integer by truncation toward zero; a value outside
// the 64-bit range (infinities and NaN included) is an invalid operation.
inline std::int64_t TruncToInt64(double x)
{
    // 2^63 is exact in double, and no double lies strictly between -2^63 - 1
    // and -2^63, so the valid range is exactly [-2^63, 2^63).
    constexpr double Limit = 9223372036854775808.0;
    if (!(x >= -Limit && x < Limit)) [[unlikely]]
        throw EInvalidOp();
    return static_cast<std::int64_t>(x);
}

}  // namespace checked
