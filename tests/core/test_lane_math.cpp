// exp and log on lanes (core/lane_math.h) against libquadmath's expq and
// logq over the whole double range, and lane against lone double.
#include <gtest/gtest.h>
#include <quadmath.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/lane_math.h"

namespace {

using quad = __float128;

constexpr double Inf = std::numeric_limits<double>::infinity();

// The error of a double against the true value, in units in the last place
// of the double nearest to it (2^−1074 among the subnormals).
double UlpError(double got, quad exact)
{
    const double nearest = static_cast<double>(exact);
    if (std::isinf(nearest))
        return got == nearest ? 0 : Inf;
    const double ulp = nearest == 0 ? std::numeric_limits<double>::denorm_min()
                                    : std::nextafter(std::abs(nearest), Inf) - std::abs(nearest);
    return static_cast<double>(fabsq(static_cast<quad>(got) - exact) / ulp);
}

// Each value in every lane position, the other lanes holding other values:
// the lanes must not see each other, and a lane must give what the double
// overload gives. Returns the largest error against the reference.
template <class Lane, class Single, class Reference>
double WorstError(const std::vector<double>& xs, Lane lane, Single single, Reference reference, double bound)
{
    double worst = 0;
    for (std::size_t k = 0; k < xs.size(); ++k) {
        TLanes in;
        for (int j = 0; j < LaneCount; ++j)
            in[j] = xs[(k + static_cast<std::size_t>(j) * 7919) % xs.size()];
        const TLanes out = lane(in);
        for (int j = 0; j < LaneCount; ++j) {
            const double alone = single(in[j]);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(out[j]), std::bit_cast<std::uint64_t>(alone)) << in[j];
        }
        const double x = xs[k];
        const double error = UlpError(single(x), reference(static_cast<quad>(x)));
        EXPECT_LE(error, bound) << "x = " << x;
        worst = std::max(worst, error);
    }
    return worst;
}

std::vector<double> ExpArguments(std::size_t count, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> wide(-746, 710), small(-1e-3, 1e-3);
    std::vector<double> xs;
    for (std::size_t k = 0; k < count; ++k)
        xs.push_back(k % 4 == 0 ? small(random) : wide(random));
    // Where the result overflows, turns subnormal, underflows to 0.
    for (double x : {709.782712893384, 709.7827128933841, -708.3964185322641, -708.39641853226422, -745.1332191019411,
                     -745.1332191019412, -744.44007192138122, 0x1p-1074, -0x1p-1074, 0.0, -0.0, 1.0, -1.0})
        xs.push_back(x);
    return xs;
}

std::vector<double> LogArguments(std::size_t count, unsigned seed)
{
    // Bit patterns drawn evenly: every binade of positive doubles alike,
    // subnormals included; and values close to 1, where ln x is small.
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<std::uint64_t> bits(1, 0x7fefffffffffffffULL);
    std::uniform_real_distribution<double> nearOne(-1e-4, 1e-4);
    std::vector<double> xs;
    for (std::size_t k = 0; k < count; ++k)
        xs.push_back(k % 4 == 0 ? 1 + nearOne(random) : std::bit_cast<double>(bits(random)));
    for (double x : {std::numeric_limits<double>::denorm_min(), DBL_MIN, std::nextafter(DBL_MIN, 0.0), DBL_MAX, 1.0,
                     std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), 0x1.6a09e667f3bcdp0, 0x1.6a09e667f3bcep0, 0.5, 2.0})
        xs.push_back(x);
    return xs;
}

// The reduction x − k·ln 2 rounds once more than the C library's, so exp
// may stray a little beyond an ulp; log stays within one.
constexpr double ExpBound = 1.1, LogBound = 1.0;

double Exp(double x) { return LaneExp(x); }
double Log(double x) { return LaneLog(x); }
TLanes Exp(TLanes x) { return LaneExp(x); }
TLanes Log(TLanes x) { return LaneLog(x); }

TEST(LaneMath, Ln2SplitAddsUpToLn2)
{
    const quad sum = static_cast<quad>(lane_math_detail::Ln2Hi) + static_cast<quad>(lane_math_detail::Ln2Lo);
    // Within half an ulp of Ln2Lo (2^−86).
    EXPECT_LE(static_cast<double>(fabsq(sum - logq(static_cast<quad>(2)))), 0x1p-86);
    // k·Ln2Hi is exact for the exponents exp and log use.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(lane_math_detail::Ln2Hi) & 0x1fffff, 0u);
}

TEST(LaneMath, ExpOverItsWholeRange)
{
    const double worst = WorstError(ExpArguments(200000, 1), [](TLanes x) { return Exp(x); },
                                    [](double x) { return Exp(x); }, [](quad x) { return expq(x); }, ExpBound);
    RecordProperty("worst_ulps", std::to_string(worst));
    std::printf("worst %.4f ulp\n", worst);
}

TEST(LaneMath, LogOverItsWholeRange)
{
    const double worst = WorstError(LogArguments(200000, 2), [](TLanes x) { return Log(x); },
                                    [](double x) { return Log(x); }, [](quad x) { return logq(x); }, LogBound);
    RecordProperty("worst_ulps", std::to_string(worst));
    std::printf("worst %.4f ulp\n", worst);
}

TEST(LaneMath, EdgesAsTheCLibraryGivesThem)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(LaneExp(Inf), Inf);
    EXPECT_EQ(LaneExp(-Inf), 0.0);
    EXPECT_EQ(LaneExp(1000.0), Inf);
    EXPECT_EQ(LaneExp(-1000.0), 0.0);
    EXPECT_TRUE(std::isnan(LaneExp(nan)));
    EXPECT_EQ(LaneExp(0.0), 1.0);
    EXPECT_EQ(LaneExp(-0.0), 1.0);
    EXPECT_EQ(LaneLog(1.0), 0.0);
    EXPECT_EQ(LaneLog(0.0), -Inf);
    EXPECT_EQ(LaneLog(-0.0), -Inf);
    EXPECT_EQ(LaneLog(Inf), Inf);
    EXPECT_TRUE(std::isnan(LaneLog(-1.0)));
    EXPECT_TRUE(std::isnan(LaneLog(-Inf)));
    EXPECT_TRUE(std::isnan(LaneLog(nan)));
}

TEST(LaneMath, DeepExpAndLogOnManyMoreArguments)
{
    for (unsigned seed = 10; seed < 20; ++seed) {
        WorstError(ExpArguments(2000000, seed), [](TLanes x) { return Exp(x); }, [](double x) { return Exp(x); },
                   [](quad x) { return expq(x); }, ExpBound);
        WorstError(LogArguments(2000000, seed), [](TLanes x) { return Log(x); }, [](double x) { return Log(x); },
                   [](quad x) { return logq(x); }, LogBound);
    }
}

}  // namespace
