// The voltage at a given current against the quad-precision solution, over
// hand-picked devices and random parameters spanning the accepted domain.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/exact.h"
#include "core/exact_voltage.h"
#include "tests/core/quad_reference.h"

using ::testing::HasSubstr;

namespace {

// The promise, as for the current at a voltage: 1e-14 of max(|V|, Voc).
constexpr double Promise = 1e-14;

struct TReference {
    quad V, Voc;
};

// Generator convention: diode and shunt carry IL − I.
TReference QuadVoltage(const TDiodeParameters& p, double I)
{
    const TQuadModel m = QuadModel(p);
    const quad Vd = QuadDiodeVoltage(m, quad(p.IL) - quad(I));
    return {Vd - quad(p.Rs) * quad(I), QuadOpenCircuitVoltage(m)};
}

struct TWorst {
    double ulps = 0;
    std::string where;
    void See(double u, const std::string& at)
    {
        if (u > ulps) {
            ulps = u;
            where = at;
        }
    }
};

std::string Describe(const TDiodeParameters& p, double I)
{
    char text[200];
    std::snprintf(text, sizeof text, "{%.17g, %.17g, %.17g, %.17g, %.17g} at I = %.17g", p.IL, p.I0, p.Rs, p.Rsh, p.a,
                  I);
    return text;
}

// The currents a curve passes through and beyond: delivering, near and
// past short circuit, reverse, and in the dark.
std::vector<double> CurrentsOf(const TDiodeParameters& p, double Isc)
{
    std::vector<double> I{0.0, -p.I0, -1e3 * p.I0, 0.5 * p.I0};
    for (double f : {0.1, 0.5, 0.9, 0.99, 0.999999, 1.0, 1.0 + 1e-12, 1.5, 10.0, -1.0, -1e3})
        I.push_back(f * Isc);
    for (double f : {0.999999999, 1.0, 1.000001})
        I.push_back(f * p.IL);
    return I;
}

// Checks ExactVoltage at every current against the reference, or that it
// refuses by name where the reference leaves the doubles or no voltage
// carries the current. Returns false after the first failure.
// ExactVoltages, which predicts each point from an anchor, is held to the
// same promise at the same currents.
bool CheckVoltages(const TDiodeParameters& p, double Isc, TWorst& worst)
{
    auto single = [&](double I) { return ExactVoltage(p, I); };
    auto batch = [&](double I) {
        double V;
        ExactVoltages(p, std::span<const double>(&I, 1), std::span<double>(&V, 1));
        return V;
    };
    for (const auto& solve : {std::function<double(double)>(single), std::function<double(double)>(batch)})
    for (double I : CurrentsOf(p, Isc)) {
        const std::string where = Describe(p, I);
        SCOPED_TRACE(where);
        const bool noVoltage = std::isinf(p.Rsh) && !(I < p.IL + p.I0 - 4 * DBL_EPSILON * (p.IL + p.I0));
        double V;
        try {
            V = solve(I);
        } catch (const EOutsideModel& e) {
            EXPECT_EQ(e.Parameter, "I") << e.what();
            if (noVoltage)
                continue;
            const quad expected = QuadVoltage(p, I).V;
            EXPECT_GT(fabsq(expected), quad(DBL_MAX) / 4) << e.what();
            if (::testing::Test::HasFailure())
                return false;
            continue;
        }
        if (noVoltage && std::isinf(p.Rsh) && I > p.IL + p.I0) {
            ADD_FAILURE() << "a voltage " << V << " for a current no voltage carries";
            return false;
        }
        const TReference r = QuadVoltage(p, I);
        const quad scale = std::max(fabsq(r.V), r.Voc);
        if (scale < quad(DBL_MIN)) {
            EXPECT_LE(std::fabs(V), DBL_MIN);
            continue;
        }
        const double relative = static_cast<double>(fabsq(quad(V) - r.V) / scale);
        EXPECT_LE(relative, Promise) << V << " against " << static_cast<double>(r.V);
        worst.See(relative / DBL_EPSILON, where);
        if (::testing::Test::HasFailure())
            return false;
    }
    return true;
}

double QuadIsc(const TDiodeParameters& p)
{
    const TQuadModel m = QuadModel(p);
    return static_cast<double>(-QuadCurrent(m, 0, QuadOpenCircuitVoltage(m)));
}

TEST(ExactVoltage, HandPickedDevicesAgreeWithQuadReference)
{
    const TDiodeParameters devices[] = {
        {9.0, 1e-10, 0.3, 300, 1.6},        // a 60-cell module
        {9.0, 1e-10, 0.3, INFINITY, 1.6},   // without shunt
        {9.0, 1e-10, 0, INFINITY, 1.6},     // nor series resistance
        {0.035, 1e-13, 0.5, 1e4, 0.0257},   // a small cell
        {0, 1e-10, 0.3, INFINITY, 1.6},     // dark
        {10, 1e-9, 5, 1e4, 30},             // a 1000 V string
        {5, 1e-12, 200, 1e3, 1.6},          // Rs limits the current far below IL
        {1e-6, 1e-3, 0.1, 10, 0.05},        // weak light: Voc far below a
    };
    TWorst worst;
    for (const TDiodeParameters& p : devices)
        CheckVoltages(p, QuadIsc(p), worst);
    std::cout << "hand-picked devices: worst " << worst.ulps << " ulp of max(|V|, Voc) (" << worst.where << ")\n";
}

// The five parameters log-uniform over the verified range (IL and Rs also 0,
// Rsh also no shunt), I0 below it too.
TDiodeParameters RandomDevice(std::mt19937_64& random)
{
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    auto decades = [&](double lo, double hi) { return std::pow(10.0, uniform(lo, hi)); };
    TDiodeParameters p;
    p.IL = uniform(0, 1) < 0.1 ? 0 : decades(-30, 30);
    p.I0 = decades(-200, 30);
    p.Rs = uniform(0, 1) < 0.1 ? 0 : decades(-30, 30);
    p.Rsh = uniform(0, 1) < 0.1 ? INFINITY : decades(-30, 30);
    p.a = decades(-30, 30);
    return p;
}

void RunRandom(unsigned seed, int count)
{
    std::mt19937_64 random(seed);
    TWorst worst;
    int accepted = 0;
    for (int k = 0; k < count; ++k) {
        const TDiodeParameters p = RandomDevice(random);
        double Isc;
        try {
            // The figures' own range checks keep the reference's Isc finite.
            Isc = ExactFigures(p).Isc;
        } catch (const EOutsideModel&) {
            continue;
        }
        ++accepted;
        if (!CheckVoltages(p, Isc, worst))
            break;
    }
    std::cout << accepted << " of " << count << " sets accepted; worst " << worst.ulps
              << " ulp of max(|V|, Voc) (" << worst.where << ")\n";
}

TEST(ExactVoltage, RandomDevicesAgreeWithQuadReference) { RunRandom(20261218, 400); }

class DeepExactVoltage : public ::testing::TestWithParam<int> {};

TEST_P(DeepExactVoltage, RandomDevicesAgreeWithQuadReference) { RunRandom(7100 + GetParam(), 5000); }

INSTANTIATE_TEST_SUITE_P(Seeds, DeepExactVoltage, ::testing::Range(0, 4));

// The voltage at the current ExactCurrent gives at a voltage is that voltage
// again, to the promise, both one by one and in a batch.
TEST(ExactVoltage, InvertsTheCurrentInBothForms)
{
    const TDiodeParameters p{9.0, 1e-10, 0.3, 300, 1.6};
    const double Voc = ExactFigures(p).Voc;
    std::vector<double> I, V(9);
    for (double v : {-20.0, 0.0, 10.0, 30.0, 35.0, 37.0, Voc, 40.0, 45.0})
        I.push_back(ExactCurrent(p, v));
    ExactVoltages(p, I, V);
    for (std::size_t k = 0; k < I.size(); ++k) {
        const TReference r = QuadVoltage(p, I[k]);
        for (const double voltage : {V[k], ExactVoltage(p, I[k])})
            EXPECT_LE(static_cast<double>(fabsq(quad(voltage) - r.V) / std::max(fabsq(r.V), r.Voc)), Promise);
    }
    std::vector<double> tooFew(2);
    EXPECT_THROW(ExactVoltages(p, I, tooFew), std::invalid_argument);
}

// ExactVoltages predicts each current's voltage from an anchor its current
// alone picks: whole, one by one, reversed or in pieces, the same bits.
TEST(ExactVoltage, BatchVoltagesDependOnTheirOwnCurrentAlone)
{
    const TDiodeParameters devices[] = {{9.0, 1e-10, 0.3, 300, 1.6}, {9.0, 1e-10, 0.3, INFINITY, 1.6},
                                        {0.035, 1e-13, 0.5, 1e4, 0.0257}};
    for (const TDiodeParameters& p : devices) {
        std::mt19937_64 random(5);
        std::vector<double> I{0, p.IL, -p.I0, p.IL + 0.5 * p.I0};
        for (int k = 0; k < 500; ++k)
            I.push_back(std::uniform_real_distribution<double>(-0.3, 1.0)(random) * p.IL);
        std::vector<double> whole(I.size()), reversed(I.size()), pieces(I.size());
        ExactVoltages(p, I, whole);
        std::vector<double> backwards(I.rbegin(), I.rend());
        ExactVoltages(p, backwards, reversed);
        for (std::size_t k = 0; k < I.size(); k += 5) {
            const std::size_t n = std::min<std::size_t>(5, I.size() - k);
            ExactVoltages(p, std::span<const double>(I).subspan(k, n), std::span<double>(pieces).subspan(k, n));
        }
        for (std::size_t k = 0; k < I.size(); ++k) {
            ASSERT_EQ(whole[k], pieces[k]) << "I = " << I[k];
            ASSERT_EQ(whole[k], reversed[I.size() - 1 - k]) << "I = " << I[k];
        }
    }
}

TEST(ExactVoltage, RefusalsNameTheInput)
{
    const struct {
        TDiodeParameters p;
        double I;
        const char* parameter;
        const char* message;
    } cases[] = {
        {{9, 1e-10, 0.3, 300, 1.6}, NAN, "I", "I"},
        {{9, 1e-10, 0.3, 300, 1.6}, INFINITY, "I", "I"},
        {{9, 1e-10, 0.3, INFINITY, 1.6}, 9 + 1e-10, "I", "no voltage"},
        {{9, 1e-10, 0.3, INFINITY, 1.6}, 20, "I", "no voltage"},
        {{9, 1e-10, 1e30, 300, 1.6}, -1e300, "I", "range"},
        {{9, -1e-10, 0.3, 300, 1.6}, 1, "I0", "I0"},
        {{9, 1e-10, 0.3, 300, 1.6, 0.5, 40}, 1, "D2MuTau", "recombination"},
    };
    for (const auto& c : cases) {
        try {
            ExactVoltage(c.p, c.I);
            ADD_FAILURE() << "accepted I = " << c.I;
        } catch (const EOutsideModel& e) {
            EXPECT_EQ(e.Parameter, c.parameter) << e.what();
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
    // Just inside: the largest current below IL + I0 without a shunt.
    const TDiodeParameters noShunt{9, 1e-10, 0.3, INFINITY, 1.6};
    EXPECT_LT(ExactVoltage(noShunt, std::nextafter(9 + 1e-10, 0.0)), -10.0);
}

}  // namespace
