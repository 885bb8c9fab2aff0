// Random and hand-picked arrays held to what any curve of theirs must show:
// the global maximum at least every point of the curve and of an
// independent evaluation between them, every local maximum a true one, the
// current never rising with the voltage, Isc and Voc within what the cells
// allow; each solve within a generous deadline, so a hang fails.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/array.h"
#include "tests/core/array_random.h"

namespace {

using namespace std::chrono_literals;

// What one array's result must satisfy; failures name the array.
void CheckProperties(const TArrayDescription& d, const TArrayResult& r, const std::string& name)
{
    SCOPED_TRACE(name);
    const randomarray::TReference reference(d);

    // Isc and Voc within what the cells allow: a string delivers at short
    // circuit at most its brightest cell's photocurrent (beyond it every
    // cell is in reverse), and its open-circuit voltage lies within its
    // cells' own (a bypass diode's leakage only lowers it).
    double IscBound = 0, VocBound = 0;
    for (double light : reference.StringLight())
        IscBound += light;
    for (double Voc : reference.StringVocs())
        VocBound = std::max(VocBound, Voc);
    ASSERT_TRUE(std::isfinite(r.Isc) && std::isfinite(r.Voc));
    EXPECT_GE(r.Isc, 0);
    EXPECT_LE(r.Isc, IscBound * (1 + 1e-12));
    EXPECT_GE(r.Voc, 0);
    EXPECT_LE(r.Voc, VocBound * (1 + 1e-12) + 1e-12);

    // The curve from short circuit to open circuit, the current never
    // rising with the voltage, the global maximum at least every point.
    ASSERT_FALSE(r.V.empty());
    ASSERT_EQ(r.V.size(), r.I.size());
    EXPECT_EQ(r.V.front(), 0);
    EXPECT_EQ(r.I.front(), r.Isc);
    EXPECT_EQ(r.V.back(), r.Voc);
    const double Pmax = r.Maximum.P;
    ASSERT_TRUE(std::isfinite(Pmax));
    EXPECT_EQ(Pmax, r.Maximum.V * r.Maximum.I);
    const double slack = 1e-12 * std::max(Pmax, 1e-300);
    for (std::size_t k = 0; k < r.V.size(); ++k) {
        ASSERT_TRUE(std::isfinite(r.V[k]) && std::isfinite(r.I[k])) << "point " << k;
        if (k > 0) {
            EXPECT_GT(r.V[k], r.V[k - 1]) << "point " << k;
            // Flat stretches (a cell that blocks) may ripple by the solver's
            // rounding, some ulps of the string's currents: far below the
            // 1e-12 of Isc the curve is solved to.
            EXPECT_LE(r.I[k], r.I[k - 1] + 1e-13 * r.Isc) << "the current rises at V = " << r.V[k];
        }
        EXPECT_LE(r.V[k] * r.I[k], Pmax + slack) << "the curve delivers more at V = " << r.V[k];
    }

    // The local maxima ascending, the global one among them, each a true
    // maximum of the independently evaluated curve.
    ASSERT_FALSE(r.LocalMaxima.empty());
    bool global = false;
    for (std::size_t k = 0; k < r.LocalMaxima.size(); ++k) {
        const TPowerPoint& p = r.LocalMaxima[k];
        if (k > 0) {
            EXPECT_GT(p.V, r.LocalMaxima[k - 1].V);
        }
        EXPECT_LE(p.P, Pmax);
        global = global || (p.V == r.Maximum.V && p.P == Pmax);
        if (p.V <= 0 || p.V >= r.Voc) {
            continue;
        }
        const double P = p.V * reference.ArrayCurrent(p.V);
        EXPECT_NEAR(P, p.P, 1e-9 * Pmax) << "local maximum at V = " << p.V;
        for (double side : {-1.0, 1.0}) {
            const double V = p.V + side * 1e-4 * r.Voc;
            EXPECT_LE(V * reference.ArrayCurrent(V), p.P + 1e-9 * Pmax)
                << "no maximum at V = " << p.V << ": more at " << V;
        }
    }
    EXPECT_TRUE(global) << "the global maximum is not among the local ones";

    // Between the curve's points: the independently evaluated curve on a
    // finer grid never delivers more than Pmax, and its currents agree
    // with the curve's at a sample of points.
    const int grid = 256;
    for (int k = 1; k < grid; ++k) {
        const double V = r.Voc * k / grid;
        EXPECT_LE(V * reference.ArrayCurrent(V), Pmax * (1 + 1e-9) + 1e-300) << "more power at V = " << V;
    }
    const double scale = std::max(r.Isc, 1e-300);
    for (std::size_t k = 0; k < r.V.size(); k += std::max<std::size_t>(1, r.V.size() / 16))
        EXPECT_NEAR(r.I[k], reference.ArrayCurrent(r.V[k]), 1e-9 * scale) << "at V = " << r.V[k];

    // Every cell and the hot spot finite.
    for (const TCellState& c : r.Cells)
        ASSERT_TRUE(std::isfinite(c.V) && std::isfinite(c.I) && std::isfinite(c.P));
    if (r.HotSpot.Exists) {
        EXPECT_TRUE(std::isfinite(r.HotSpot.Power) && r.HotSpot.Power > 0);
    }
}

void CheckSeeds(const std::vector<std::uint64_t>& seeds)
{
    for (std::uint64_t seed : seeds) {
        const randomarray::TRandomArray a = randomarray::Draw(seed);
        const std::optional<TArrayResult> r = randomarray::SolveWithin(a.Description, 60s);
        if (!r) {
            // The solve goes on on its own thread: stop here rather than
            // pile more work onto the machine.
            ADD_FAILURE() << a.Summary << ": no result within 60 s";
            return;
        }
        CheckProperties(a.Description, *r, a.Summary);
    }
}

std::vector<std::uint64_t> Seeds(std::uint64_t first, std::uint64_t count)
{
    std::vector<std::uint64_t> seeds;
    for (std::uint64_t seed = first; seed < first + count; ++seed)
        seeds.push_back(seed);
    return seeds;
}

TEST(ArrayRandom, PropertiesHold) { CheckSeeds(Seeds(1, 40)); }

// Arrays that once failed: a missed or false maximum where a string's
// current cannot move in double precision (a dark cell under a clamp, 26,
// 1278), NaN slopes and cell voltages behind a bypass diode (4, 13, 24), a
// hang on them (155), ripples on a blocked stretch (1379, 1498, 1512), a
// string stuck at its blocked stretch beyond its open circuit, where a dark
// cell behind a diode makes its voltage leap within an ulp of the current
// (817, 1574, 1645); a Newton step taken unchecked where the bend changed
// within it (a shunt's straight line meeting a diode, 4463; a bypass diode
// taking over, 4825); a maximum hidden left of a clamp's knee (3283); a
// saturated bypass diode in reverse beside a blocking dark cell giving NaN
// (4474); a dark array without its one maximum (5541).
TEST(ArrayRandom, FormerFailuresHold)
{
    CheckSeeds({4, 13, 24, 26, 155, 817, 1278, 1379, 1498, 1512, 1574, 1645, 3283, 4463, 4474, 4825, 5541});
}

// --- Inputs at the edges of what is accepted ---

// A 60-cell module of three substrings with one cell changed.
TArrayDescription SixtyCells(TBypassDiode bypass, double G, std::size_t cell = 5)
{
    TArrayDescription d;
    d.Layout = {{20, 20, 20}, 1, 1};
    d.Bypass = bypass;
    d.Cells.assign(60, TranslateToCondition(randomarray::SiliconCell(), {1000, 25}));
    d.Cells[cell] = TranslateToCondition(randomarray::SiliconCell(), {G, 25});
    return d;
}

constexpr TBypassDiode Diode{TBypassKind::Diode, 0, 1e-7, 0.0282};  // n 1.1 at 25 °C

TEST(ArrayExtremes, HoldWhatEveryCurveShows)
{
    struct TCase {
        const char* name;
        TArrayDescription d;
    };
    TBypassDiode leaky = Diode;
    leaky.I0 = 1e200;
    TBypassDiode sharp = Diode;
    sharp.a = 1e-20 * BoltzmannEV * ReferenceKelvin;
    const TCase cases[] = {
        {"one cell at the largest irradiance, clamp", SixtyCells({}, MaximumIrradiance)},
        {"one cell at the largest irradiance, diode", SixtyCells(Diode, MaximumIrradiance)},
        {"a bypass diode leaking 1e200 A shorts its substrings", SixtyCells(leaky, 200)},
        {"a bypass diode of ideality 1e-20 beside a shaded cell", SixtyCells(sharp, 200)},
        {"one dark cell behind a bypass diode", SixtyCells(Diode, 0)},
    };
    for (const TCase& c : cases) {
        const std::optional<TArrayResult> r = randomarray::SolveWithin(c.d, 60s);
        ASSERT_TRUE(r) << c.name << ": no result within 60 s";
        CheckProperties(c.d, *r, c.name);
    }
}

// A diode whose ideality tends to 0 is a clamp at 0 V: the same curve as
// the clamp just below it (up to its leakage, here kept far below the
// curve's last bits).
TEST(ArrayExtremes, SharpBypassDiodeIsAClampAtZero)
{
    TBypassDiode sharp = Diode;
    sharp.a = 1e-20 * BoltzmannEV * ReferenceKelvin;
    sharp.I0 = 1e-20;
    for (double G : {1000.0, 200.0, 0.0}) {
        SCOPED_TRACE(G);
        const TArrayResult diode = SolveArray(SixtyCells(sharp, G));
        const TArrayResult clamp = SolveArray(SixtyCells({TBypassKind::Clamp, -1e-300, 0, 0}, G));
        EXPECT_NEAR(diode.Isc, clamp.Isc, 1e-12 * clamp.Isc);
        EXPECT_NEAR(diode.Voc, clamp.Voc, 1e-12 * clamp.Voc);
        EXPECT_NEAR(diode.Maximum.P, clamp.Maximum.P, 1e-12 * clamp.Maximum.P);
    }
}

// A dark cell (no photocurrent, no shunt) behind a conducting bypass diode
// blocks: it carries its saturation current and takes the voltage its
// nineteen neighbours and the diode leave it, some −14 V, a hot spot of
// less than a nanowatt.
TEST(ArrayExtremes, DarkCellBehindADiodeTakesWhatItsNeighboursLeave)
{
    const TArrayDescription d = SixtyCells(Diode, 0);
    const TArrayResult r = SolveArray(d);
    ASSERT_TRUE(r.Bypasses[0].Conducting);
    const TCellState& dark = r.Cells[5];
    EXPECT_NEAR(dark.I, d.Cells[5].I0, 1e-6 * d.Cells[5].I0);
    double others = 0;
    for (std::size_t j = 0; j < 20; ++j)
        if (j != 5) {
            EXPECT_EQ(r.Cells[j].I, dark.I);
            others += CellVoltage(d.Cells[j], d.Breakdown, dark.I).V;
        }
    EXPECT_NEAR(dark.V, r.Bypasses[0].V - others, 1e-9 * others);
    EXPECT_LT(dark.V, -10);
    ASSERT_TRUE(r.HotSpot.Exists);
    EXPECT_EQ(r.HotSpot.Cell, 5u);
    EXPECT_NEAR(r.HotSpot.Power, -dark.V * dark.I, 1e-12 * r.HotSpot.Power);
}

// Dark cells at another temperature than their neighbours behind a diode
// bypass once took seconds to minutes (two strings of 60 cells: 5.8 s, 3 × 3
// modules of 29 cells: 81 s): two strings of three 20-cell substrings and
// three strings of three 29-cell modules, one to three dark cells 30 K
// cooler to 40 K hotter, breakdown on or off. A hang fails the deadline.
TEST(ArrayRandom, DarkCellsAtOtherTemperaturesHold)
{
    std::mt19937_64 random(7);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    for (int k = 0; k < 24; ++k) {
        TArrayDescription d;
        const bool modules = k % 2 == 1;
        d.Layout = modules ? TArrayLayout{{29}, 3, 3} : TArrayLayout{{20, 20, 20}, 1, 2};
        const double n = uniform(1, 1.6), Tc = uniform(10, 90);
        d.Bypass = {TBypassKind::Diode, 0, std::pow(10.0, uniform(-10, -5)), n * BoltzmannEV * (Tc + ZeroCelsius)};
        if (k % 4 >= 2)
            d.Breakdown.a = 0;
        const TOperatingCondition sun{uniform(100, 1200), uniform(-10, 75)};
        std::vector<TOperatingCondition> conditions(modules ? 9 * 29 : 120, sun);
        std::ostringstream name;
        name << "array " << k << ": G " << sun.G << " Tc " << sun.Tc;
        for (int j = 0; j <= k % 3; ++j) {
            const auto at = std::uniform_int_distribution<std::size_t>(0, conditions.size() - 1)(random);
            conditions[at] = {0, sun.Tc + uniform(-30, 40)};
            name << ", cell " << at << " dark at Tc " << conditions[at].Tc;
        }
        for (const TOperatingCondition& c : conditions)
            d.Cells.push_back(TranslateToCondition(randomarray::SiliconCell(), c));
        const std::optional<TArrayResult> r = randomarray::SolveWithin(d, 60s);
        ASSERT_TRUE(r) << name.str() << ": no result within 60 s";
        CheckProperties(d, *r, name.str());
    }
}

TEST(ArrayRandom, PropertiesHoldDeep) { CheckSeeds(Seeds(1000, 600)); }

}  // namespace
