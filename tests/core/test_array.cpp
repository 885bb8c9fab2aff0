// Cells in series and in parallel (core/array.h) against a brute-force
// quad-precision solve of the same circuit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/exact.h"
#include "core/root_finders.h"
#include "tests/core/array_reference.h"

namespace {

using quadarray::quad;

// A crystalline-silicon cell of a 60-cell module at 1000 W/m², 25 °C.
constexpr TDiodeParameters SunCell{9.0, 5e-11, 0.004, 6.0, 0.0275};

// The same cell at a fraction of the sun: photocurrent down, shunt up (as
// the translation to a condition does).
TDiodeParameters Shaded(TDiodeParameters cell, double fraction)
{
    cell.IL *= fraction;
    cell.Rsh /= fraction;
    return cell;
}

TArrayDescription Module(std::vector<int> substrings, int modules = 1, int strings = 1)
{
    TArrayDescription d;
    d.Layout = {std::move(substrings), modules, strings};
    int cells = 0;
    for (int n : d.Layout.Substrings)
        cells += n;
    d.Cells.assign(static_cast<std::size_t>(cells * modules * strings), SunCell);
    return d;
}

double Relative(double value, quad reference)
{
    return static_cast<double>(fabsq((quad(value) - reference) / reference));
}

// Isc, Voc and about `samples` points of the array's curve against the quad
// array's current, each to 1e-12 of Isc.
void ExpectCurveAgreesWithQuad(const TArrayResult& r, const quadarray::TArray& a, std::size_t samples = 12)
{
    EXPECT_LT(Relative(r.Isc, quadarray::ArrayCurrent(a, 0)), 1e-12);
    EXPECT_LT(static_cast<double>(fabsq(quadarray::ArrayCurrent(a, r.Voc))), 1e-12 * r.Isc);
    for (std::size_t k = 1; k < r.V.size(); k += std::max<std::size_t>(1, r.V.size() / samples)) {
        SCOPED_TRACE(r.V[k]);
        EXPECT_LT(static_cast<double>(fabsq(quad(r.I[k]) - quadarray::ArrayCurrent(a, r.V[k]))), 1e-12 * r.Isc);
    }
}

// The global and every local maximum of P = I·V(I) of one string, in quad:
// a scan over the current, then golden sections around each rise-and-fall.
std::vector<std::pair<quad, quad>> QuadStringMaxima(const quadarray::TArray& a, quad Isc)
{
    auto power = [&](quad I) { return I * quadarray::StringVoltage(a, 0, I); };
    const int points = 160;
    std::vector<quad> P(points + 1);
    for (int k = 0; k <= points; ++k)
        P[static_cast<std::size_t>(k)] = power(Isc * k / points);
    std::vector<std::pair<quad, quad>> maxima;  // (I, P)
    for (int k = 1; k < points; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (!(P[i] >= P[i - 1] && P[i] > P[i + 1]))
            continue;
        quad lo = Isc * (k - 1) / points, hi = Isc * (k + 1) / points;
        const quad ratio = (sqrtq(5) - 1) / 2;
        quad x1 = hi - ratio * (hi - lo), x2 = lo + ratio * (hi - lo);
        quad p1 = power(x1), p2 = power(x2);
        for (int n = 0; n < 120; ++n) {
            if (p1 < p2) {
                lo = x1;
                x1 = x2;
                p1 = p2;
                x2 = lo + ratio * (hi - lo);
                p2 = power(x2);
            } else {
                hi = x2;
                x2 = x1;
                p2 = p1;
                x1 = hi - ratio * (hi - lo);
                p1 = power(x1);
            }
        }
        maxima.emplace_back(x1, p1);
    }
    return maxima;
}

// --- One cell ---

// A falling function that is a straight line where the search starts and
// an exponential near its root, as a string's voltage is where a cell leaves
// reverse bias: the derivatives at the start say nothing of the bend within
// the first step, which must not be taken as the root unchecked.
TEST(RootFinders, StepAcrossALineMeetingAnExponentialIsChecked)
{
    constexpr double a = 0.025;
    const auto fn = [&](double x) {
        const double e = std::exp(-x / a);
        return TValueSlope{-x + e, -1 - e / a, e / (a * a), -e / (a * a * a)};
    };
    const double target = 0.5;
    const double root = SolveFalling(fn, target, -std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::infinity(), 2.0, 1.0);
    const double residual = fn(root).Value - target;
    EXPECT_LE(std::abs(residual), 4 * DBL_EPSILON * std::abs(fn(root).Slope)) << "root " << root;
}

TEST(ArrayCell, VoltageAtCurrentMatchesQuadIntoBreakdown)
{
    const TBreakdown breakdown;
    struct TCase {
        const char* name;
        TDiodeParameters cell;
        double I;
    };
    const TDiodeParameters shaded = Shaded(SunCell, 0.2);
    const TCase cases[] = {
        {"open circuit", SunCell, 0.0},
        {"forward, driven backwards", SunCell, -3.0},
        {"at the photocurrent", SunCell, 9.0},
        {"near short circuit", SunCell, 8.999},
        {"shaded, mild reverse", shaded, 2.0},
        {"shaded, breakdown knee", shaded, 9.0},
        {"shaded, deep breakdown", shaded, 1e3},
        {"shaded, next to the asymptote", shaded, 1e7},
        {"no photocurrent", {0.0, 5e-11, 0.004, 6.0, 0.0275}, 0.5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TCellVoltage v = CellVoltage(c.cell, breakdown, c.I);
        const quad reference = quadarray::CellVoltage(quadarray::Cell(c.cell, breakdown), c.I);
        ASSERT_TRUE(std::isfinite(v.V));
        EXPECT_LT(std::abs(v.V - static_cast<double>(reference)), 8 * DBL_EPSILON * std::abs(v.V) + 1e-15);
        EXPECT_LT(v.dVdI, 0);
        // The terminal voltage stays above the breakdown voltage less the
        // series resistance's drop.
        EXPECT_GT(v.V, breakdown.Vbr - c.I * c.cell.Rs);
    }
}

TEST(ArrayCell, WithoutShuntBlocksBeyondItsPhotocurrent)
{
    const TDiodeParameters dark{0.0, 5e-11, 0.004, std::numeric_limits<double>::infinity(), 0.0275};
    EXPECT_EQ(CellVoltage(dark, {}, 1e-9).V, -std::numeric_limits<double>::infinity());
    const TCellVoltage small = CellVoltage(dark, {}, 1e-11);
    EXPECT_TRUE(std::isfinite(small.V));
    EXPECT_LT(small.V, 0);
}

// --- Thin-film cells with the recombination loss ---

// A CdTe cell (a 264-cell module's share) with the loss IL·D2MuTau/(NsVbi −
// Vd), and one whose loss takes several percent of its current near open
// circuit.
constexpr TDiodeParameters ThinCell{2.62, 3e-12, 0.01, 190.0, 0.031, 0.36 / 264, 0.9};
constexpr TDiodeParameters LossyCell{2.62, 3e-12, 0.01, 190.0, 0.031, 0.02, 0.9};

TEST(ArrayCell, RecombinationVoltageMatchesQuadIntoBreakdown)
{
    TBreakdown off;
    off.a = 0;
    const TBreakdown on;
    for (const TBreakdown& breakdown : {on, off}) {
        for (const TDiodeParameters& cell : {ThinCell, LossyCell, Shaded(LossyCell, 0.1)}) {
            const quadarray::TCell q = quadarray::Cell(cell, breakdown);
            const double ILzero = static_cast<double>(q.ILzero());
            for (double I : {0.0, -3.0, -1e3, ILzero, std::nextafter(ILzero, 0.0), cell.IL, 0.999 * ILzero, 1.2 * cell.IL,
                             10.0, 1e3, 1e7}) {
                SCOPED_TRACE(std::to_string(cell.IL) + " A, D2MuTau " + std::to_string(cell.D2MuTau) + " V at " +
                             std::to_string(I) + " A, breakdown " + std::to_string(breakdown.a));
                const TCellVoltage v = CellVoltage(cell, breakdown, I);
                const quad reference = quadarray::CellVoltage(q, I);
                ASSERT_TRUE(std::isfinite(v.V));
                // A few units in the last place of the voltage, or of what
                // one unit of the currents' (IL − I in the residual) moves it:
                // with a 190 Ω shunt the second is the larger near 0 V.
                const double currents = std::max(cell.IL, std::abs(I)) * std::abs(v.dVdI);
                EXPECT_LT(std::abs(v.V - static_cast<double>(reference)), 8 * DBL_EPSILON * (std::abs(v.V) + currents));
                EXPECT_LT(v.dVdI, 0);
                EXPECT_LT(v.V + I * cell.Rs, cell.NsVbi);
            }
        }
    }
}

// A thin-film module of two substrings with one cell shaded: in blocks of
// the solver's lanes and on its one-cell path, beside a cell without the
// loss and a dark one (whose loss is nothing), against the quad curve.
struct TThinFilm {
    const char* name;
    TBypassKind bypass;
    double breakdown, Vbr;
};

class ThinFilmModule : public ::testing::TestWithParam<TThinFilm> {};

TEST_P(ThinFilmModule, AgreesWithQuadReference)
{
    TArrayDescription d = Module({7, 6});
    d.Cells.assign(d.Cells.size(), LossyCell);
    d.Cells[2] = Shaded(LossyCell, 0.15);
    d.Cells[4] = {0.0, 3e-12, 0.01, 400.0, 0.031, 0.02, 0.9};  // dark: no loss
    d.Cells[8] = ThinCell;
    d.Cells[11] = {2.5, 3e-12, 0.01, 190.0, 0.031};  // no loss
    d.Breakdown.a = GetParam().breakdown;
    d.Breakdown.Vbr = GetParam().Vbr;
    if (GetParam().bypass == TBypassKind::Diode)
        d.Bypass = {TBypassKind::Diode, 0, 1e-7, 0.04};
    const TArrayResult r = SolveArray(d);
    const quadarray::TArray a = quadarray::Array(d);
    ExpectCurveAgreesWithQuad(r, a);
    // The shaded cell at the maximum, against its quad voltage at the
    // current its substring's cells carry there.
    const quad Ic = quadarray::SubCellsCurrent(a, 0, 0, 0, r.Maximum.I);
    EXPECT_LT(std::abs(r.Cells[2].V - static_cast<double>(quadarray::CellVoltage(a.Cells[2], Ic))), 1e-12 * r.Voc);
    ASSERT_EQ(r.Knees.size(), 1u);
    EXPECT_EQ(r.HotSpot.Cell, 4u);  // the dark cell, driven hardest into reverse
}

// The diode-bypassed case's quad reference nests three solves: about 10 s.
INSTANTIATE_TEST_SUITE_P(Bypass, ThinFilmModule,
                         ::testing::Values(TThinFilm{"ClampBreakdown", TBypassKind::Clamp, 1.04e-4, -5.5},
                                           TThinFilm{"ClampNoBreakdown", TBypassKind::Clamp, 0.0, -5.5},
                                           TThinFilm{"DiodeBreakdownDeep", TBypassKind::Diode, 1.04e-4, -15}),
                         [](const auto& film) { return std::string(film.param.name); });

// --- The 60-cell module with one cell shaded ---

// With the common breakdown voltage of −5.5 V the shaded cell breaks down
// before its nineteen neighbours can drive the substring to the bypass
// diode's forward voltage; at −15 V the bypass diode takes over.
struct TShading {
    const char* name;
    TBypassKind bypass;
    double Vbr;
    bool bypassed;  // the shaded substring's diode conducts at the maximum
};

class ShadedModule : public ::testing::TestWithParam<TShading> {};

TEST_P(ShadedModule, AgreesWithQuadReference)
{
    TArrayDescription d = Module({20, 20, 20});
    d.Cells[5] = Shaded(SunCell, 0.2);
    d.Breakdown.Vbr = GetParam().Vbr;
    const bool clamp = GetParam().bypass == TBypassKind::Clamp;
    if (!clamp)
        d.Bypass = {TBypassKind::Diode, 0, 1e-7, 0.04};
    const TArrayResult r = SolveArray(d);
    const quadarray::TArray a = quadarray::Array(d);

    const quad Isc = quadarray::StringCurrent(a, 0, 0);
    const quad Voc = quadarray::StringVoltage(a, 0, 0);
    EXPECT_LT(Relative(r.Isc, Isc), 1e-12);
    EXPECT_LT(Relative(r.Voc, Voc), 1e-12);

    // The knee: where the shaded substring's bypass diode starts to carry.
    ASSERT_EQ(r.Knees.size(), 1u);
    const quad kneeCurrent = clamp ? quadarray::ClampKnee(a, 0, 0, 0) : quadarray::DiodeKnee(a, 0, 0, 0);
    const quad knee = quadarray::StringVoltage(a, 0, kneeCurrent);
    EXPECT_LT(std::abs(r.Knees[0] - static_cast<double>(knee)), 1e-12 * r.Voc);

    // Global maximum, searched over the current around the solver's.
    // Every local maximum, against a scan of the quad curve.
    const std::vector<std::pair<quad, quad>> maxima = QuadStringMaxima(a, Isc);
    ASSERT_EQ(r.LocalMaxima.size(), maxima.size());
    for (std::size_t k = 0; k < maxima.size(); ++k) {
        // Ascending voltage is descending current.
        const auto& [I, P] = maxima[maxima.size() - 1 - k];
        EXPECT_LT(Relative(r.LocalMaxima[k].P, P), 1e-12);
        EXPECT_LT(Relative(r.LocalMaxima[k].I, I), 1e-7);
    }
    quad Imax = r.Maximum.I, Pmax = 0;
    {
        auto power = [&](quad I) { return I * quadarray::StringVoltage(a, 0, I); };
        quad lo = Imax * quad(0.99), hi = Imax * quad(1.01);
        const quad ratio = (sqrtq(5) - 1) / 2;
        quad x1 = hi - ratio * (hi - lo), x2 = lo + ratio * (hi - lo), p1 = power(x1), p2 = power(x2);
        for (int n = 0; n < 90; ++n) {
            if (p1 < p2) {
                lo = x1, x1 = x2, p1 = p2, x2 = lo + ratio * (hi - lo), p2 = power(x2);
            } else {
                hi = x2, x2 = x1, p2 = p1, x1 = hi - ratio * (hi - lo), p1 = power(x1);
            }
        }
        Imax = x1;
        Pmax = p1;
    }
    EXPECT_LT(Relative(r.Maximum.P, Pmax), 1e-9);
    EXPECT_LT(Relative(r.Maximum.I, Imax), 1e-7);

    // At most the shaded cell's substring is bypassed at the maximum.
    ASSERT_EQ(r.Bypasses.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(r.Bypasses[static_cast<std::size_t>(k)].Conducting, k == 0 && GetParam().bypassed);
    }
    EXPECT_EQ(r.Bypasses[0].Conducting, r.Maximum.I > static_cast<double>(kneeCurrent));
    const quad Ic = quadarray::SubCellsCurrent(a, 0, 0, 0, r.Maximum.I);
    EXPECT_LT(static_cast<double>(fabsq(quad(r.Bypasses[0].I) - (quad(r.Maximum.I) - Ic))), 1e-9 * r.Isc);

    // The shaded cell is the hot spot, in reverse bias, dissipating much
    // of what its nineteen neighbours deliver.
    ASSERT_TRUE(r.HotSpot.Exists);
    EXPECT_EQ(r.HotSpot.Cell, 5u);
    EXPECT_EQ(r.HotSpot.CellInModule, 5);
    const quad Vc = quadarray::CellVoltage(a.Cells[5], Ic);
    EXPECT_LT(Relative(r.HotSpot.Power, -Vc * Ic), 1e-9);
    EXPECT_LT(r.Cells[5].V, -1.0);
    EXPECT_GT(r.HotSpot.Power, 0.1 * r.Maximum.P);
    for (std::size_t j = 20; j < 60; ++j)
        EXPECT_GT(r.Cells[j].V, 0) << j;

    // The curve is ascending in voltage and falling in current, from Isc
    // to Voc, with the knee and the maxima among its points.
    ASSERT_GE(r.V.size(), 65u);  // a grid of at most Voc/64, the knee and the maxima
    EXPECT_EQ(r.V.front(), 0);
    EXPECT_EQ(r.V.back(), r.Voc);
    for (std::size_t k = 1; k < r.V.size(); ++k) {
        EXPECT_GT(r.V[k], r.V[k - 1]);
        EXPECT_LT(r.I[k], r.I[k - 1]);
    }
    EXPECT_NE(std::find(r.V.begin(), r.V.end(), r.Knees[0]), r.V.end());
    EXPECT_NE(std::find(r.V.begin(), r.V.end(), r.Maximum.V), r.V.end());
}

INSTANTIATE_TEST_SUITE_P(Bypass, ShadedModule,
                         ::testing::Values(TShading{"ClampBreakdown", TBypassKind::Clamp, -5.5, false},
                                           TShading{"ClampBypassed", TBypassKind::Clamp, -15, true}),
                         [](const auto& shading) { return std::string(shading.param.name); });

// The diode-bypassed module: its quad reference nests three solves (the
// string's current, each substring's split between cells and diode, each
// cell), which takes tens of seconds.
INSTANTIATE_TEST_SUITE_P(BypassDiode, ShadedModule,
                         ::testing::Values(TShading{"DiodeBypassedDeep", TBypassKind::Diode, -15, true}),
                         [](const auto& shading) { return std::string(shading.param.name); });

// --- Strings in parallel ---

class ArrayParallel : public ::testing::TestWithParam<TBypassKind> {};

TEST_P(ArrayParallel, UnevenStringsAgreeWithQuadReference)
{
    {
        const TBypassKind kind = GetParam();
        TArrayDescription d = Module({3, 2}, 2, 3);
        if (kind == TBypassKind::Diode)
            d.Bypass = {TBypassKind::Diode, 0, 1e-7, 0.04};
        d.Cells[1] = Shaded(SunCell, 0.3);                                   // string 1, module 1
        d.Cells[7] = Shaded(SunCell, 0.6);                                   // string 1, module 2
        d.Cells[12] = d.Cells[13] = Shaded(SunCell, 0.5);                    // string 2
        d.Cells[24] = {0.0, 5e-11, 0.004, std::numeric_limits<double>::infinity(), 0.0275};  // string 3: dark
        const TArrayResult r = SolveArray(d);
        const quadarray::TArray a = quadarray::Array(d);
        ExpectCurveAgreesWithQuad(r, a, 9);
        // The global maximum is the best of the local ones, and dP/dV
        // vanishes there: the points 1e-6·Voc either side deliver less.
        for (const TPowerPoint& p : r.LocalMaxima) {
            EXPECT_LE(p.P, r.Maximum.P);
            for (double side : {-1.0, 1.0}) {
                const double V = p.V + side * 1e-6 * r.Voc;
                EXPECT_LT(static_cast<double>(V * quadarray::ArrayCurrent(a, V)), p.P);
            }
        }
        EXPECT_GE(r.Knees.size(), 3u);
    }
}

INSTANTIATE_TEST_SUITE_P(Bypass, ArrayParallel, ::testing::Values(TBypassKind::Clamp, TBypassKind::Diode),
                         [](const auto& kind) { return kind.param == TBypassKind::Clamp ? "Clamp" : "DiodeDeep"; });

// Unlike cells side by side in one substring, several to a block of the
// solver's lanes and some left to its one-cell path: no shunt, dark, deep in
// breakdown, no series resistance, odd counts.
TEST(ArrayMixedCells, OneSubstringOfUnlikeCellsAgreesWithQuadReference)
{
    TArrayDescription d = Module({7, 5});
    const double inf = std::numeric_limits<double>::infinity();
    d.Cells[1] = Shaded(SunCell, 0.05);
    d.Cells[2] = {9.0, 5e-11, 0.004, inf, 0.0275};   // no shunt
    d.Cells[3] = {0.0, 5e-11, 0.004, 6.0, 0.0275};   // dark, with its shunt
    d.Cells[4] = {8.5, 2e-9, 0.0, 0.5, 0.04};        // no series resistance, a low shunt
    d.Cells[6] = Shaded(SunCell, 0.45);
    d.Cells[9] = {9.2, 1e-12, 0.02, 60.0, 0.025};
    const TArrayResult r = SolveArray(d);
    const quadarray::TArray a = quadarray::Array(d);
    ExpectCurveAgreesWithQuad(r, a);
}

// --- Unshaded: copies of one cell ---

TEST(ArrayUniform, EqualsScaledSingleCell)
{
    struct TCase {
        const char* name;
        std::vector<int> substrings;
        int modules, strings;
        double breakdown;
    };
    const TCase cases[] = {
        {"one cell", {1}, 1, 1, 1.04e-4},
        {"60-cell module", {20, 20, 20}, 1, 1, 1.04e-4},
        {"4 strings of 3 modules", {24, 24, 24}, 3, 4, 1.04e-4},
        {"no breakdown term", {10, 12}, 2, 5, 0.0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TArrayDescription d = Module(c.substrings, c.modules, c.strings);
        d.Breakdown.a = c.breakdown;
        const TArrayResult r = SolveArray(d);
        const double Ns = static_cast<double>(d.Cells.size()) / c.strings, Np = c.strings;
        const quadarray::TCell cell = quadarray::Cell(SunCell, d.Breakdown);
        const double Isc = static_cast<double>(Np * quadarray::CellCurrent(cell, 0));
        EXPECT_LT(std::abs(r.Isc - Isc), 1e-12 * Isc);
        EXPECT_LT(Relative(r.Voc, Ns * quadarray::CellVoltage(cell, 0)), 1e-12);
        EXPECT_TRUE(r.Knees.empty());
        ASSERT_EQ(r.LocalMaxima.size(), 1u);
        for (std::size_t k = 0; k < r.V.size(); ++k) {
            const quad expected = Np * quadarray::CellCurrent(cell, quad(r.V[k]) / Ns);
            ASSERT_LT(static_cast<double>(fabsq(quad(r.I[k]) - expected)), 1e-12 * Isc) << "at V = " << r.V[k];
        }
        for (const TBypassState& b : r.Bypasses)
            EXPECT_FALSE(b.Conducting);
        EXPECT_FALSE(r.HotSpot.Exists);
    }
}

// Without the breakdown term a cell is the single-diode device of the core's
// exact solution: an unshaded array is Np copies in parallel of Ns copies in
// series of it, point by point.
TEST(ArrayUniform, EqualsTheCoreExactCurrentScaled)
{
    struct TCase {
        const char* name;
        std::vector<int> substrings;
        int modules, strings;
        TDiodeParameters cell;
    };
    const TCase cases[] = {
        {"one cell", {1}, 1, 1, SunCell},
        {"60-cell module", {20, 20, 20}, 1, 1, SunCell},
        {"3 strings of two 96-cell modules", {32, 32, 32}, 2, 3, SunCell},
        {"uneven substrings, dim and hot", {7, 13}, 3, 2, {1.3, 4e-9, 0.01, 40.0, 0.031}},
        {"no shunt", {10, 10}, 1, 4, {9.0, 5e-11, 0.004, std::numeric_limits<double>::infinity(), 0.0275}},
        {"thin film with the recombination loss", {10, 12}, 2, 2, LossyCell},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TArrayDescription d = Module(c.substrings, c.modules, c.strings);
        d.Cells.assign(d.Cells.size(), c.cell);
        d.Breakdown.a = 0;
        const TArrayResult r = SolveArray(d);
        const double Ns = static_cast<double>(d.Cells.size()) / c.strings, Np = c.strings;
        const double Isc = Np * ExactCurrent(c.cell, 0.0);
        EXPECT_LT(std::abs(r.Isc - Isc), 1e-12 * Isc);
        EXPECT_LT(std::abs(Np * ExactCurrent(c.cell, r.Voc / Ns)), 1e-12 * Isc);
        for (std::size_t k = 0; k < r.V.size(); ++k)
            ASSERT_LT(std::abs(r.I[k] - Np * ExactCurrent(c.cell, r.V[k] / Ns)), 1e-12 * Isc) << "at V = " << r.V[k];
        const TDiodeFigures cell = ExactFigures(c.cell);
        EXPECT_LT(std::abs(r.Maximum.P - Ns * Np * cell.Pmax), 1e-12 * Ns * Np * cell.Pmax);
    }
}

// --- Changing cells ---

TEST(ArraySolver, ChangedCellsGiveWhatAFreshSolveGives)
{
    TArrayDescription d = Module({4, 4}, 2, 3);
    TArraySolver solver(d);
    solver.Solve();
    const TDiodeParameters shaded = Shaded(SunCell, 0.25);
    solver.SetCell(9, shaded);
    d.Cells[9] = shaded;
    const TArrayResult changed = solver.Solve();
    const TArrayResult fresh = SolveArray(d);
    EXPECT_NEAR(changed.Maximum.P, fresh.Maximum.P, 1e-13 * fresh.Maximum.P);
    EXPECT_NEAR(changed.Maximum.V, fresh.Maximum.V, 1e-9 * fresh.Voc);
    EXPECT_NEAR(changed.Voc, fresh.Voc, 1e-13 * fresh.Voc);
    ASSERT_EQ(changed.V.size(), fresh.V.size());
    // The maxima, solved from other starts, agree to their flatness; the
    // other points lie at the same voltages.
    for (std::size_t k = 0; k < fresh.V.size(); ++k)
        if (changed.V[k] == fresh.V[k]) {
            EXPECT_NEAR(changed.I[k], fresh.I[k], 1e-13 * fresh.Isc) << "at V = " << fresh.V[k];
        }
    EXPECT_EQ(changed.HotSpot.Cell, fresh.HotSpot.Cell);

    // Back to the sun: the solver gives the unshaded array again.
    solver.SetCell(9, SunCell);
    d.Cells[9] = SunCell;
    EXPECT_NEAR(solver.Solve().Maximum.P, SolveArray(d).Maximum.P, 1e-13 * fresh.Maximum.P);

    // A bad cell is refused by name and changes nothing.
    TDiodeParameters bad = SunCell;
    bad.I0 = -1;
    try {
        solver.SetCell(3, bad);
        FAIL() << "accepted a negative saturation current";
    } catch (const EOutsideModel& e) {
        EXPECT_EQ(e.Parameter, "cells[3].I0");
    }
    EXPECT_EQ(solver.Description().Cells[3].I0, SunCell.I0);
    EXPECT_THROW(solver.SetCell(48, SunCell), EArrayError);
}

// Strings solved side by side give the bits one thread gives, after a
// fresh start, one cell's change and every cell's.
TEST(ArraySolver, ThreadCountChangesNoBit)
{
    TArrayDescription d = Module({5, 4}, 3, 7);
    for (std::size_t k = 0; k < d.Cells.size(); k += 5)
        d.Cells[k] = Shaded(SunCell, 0.1 + 0.8 * static_cast<double>(k % 7) / 7);
    std::vector<TDiodeParameters> cells = d.Cells;
    std::reverse(cells.begin(), cells.end());
    std::vector<std::vector<TArrayResult>> results;
    for (unsigned threads : {1u, 2u, 3u}) {
        TArraySolver solver(d);
        solver.SetThreads(threads);
        std::vector<TArrayResult>& r = results.emplace_back();
        r.push_back(solver.Solve());
        solver.SetCell(40, Shaded(SunCell, 0.05));
        r.push_back(solver.Solve());
        solver.SetCells(cells);
        r.push_back(solver.Solve());
    }
    for (std::size_t t = 1; t < results.size(); ++t)
        for (std::size_t k = 0; k < results[0].size(); ++k) {
            SCOPED_TRACE(testing::Message() << "threads " << t + 1 << ", solve " << k);
            const TArrayResult &a = results[0][k], &b = results[t][k];
            EXPECT_EQ(a.V, b.V);
            EXPECT_EQ(a.I, b.I);
            EXPECT_EQ(a.Knees, b.Knees);
            EXPECT_EQ(a.Maximum.P, b.Maximum.P);
            EXPECT_EQ(a.Maximum.V, b.Maximum.V);
            EXPECT_EQ(a.HotSpot.Power, b.HotSpot.Power);
        }
    EXPECT_GE(results[0][0].Knees.size(), 4u);
}

// --- Descriptions that cannot be solved ---

// A diode, a module and an array's cell outside the single-diode model are
// refused by the one check: one class, one sentence, each fault in its own
// names.
TEST(DiodeDomain, OneWordingForDiodesModulesAndArrayCells)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const TModuleParameters module{9.0, 5e-11, 0.24, 360, 1.65, 0.0045};
    const struct {
        const char* field;
        std::function<void()> run;
        const char* message;
    } cases[] = {
        {"Rs", [] { ExactFigures(TDiodeParameters{9, 1e-10, -1, 300, 1.6}); }, "Rs must be 0 or greater (it is -1)."},
        {"Rs",
         [&] {
             TModuleParameters m = module;
             m.Rs = -1;
             TranslateToCondition(m, {1000, 25});
         },
         "Rs must be 0 or greater (it is -1)."},
        {"cells[2].Rs",
         [] {
             TArrayDescription d = Module({3, 3});
             d.Cells[2].Rs = -1;
             SolveArray(d);
         },
         "cells[2].Rs must be 0 or greater (it is -1)."},
        {"Rsh", [&] { ExactFigures(TDiodeParameters{9, 1e-10, 0.3, nan, 1.6}); }, "Rsh must be greater than 0 (it is nan)."},
        {"Rsh_ref",
         [&] {
             TModuleParameters m = module;
             m.Rsh_ref = nan;
             TranslateToCondition(m, {1000, 25});
         },
         "Rsh_ref must be greater than 0 (it is nan)."},
        {"cells[5].Rsh",
         [&] {
             TArraySolver solver(Module({3, 3}));
             TDiodeParameters cell = solver.Description().Cells[5];
             cell.Rsh = nan;
             solver.SetCell(5, cell);
         },
         "cells[5].Rsh must be greater than 0 (it is nan)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            c.run();
            ADD_FAILURE() << "accepted";
        } catch (const EOutsideModel& e) {
            EXPECT_EQ(e.Parameter, c.field);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}


TEST(ArrayDescription, RefusedByField)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct TCase {
        const char* field;
        void (*spoil)(TArrayDescription&);
    };
    static double spoilValue;
    const TCase cases[] = {
        {"layout.substrings", [](TArrayDescription& d) { d.Layout.Substrings.clear(); }},
        {"layout.substrings[1]", [](TArrayDescription& d) { d.Layout.Substrings[1] = -2; }},
        {"layout.modules_per_string", [](TArrayDescription& d) { d.Layout.ModulesPerString = 0; }},
        {"layout.strings", [](TArrayDescription& d) { d.Layout.Strings = -1; }},
        {"cells", [](TArrayDescription& d) { d.Cells.pop_back(); }},
        {"breakdown.Vbr", [](TArrayDescription& d) { d.Breakdown.Vbr = 0; }},
        {"breakdown.Vbr", [](TArrayDescription& d) { d.Breakdown.Vbr = spoilValue; }},
        {"breakdown.a", [](TArrayDescription& d) { d.Breakdown.a = -1e-4; }},
        {"breakdown.a", [](TArrayDescription& d) { d.Breakdown.a = 1e3; }},
        {"breakdown.m", [](TArrayDescription& d) { d.Breakdown.m = 0; }},
        {"bypass.forward_voltage", [](TArrayDescription& d) { d.Bypass.ForwardVoltage = 0.1; }},
        {"bypass.I0", [](TArrayDescription& d) { d.Bypass = {TBypassKind::Diode, 0, 0, 0.04}; }},
        {"bypass.a", [](TArrayDescription& d) { d.Bypass = {TBypassKind::Diode, 0, 1e-7, spoilValue}; }},
        {"cells[4].IL", [](TArrayDescription& d) { d.Cells[4].IL = spoilValue; }},
        {"cells[2].Rsh", [](TArrayDescription& d) { d.Cells[2].Rsh = -5; }},
        {"cells[0].a", [](TArrayDescription& d) { d.Cells[0].a = 0; }},
        {"cells[1].D2MuTau", [](TArrayDescription& d) { d.Cells[1].D2MuTau = spoilValue; }},
        {"cells[1].D2MuTau", [](TArrayDescription& d) { d.Cells[1].D2MuTau = -0.01; }},
        {"cells[1].D2MuTau", [](TArrayDescription& d) { d.Cells[1] = LossyCell, d.Cells[1].NsVbi = 0.02; }},
        {"cells[1].NsVbi", [](TArrayDescription& d) { d.Cells[1] = LossyCell, d.Cells[1].NsVbi = spoilValue; }},
        {"cells[5].Rsh", [](TArrayDescription& d) { d.Cells[5] = LossyCell, d.Cells[5].Rsh = HUGE_VAL; }},
    };
    for (double value : {nan, inf}) {
        spoilValue = value;
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.field);
            TArrayDescription d = Module({3, 3});
            c.spoil(d);
            try {
                SolveArray(d);
                ADD_FAILURE() << "solved";
            } catch (const EArrayError& e) {
                // The layout's own fields are the array's errors; a cell's
                // parameter is the one domain check's.
                EXPECT_FALSE(std::string(c.field).starts_with("cells["));
                EXPECT_EQ(e.Field, c.field);
                EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos);
            } catch (const EOutsideModel& e) {
                EXPECT_TRUE(std::string(c.field).starts_with("cells["));
                EXPECT_EQ(e.Parameter, c.field);
                EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos);
            }
        }
    }
}

}  // namespace
