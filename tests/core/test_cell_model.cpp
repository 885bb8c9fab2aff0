/*
 * Holds the cell model's current formula, its exponential and the stepwise search for the current
 * to printed reference digits, exact evaluation counts and the faults the arithmetic must raise.
 * TScan drives the search the way one calculation does: it computes the saturation current once
 * and hands the same position to each call. Results therefore depend on the calls before them, and
 * once the position is exhausted a call returns the last value without evaluating.
 */
#include "core/cell_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/errors.h"
#include "tests/support/failures.h"
#include "tests/support/printed_value.h"

namespace {

TCellParameters With(void (*change)(TCellParameters&))
{
    TCellParameters p = DefaultCellParameters;
    change(p);
    return p;
}

constexpr double DefaultSaturation = 5e-14;  // Jo·S of the start values

// The plain scan of one calculation, walked voltage by voltage.
class TScan {
public:
    // The leading :: reaches the free function; without it the member of the same name, which
    // takes no argument, would hide it.
    explicit TScan(const TCellParameters& p)
        : Parameters(p), Saturation(::SaturationCurrent(p))
    {
    }
    double FindCurrent(double V) { return ScanCurrent(Parameters, Saturation, V, At); }
    std::uint64_t Evaluations() const { return At.Evaluations; }
    double TrialCurrent() const { return At.Trial; }
    bool Exhausted() const { return ScanExhausted(At); }
    double SaturationCurrent() const { return Saturation; }

private:
    TCellParameters Parameters;
    double Saturation;
    TScanPosition At;
};

TEST(ModelCurrent, ReferenceValuesOfTheStartParameters)
{
    // The first current adds up as −0.005 of photocurrent, −2.8e-6 through the shunt and −5e-14 of
    // saturation current.
    struct Case {
        double V, I;
        const char* current;
    } cases[] = {
        {-0.2, -0.006, "-0.005002800000050"},
        {0.656, 0, "4.252007076036e-05"},
        {1.0, 0.03, "0.02252407927797"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.V);
        EXPECT_TRUE(MatchesPrinted(ModelCurrent(DefaultCellParameters, DefaultSaturation, c.V, c.I), c.current));
    }
    // exp(0) is exactly 1, so the diode term vanishes exactly.
    EXPECT_EQ(ModelCurrent(DefaultCellParameters, DefaultSaturation, 0, 0), -0.005);
}

TEST(ModelCurrent, SaturationCurrentIsTheRoundedProductOfJoAndS)
{
    // 1e-320 lies below the smallest normal double, so flushing subnormals to zero would fail it.
    // A negative Jo passes through: no range is checked here.
    struct Case {
        double Jo, S, saturation;
    } cases[] = {
        {1e-13, 0.5, 5e-14},
        {3e-13, 0.7, 2.0999999999999996e-13},  // rounded once, not 2.1e-13
        {1e-300, 1e-20, 1e-320},  // subnormal, kept
        {-1e-13, 0.5, -5e-14},
    };
    for (const Case& c : cases) {
        TCellParameters p = DefaultCellParameters;
        p.Jo = c.Jo;
        p.S = c.S;
        EXPECT_EQ(SaturationCurrent(p), c.saturation) << c.Jo << " " << c.S;
    }
}

TEST(ModelExp, RangeLimits)
{
    // Each limit itself already gives the extreme value and the next double towards 0 does not,
    // although e^709.78222 would still fit a double.
    EXPECT_EQ(ModelExp(0), 1.0);
    EXPECT_TRUE(std::isinf(ModelExp(709.7822265625)));
    EXPECT_TRUE(std::isfinite(ModelExp(std::nextafter(709.7822265625, 0.0))));
    EXPECT_EQ(ModelExp(-708.39599609375), 0.0);
    EXPECT_GT(ModelExp(std::nextafter(-708.39599609375, 0.0)), 0.0);
}

TEST(ModelCurrent, InfiniteExponentialIsAValueNotAFailure)
{
    // A diode voltage of 20 V puts the argument far beyond the limit.
    EXPECT_EQ(ModelCurrent(DefaultCellParameters, DefaultSaturation, 20, 0), INFINITY);
}

TEST(ModelCurrent, FailuresOfTheArithmetic)
{
    // The numerator decides the fault: a diode voltage other than 0 divided by 0 is a zero divide,
    // while V = I = 0 makes it 0/0, which is invalid.
    const TCellParameters zeroShunt = With([](TCellParameters& p) { p.Rsh = 0; });
    EXPECT_THAT([&] { ModelCurrent(zeroShunt, DefaultSaturation, -0.2, -0.006); }, ThrowsZeroDivide());
    EXPECT_THAT([&] { ModelCurrent(zeroShunt, DefaultSaturation, 0, 0); }, ThrowsInvalidOp());  // Vd/Rsh = 0/0

    const TCellParameters zeroN = With([](TCellParameters& p) { p.n = 0; });
    EXPECT_THAT([&] { ModelCurrent(zeroN, DefaultSaturation, -0.2, -0.006); }, ThrowsZeroDivide());
    EXPECT_THAT([&] { ModelCurrent(zeroN, DefaultSaturation, 0, 0); }, ThrowsInvalidOp());

    const TCellParameters zeroT = With([](TCellParameters& p) { p.T = 0; });
    EXPECT_THAT([&] { ModelCurrent(zeroT, DefaultSaturation, -0.2, -0.006); }, ThrowsZeroDivide());

    // An infinite exponential times a saturation current of 0.
    EXPECT_THAT([&] { ModelCurrent(DefaultCellParameters, 0, 20, 0); }, ThrowsInvalidOp());
    // A finite diode term too large for a double.
    EXPECT_THAT([&] { ModelCurrent(DefaultCellParameters, 1e300, 1.0, 0); }, ThrowsOverflow());
    EXPECT_THAT([&] { SaturationCurrent(With([](TCellParameters& p) { p.Jo = 1e300, p.S = 1e300; })); }, ThrowsOverflow());
}

TEST(Scan, FirstCallWithStartValues)
{
    // The numbers fit a trial that climbs from −0.006 in steps of 1e-8: 99601 steps end at
    // −0.00500399. The result is the model current at that trial, not the trial itself.
    TScan search(DefaultCellParameters);
    const double I = search.FindCurrent(-0.2);
    EXPECT_EQ(search.Evaluations(), 99602u);
    EXPECT_EQ(search.TrialCurrent(), -0.005003990000005915);
    EXPECT_TRUE(MatchesPrinted(I, "-0.005002999202050"));
    EXPECT_FALSE(search.Exhausted());
}

TEST(Scan, SolutionBelowTheStartRunsToTheCeiling)
{
    // Jph·S is now 0.01, so the solution near −0.01 lies below the first trial and the climb only
    // moves away from it.
    TScan search(With([](TCellParameters& p) { p.Jph = 0.02; }));
    const double first = search.FindCurrent(-0.2);
    EXPECT_EQ(search.Evaluations(), 10600001u);
    EXPECT_EQ(search.TrialCurrent(), 0.1000000099880023);
    EXPECT_TRUE(MatchesPrinted(first, "-0.0100240000000476"));
    EXPECT_TRUE(search.Exhausted());
    // Exhausted: no evaluation, the same value again.
    EXPECT_EQ(search.FindCurrent(0.5), first);
    EXPECT_EQ(search.Evaluations(), 10600001u);
}

TEST(Scan, WithoutSeriesResistanceEachVoltageGetsItsOwnModelCurrent)
{
    // Without Rs the model current does not depend on the trial, so the model's value at I = 0 is
    // expected to the last bit.
    const TCellParameters p = With([](TCellParameters& q) { q.Rs = 0; });
    TScan search(p);
    double V = -0.2;
    // The bound lies half a step below 0.735 V so that the rounding summed up in V cannot add or
    // drop a point.
    for (; V < 0.7345; V = V + 0.001)
        ASSERT_EQ(search.FindCurrent(V), ModelCurrent(p, search.SaturationCurrent(), V, 0)) << V;
    EXPECT_FALSE(search.Exhausted());
    // 0.735 V: the solution lies above the ceiling.
    const double atCeiling = search.FindCurrent(V);
    EXPECT_TRUE(search.Exhausted());
    EXPECT_TRUE(MatchesPrinted(atCeiling, "0.1013109476480"));
    EXPECT_EQ(search.FindCurrent(V + 0.001), atCeiling);
}

TEST(Scan, OneStepAcrossTheWholeWindowRunsToTheCeiling)
{
    // With Rs at 1000 one trial step of 1e-8 moves the diode voltage by 1e-5 V; where the diode is
    // steep, the model current then jumps past the whole tolerance window around the trial.
    TScan search(With([](TCellParameters& p) { p.Rs = 1000; }));
    double V = -0.2;
    for (int point = 1; point < 1124; ++point, V = V + 0.001) {
        search.FindCurrent(V);
        ASSERT_FALSE(search.Exhausted()) << point;
    }
    EXPECT_EQ(V, 0.9230000000000009);
    const std::uint64_t before = search.Evaluations();
    const double I = search.FindCurrent(V);
    EXPECT_EQ(search.Evaluations() - before, 9973513u);
    EXPECT_TRUE(search.Exhausted());
    EXPECT_TRUE(MatchesPrinted(I, "-0.00698153999981"));
    EXPECT_EQ(search.FindCurrent(V + 0.001), I);
}

}  // namespace
