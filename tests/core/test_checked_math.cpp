/*
 * Pins down which floating-point operations raise a fault and which return quietly, and what the
 * faults look like to a caller. A table pairs each operation and its operands with a Fault,
 * Signals turns that into a matcher, and one loop applies it. The conversion to a 64-bit integer
 * is held to its exact range.
 */
#include "core/checked_math.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/failures.h"

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double Max = std::numeric_limits<double>::max();

enum class Fault { None, ZeroDivide, Overflow, InvalidOp };

// What each fault looks like to the caller: its class and its message.
TCallMatcher Signals(Fault fault)
{
    switch (fault) {
    case Fault::ZeroDivide:
        return ThrowsZeroDivide();
    case Fault::Overflow:
        return ThrowsOverflow();
    case Fault::InvalidOp:
        return ThrowsInvalidOp();
    case Fault::None:
        break;
    }
    // None is handled after the switch, so a quiet operation is checked as well: anything it
    // throws fails the match.
    return ReturnsNormally();
}

struct OpCase {
    const char* name;
    double (*op)(double, double);
    double x, y;
    Fault fault;
};

TEST(CheckedMath, SignalsExactlyTheIeeeFaults)
{
    // An infinite or NaN operand passes through without a fault unless the operation is undefined,
    // as inf−inf is; overflow needs finite operands. 1e-300/1e300 is 1e-600, which becomes 0 and
    // raises nothing.
    const OpCase cases[] = {
        {"1/0", checked::Div, 1, 0, Fault::ZeroDivide},
        {"-1/-0", checked::Div, -1, -0.0, Fault::ZeroDivide},
        {"0/0", checked::Div, 0, 0, Fault::InvalidOp},
        {"inf/0 is exact", checked::Div, Inf, 0, Fault::None},
        {"inf/inf", checked::Div, Inf, Inf, Fault::InvalidOp},
        {"max/0.5", checked::Div, Max, 0.5, Fault::Overflow},
        {"tiny quotient underflows quietly", checked::Div, 1e-300, 1e300, Fault::None},
        {"max*2", checked::Mul, Max, 2, Fault::Overflow},
        {"0*inf", checked::Mul, 0, Inf, Fault::InvalidOp},
        {"2*inf is exact", checked::Mul, 2, Inf, Fault::None},
        {"max+max", checked::Add, Max, Max, Fault::Overflow},
        {"inf+1 is exact", checked::Add, Inf, 1, Fault::None},
        {"inf-inf", checked::Sub, Inf, Inf, Fault::InvalidOp},
        {"1-inf is exact", checked::Sub, 1, Inf, Fault::None},
        {"-max-max", checked::Sub, -Max, Max, Fault::Overflow},
        {"NaN operand is quiet", checked::Add, std::nan(""), 1, Fault::None},
    };
    for (const OpCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(TCall([&] { c.op(c.x, c.y); }), Signals(c.fault));
    }
}

TEST(CheckedMath, FaultMessagesAreTheSystemsTexts)
{
    EXPECT_STREQ(EZeroDivide().what(), "0 による浮動小数点数除算");
    EXPECT_STREQ(EOverflow().what(), "浮動小数点数のオーバーフロー");
    EXPECT_STREQ(EInvalidOp().what(), "不正な浮動小数点数演算命令");
}

TEST(CheckedMath, TruncationTowardZeroWithinTheInt64Range)
{
    // The range is −2^63 inclusive to 2^63 exclusive. 2^63 is a double but one more than the
    // largest int64; the double just below it is 2^63 − 1024, the 9223372036854774784 expected
    // here.
    EXPECT_EQ(checked::TruncToInt64(-0.6), 0);
    EXPECT_EQ(checked::TruncToInt64(-1.5), -1);
    EXPECT_EQ(checked::TruncToInt64(209.9), 209);
    EXPECT_EQ(checked::TruncToInt64(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(checked::TruncToInt64(std::nextafter(9223372036854775808.0, 0.0)), 9223372036854774784);
    const double beyond[] = {9223372036854775808.0, std::nextafter(-9223372036854775808.0, -Inf), Inf, -Inf,
                             std::nan("")};
    for (const double x : beyond) {
        SCOPED_TRACE(x);
        EXPECT_THAT([x] { checked::TruncToInt64(x); }, ThrowsInvalidOp());
    }
}

}  // namespace
