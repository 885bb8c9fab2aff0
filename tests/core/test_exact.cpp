/*
 * Compares the exact solver's currents, figures and derivatives with a quad-precision solution of
 * the same diode equation. For a comparison a quad model is built from the same parameters, its
 * open-circuit voltage is solved first and handed to the current solves, and the error is taken in
 * quad before it is narrowed. Currents must lie within 1e-14 of the larger of |I| and Isc, figures
 * within 1e-12 of their own size. TCellParameters counts delivered current as negative and
 * TDiodeParameters as positive, so the reference changes sign between them. Parameters outside the
 * solvable range must be refused with the culprit named.
 */
#include "core/exact.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/shortest_text.h"
#include "core/sweep.h"
#include "tests/support/printed_value.h"
#include "tests/core/quad_reference.h"

namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Error of a double against the quad reference, in units in the last place
// of scale (the magnitude the accuracy is stated against).
double Ulps(double actual, quad expected, quad scale)
{
    // The spacing of doubles at scale: for 0.005, ilogb is −8 and one ulp is 2^−60, about 8.7e-19.
    // scale must not be 0, which has no exponent; the callers turn that case away first.
    const double ulp = std::ldexp(1.0, std::ilogb(static_cast<double>(scale)) - 52);
    return static_cast<double>(fabsq(quad(actual) - expected)) / ulp;
}

double Relative(double actual, quad expected)
{
    // expected must not be 0: the quotient would be NaN or infinite and any finite bound would
    // fail. Dark cells, whose Isc, Voc and Pmax are 0, are therefore compared with 0 directly.
    return static_cast<double>(fabsq((quad(actual) - expected) / expected));
}

struct TNamedCell {
    const char* name;
    TCellParameters p;
};

TCellParameters StartWith(void (*change)(TCellParameters&))
{
    // Works on a copy, so the start values stay untouched for the other cells. The change is a
    // plain function pointer, which a lambda without captures converts to.
    TCellParameters p = DefaultCellParameters;
    change(p);
    return p;
}

// Hand-picked cells over the regimes where a solution loses accuracy first.
const std::vector<TNamedCell>& HandPickedCells()
{
    // Fields run S, Jo, Jph, Rs, Rsh, n, T. Jph is a density, so 5.5 / 156 over 156 cm² gives 5.5
    // A; sixty cells in series become one diode by multiplying n by 60. The list is built once and
    // shared by reference.
    static const std::vector<TNamedCell> cells{
        {"start values", DefaultCellParameters},
        {"1 cm² at 35 mA/cm²", {1, 1e-13, 0.035, 0.5, 1e4, 1.2, 298.15}},
        {"156 cm² wafer at 5.5 A", {156, 5e-13, 5.5 / 156, 0.005, 50, 1.1, 298.15}},
        {"60-cell module as one diode", {156, 5e-13, 5.5 / 156, 0.3, 3000, 60 * 1.1, 298.15}},
        {"kiloampere array", {3e4, 1e-12, 0.04, 1e-5, 0.5, 1.3, 320}},
        {"nanoampere cell", {0.01, 1e-15, 1e-7, 1e3, 1e9, 1.5, 300}},
        {"Rs near 0", StartWith([](TCellParameters& p) { p.Rs = 1e-9; })},
        {"Rs exactly 0", StartWith([](TCellParameters& p) { p.Rs = 0; })},
        {"Rsh 1e12", StartWith([](TCellParameters& p) { p.Rsh = 1e12; })},
        {"large Rs", StartWith([](TCellParameters& p) { p.Rs = 1e4; })},
        {"dark cell", StartWith([](TCellParameters& p) { p.Jph = 0; })},
    };
    return cells;
}

// Voltages from reverse bias to far past Voc, in the cell's own scale.
std::vector<double> TestVoltages(const TQuadModel& m, quad Voc)
{
    // For the dark cell voc is 0 and the multiples of voc all fall on 0; the added multiples of vt
    // keep some points in forward bias there. At voc itself the current passes through 0, so only
    // Isc gives the error a scale.
    const double voc = static_cast<double>(Voc), vt = static_cast<double>(m.Vt);
    return {-10, -1, -0.2, 0, 1e-9, 0.3 * voc, 0.8 * voc, 0.95 * voc, voc, 1.05 * voc,
            voc + 5 * vt, voc + 20 * vt, 2 * voc + vt, 3 * voc + vt, 10};
}

// Worst error seen over one run, for the report line.
struct TWorst {
    double ulps = 0;
    std::string where;
    void See(double u, const std::string& at)
    {
        // Strictly greater, so the first of equal errors keeps its place. A NaN error compares
        // false and is not recorded; the bound checked beside it fails on NaN instead.
        if (u > ulps) {
            ulps = u;
            where = at;
        }
    }
};

// Checks ExactCurrent at every test voltage of one cell against the quad
// reference: within 1e-14 of max(|I|, Isc). Skips currents beyond the
// double range.
// ExactCurrents, which predicts each point from an anchor, is held to the
// same bound at the same voltages.
void CheckCurrents(const TCellParameters& p, const std::string& name, TWorst& worst)
{
    const TQuadModel m = QuadModel(p);
    const quad Voc = QuadOpenCircuitVoltage(m);
    // The model's current is negative while the cell delivers, so the sign is turned to get a
    // positive Isc for the scale.
    const quad Isc = -QuadCurrent(m, 0, Voc);
    for (double V : TestVoltages(m, Voc)) {
        const quad expected = QuadCurrent(m, V, Voc);
        // Quad still holds currents a double cannot: at n = 0.8 and 200 K Vt is 0.0138 V, so 10 V
        // without Rs means exp(725), past the double limit near exp(709), and the solver would
        // throw EOverflow.
        if (fabsq(expected) > quad(1e300))
            continue;
        // Near Voc the current is a small difference of large terms and cannot keep its own
        // relative digits, so the error is measured against Isc there.
        const quad scale = std::max(fabsq(expected), Isc);
        double batch;
        ExactCurrents(p, std::span<const double>(&V, 1), std::span<double>(&batch, 1));
        // Only a dark cell at exactly 0 V gets here. No relative bound exists at scale 0, so both
        // solvers must return 0 itself.
        if (scale == 0) {
            EXPECT_EQ(ExactCurrent(p, V), 0.0) << name << " at " << V;
            EXPECT_EQ(batch, 0.0) << name << " at " << V;
            continue;
        }
        for (const double I : {ExactCurrent(p, V), batch}) {
            const double ulps = Ulps(I, expected, scale);
            EXPECT_LE(static_cast<double>(fabsq(quad(I) - expected) / scale), 1e-14)
                << name << " at V = " << V << ": " << I << " against " << static_cast<double>(expected);
            worst.See(ulps, name + " at V = " + std::to_string(V));
        }
    }
}

TEST(ExactCurrent, HandPickedCellsAgreeWithQuadReference)
{
    TWorst worst;
    for (const TNamedCell& cell : HandPickedCells())
        CheckCurrents(cell.p, cell.name, worst);
    std::cout << "hand-picked cells: worst error " << worst.ulps << " ulp (" << worst.where << ")\n";
    RecordProperty("worst_ulps", std::to_string(worst.ulps));
}

TCellParameters RandomCell(std::mt19937_64& random)
{
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    // decades draws the exponent uniformly, so each power of ten is equally likely: decades(-2, 4)
    // spreads areas evenly from 0.01 to 1e4. Rs and Jph are 0 in about one draw of ten, a value
    // the logarithmic draw cannot give, and n stands for 60 cells in about one of five.
    auto decades = [&](double lo, double hi) { return std::pow(10.0, uniform(lo, hi)); };
    TCellParameters p;
    p.S = decades(-2, 4);
    p.Jo = decades(-20, -6);
    p.Jph = uniform(0, 1) < 0.1 ? 0 : decades(-9, -0.5);
    p.Rs = uniform(0, 1) < 0.1 ? 0 : decades(-9, 3);
    p.Rsh = decades(-1, 12);
    p.n = uniform(0.8, 2) * (uniform(0, 1) < 0.2 ? 60 : 1);
    p.T = uniform(200, 400);
    return p;
}

TEST(ExactCurrent, RandomCellsAgreeWithQuadReference)
{
    std::mt19937_64 random(20240611);
    TWorst worst;
    for (int k = 0; k < 2000; ++k) {
        const TCellParameters p = RandomCell(random);
        char name[200];
        // Seventeen significant digits restore each double exactly, so a failing cell can be typed
        // in again from the message.
        std::snprintf(name, sizeof name, "cell %d {%.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g}", k, p.S, p.Jo,
                      p.Jph, p.Rs, p.Rsh, p.n, p.T);
        CheckCurrents(p, name, worst);
        // The checks use EXPECT and would go on through all 2000 cells; the first failing cell is
        // enough to report.
        if (HasFailure())
            break;
    }
    std::cout << "random cells: worst error " << worst.ulps << " ulp (" << worst.where << ")\n";
    RecordProperty("worst_ulps", std::to_string(worst.ulps));
}

// The start Rs is 10 Ω, so 1e6 V drives about 1e5 A; the diode keeps only a volt or so for itself,
// which takes off about 0.1 A, well inside the tolerance of 1.
TEST(ExactCurrent, OverflowingCurrentIsAnOverflow)
{
    // Without Rs nothing limits the diode: exp(100 V/Vt) is far beyond range.
    EXPECT_THROW(ExactCurrent(StartWith([](TCellParameters& p) { p.Rs = 0; }), 100), EOverflow);
    // With Rs the current stays near V/Rs however far the voltage goes.
    EXPECT_NEAR(ExactCurrent(DefaultCellParameters, 1e6), 1e5, 1);
}

// --- Curves.

std::vector<double> ScanVoltages()
{
    // The step is added up rather than multiplied, so rounding gathers in v and decides whether
    // the end voltage itself is reached; callers take the size from the result.
    std::vector<double> V;
    for (double v = SweepStartVoltage; v <= SweepEndVoltage; v = v + SweepStep)
        V.push_back(v);
    return V;
}

// The whole curve against the reference, also in orders where each start
// predicts badly: reversed and shuffled.
TEST(ExactCurve, AgreesWithQuadReferenceInAnyOrder)
{
    const TCellParameters realCell{156, 5e-13, 5.5 / 156, 0.005, 50, 1.1, 298.15};
    for (const TCellParameters& p : {DefaultCellParameters, realCell}) {
        const TQuadModel m = QuadModel(p);
        const quad Voc = QuadOpenCircuitVoltage(m);
        const quad Isc = -QuadCurrent(m, 0, Voc);
        std::vector<double> V = ScanVoltages();
        // The rising list, the same list reversed, and a copy that the next line shuffles with a
        // fixed seed. Results follow the order they were asked in, so I[k] is compared at
        // order[k], not at V[k].
        std::vector<std::vector<double>> orders{V, {V.rbegin(), V.rend()}, V};
        std::shuffle(orders[2].begin(), orders[2].end(), std::mt19937_64(7));
        for (const std::vector<double>& order : orders) {
            std::vector<double> I(order.size());
            ExactCurve(p, order, I);
            for (std::size_t k = 0; k < order.size(); ++k) {
                const quad expected = QuadCurrent(m, order[k], Voc);
                ASSERT_LE(static_cast<double>(fabsq(quad(I[k]) - expected) / std::max(fabsq(expected), Isc)), 1e-14)
                    << "V = " << order[k];
            }
        }
    }
}

// A dense curve through every regime of each hand-picked cell, where the
// curve's points are solved in blocks from a prediction rather than one at a
// time like ExactCurrent: the same bound must hold at every point.
TEST(ExactCurve, HandPickedCellsAgreeWithQuadReference)
{
    TWorst worst;
    for (const TNamedCell& cell : HandPickedCells()) {
        const TQuadModel m = QuadModel(cell.p);
        const quad Voc = QuadOpenCircuitVoltage(m);
        const quad Isc = -QuadCurrent(m, 0, Voc);
        const double voc = static_cast<double>(Voc), vt = static_cast<double>(m.Vt);
        // From reverse bias through 0 and Voc to far forward bias, in steps
        // of a fraction of Vt so that the blocks see the knee.
        std::vector<double> V;
        // For the start values this runs from about −1.31 V to 1.69 V, so a step is 2.5 mV or a
        // tenth of Vt. A dark cell has voc 0 and gets −40 vt to 40 vt instead, a fifteenth of Vt
        // per step.
        const double from = -std::max(2 * voc, 40 * vt), to = voc + 40 * vt;
        for (int k = 0; k <= 1200; ++k)
            V.push_back(from + (to - from) * k / 1200);
        std::vector<double> I(V.size()), anchored(V.size());
        ExactCurve(cell.p, V, I);
        ExactCurrents(cell.p, V, anchored);  // each point from its anchor, not its neighbour
        for (std::size_t k = 0; k < V.size(); ++k) {
            const quad expected = QuadCurrent(m, V[k], Voc);
            const quad scale = std::max(fabsq(expected), Isc);
            // Neither case has a usable bound: the current leaves the double range, or the scale
            // to divide by is 0.
            if (fabsq(expected) > quad(1e300) || scale == 0)
                continue;
            for (const double current : {I[k], anchored[k]}) {
                const double ulps = Ulps(current, expected, scale);
                ASSERT_LE(static_cast<double>(fabsq(quad(current) - expected) / scale), 1e-14)
                    << cell.name << " at V = " << V[k] << ": " << current << " against "
                    << static_cast<double>(expected);
                worst.See(ulps, std::string(cell.name) + " at V = " + std::to_string(V[k]));
            }
        }
    }
    std::cout << "curves of hand-picked cells: worst error " << worst.ulps << " ulp (" << worst.where << ")\n";
    RecordProperty("worst_ulps", std::to_string(worst.ulps));
}

TEST(ExactCurve, SizeMismatchWritesNothing)
{
    const std::vector<double> V{0, 0.1, 0.2};
    // 42 is a marker no current of this cell comes near at these voltages: finding it in both
    // places afterwards shows that the sizes are compared before the first write.
    std::vector<double> I(2, 42.0);
    EXPECT_THAT([&] { ExactCurve(DefaultCellParameters, V, I); },
                ThrowsMessage<std::invalid_argument>(HasSubstr("3 voltages but room for 2")));
    EXPECT_EQ(I, std::vector<double>(2, 42.0));
}

// The scan settles where |trial − model| < SearchTolerance; since the
// residual grows at least as fast as the trial, its points lie within that
// tolerance of the exact curve.
TEST(ExactCurve, ScanPointsLieWithinTheScanTolerance)
{
    std::vector<TSweepPoint> scan;
    const TCellFigures scanFigures = RunSweep(DefaultCellParameters, [&](const TSweepPoint& p) { scan.push_back(p); });
    std::vector<double> V, I(scan.size());
    // The voltages are taken from the scan's own points, so both currents belong to identical
    // doubles rather than to recomputed ones.
    for (const TSweepPoint& point : scan)
        V.push_back(point.V);
    ExactCurve(DefaultCellParameters, V, I);
    for (std::size_t k = 0; k < scan.size(); ++k)
        ASSERT_LT(std::fabs(scan[k].I - I[k]), SearchTolerance) << "V = " << V[k];
    // The scan finds Voc only as finely as its voltage grid, so one step is the tolerance.
    EXPECT_NEAR(*ExactFigures(DefaultCellParameters).Voc, *scanFigures.Voc, SweepStep);
}

// --- Figures.

TEST(ExactFigures, StartValues)
{
    // Roc is the series resistance of 10 Ω plus the diode's own slope resistance at Voc, 5.1918 Ω,
    // which is close to Vt/Isc = 0.0259/0.005.
    const TCellFigures f = ExactFigures(DefaultCellParameters);
    EXPECT_TRUE(MatchesPrinted(*f.Voc, "0.6557801786"));
    EXPECT_TRUE(MatchesPrinted(*f.Roc, "15.1918"));
}

TEST(ExactFigures, AgreeWithQuadReference)
{
    for (const TNamedCell& cell : HandPickedCells()) {
        SCOPED_TRACE(cell.name);
        const TCellParameters& p = cell.p;
        const TQuadModel m = QuadModel(p);
        const TCellFigures f = ExactFigures(p);
        const TQuadFigures q = QuadFigures(m);
        // Rsc and Roc exist for a dark cell too, so they are checked outside the branch that skips
        // the rest.
        EXPECT_LE(Relative(f.Rsc, q.Rsc), 1e-12);
        ASSERT_TRUE(f.Voc && f.Roc);
        EXPECT_LE(Relative(*f.Roc, q.Roc), 1e-12);
        // In the dark the curve passes through the origin: Isc, Voc and Pmax must be 0 exactly,
        // and FF, which would be 0/0, must be absent.
        if (p.Jph == 0) {
            EXPECT_EQ(f.Isc, 0);
            EXPECT_EQ(*f.Voc, 0);
            EXPECT_EQ(f.Pmax, 0);
            EXPECT_FALSE(f.FF);
            EXPECT_EQ(f.Efficiency, 0);
            continue;
        }
        EXPECT_LE(Relative(f.Isc, q.Isc), 1e-12);
        EXPECT_LE(Relative(*f.Voc, q.Voc), 1e-12);
        EXPECT_LE(Relative(f.Pmax, q.Pmax), 1e-12);
        EXPECT_LE(Relative(f.Vmax, q.Vmax), 1e-12);
        EXPECT_LE(Relative(f.Imax, q.Imax), 1e-12);
        ASSERT_TRUE(f.FF);
        EXPECT_LE(Relative(*f.FF, q.Pmax / (q.Voc * q.Isc)), 1e-12);
        EXPECT_LE(Relative(f.Efficiency, q.Pmax / (quad(IncidentPowerDensity) * quad(p.S)) * 100), 1e-12);
    }
}

// --- Derivatives for the fit.

// dI/dθ from a central difference of the quad solution: with a relative
// step of 1e-12 both its truncation and its rounding stay near 1e-22.
quad QuadDerivative(TCellParameters p, double TCellParameters::*field, double V)
{
    const double x = p.*field;
    // The step is relative, so the parameter must not be 0: h would be 0 and the quotient 0/0.
    const quad h = quad(x) * quad(1e-12);
    auto currentWith = [&](quad value) {
        // QuadModel starts from doubles, which carry about 16 digits; a shift of 1e-12 put into p
        // would keep only some four of them. The shifted value therefore overwrites the model's
        // fields in quad. Jo, Jph, Rs, Rsh and n are handled; S and T have no branch.
        TQuadModel m = QuadModel(p);
        // Re-derive the model with the shifted parameter in quad.
        const quad S = p.S, Jo = field == &TCellParameters::Jo ? value : quad(p.Jo),
                   Jph = field == &TCellParameters::Jph ? value : quad(p.Jph);
        m.Is = Jo * S;
        m.Iph = Jph * S;
        if (field == &TCellParameters::Rs)
            m.Rs = value;
        if (field == &TCellParameters::Rsh)
            m.Rsh = value;
        if (field == &TCellParameters::n)
            m.Vt = value * quad(BoltzmannConstant) * quad(p.T) / quad(ElementaryCharge);
        // Voc moves with the parameter, so it is solved again for the shifted model rather than
        // taken from outside.
        return QuadCurrent(m, V, QuadOpenCircuitVoltage(m));
    };
    return (currentWith(quad(x) + h) - currentWith(quad(x) - h)) / (2 * h);
}

TEST(CurrentSensitivity, MatchesQuadDifferences)
{
    using Field = double TCellParameters::*;
    // Each row pairs a parameter with the result that must be the current's derivative to it, both
    // as member pointers, so one loop serves all five.
    const struct {
        const char* name;
        Field field;
        double TCurrentSensitivity::*result;
    } parameters[] = {
        {"Jo", &TCellParameters::Jo, &TCurrentSensitivity::dJo},
        {"Jph", &TCellParameters::Jph, &TCurrentSensitivity::dJph},
        {"Rs", &TCellParameters::Rs, &TCurrentSensitivity::dRs},
        {"Rsh", &TCellParameters::Rsh, &TCurrentSensitivity::dRsh},
        {"n", &TCellParameters::n, &TCurrentSensitivity::dn},
    };
    const TCellParameters cells[] = {DefaultCellParameters, {156, 5e-13, 5.5 / 156, 0.005, 50, 1.1, 298.15}};
    for (const TCellParameters& p : cells) {
        const TCellFigures figures = ExactFigures(p);
        const double Voc = *figures.Voc;
        for (double V : {-0.5, 0.0, 0.7 * Voc, Voc, 1.2 * Voc}) {
            const double I = ExactCurrent(p, V);
            const TCurrentSensitivity s = CurrentSensitivity(p, V, I);
            for (const auto& parameter : parameters) {
                SCOPED_TRACE(std::string(parameter.name) + " at V = " + std::to_string(V));
                const quad expected = QuadDerivative(p, parameter.field, V);
                // Where a derivative is tiny (dI/dRs at I ≈ 0), its error is
                // measured against what moves the current visibly: the
                // current's scale per relative change of the parameter.
                const quad floor = quad(std::max(std::fabs(I), figures.Isc)) / quad(p.*parameter.field);
                const quad error = fabsq(quad(s.*parameter.result) - expected) / std::max(fabsq(expected), floor);
                EXPECT_LE(static_cast<double>(error), 1e-10)
                    << s.*parameter.result << " against " << static_cast<double>(expected);
            }
        }
    }
}

TEST(DifferentialResistance, MatchesQuadSlopeOfTheCurve)
{
    const TCellParameters p = DefaultCellParameters;
    const TQuadModel m = QuadModel(p);
    const quad Voc = QuadOpenCircuitVoltage(m);
    for (double V : {-1.0, 0.0, 0.5, 0.656, 0.9}) {
        // V ± 1e-12 is formed in quad; as doubles near 1 the shift would keep only about four
        // digits. The function returns a resistance, so it is held to the reciprocal of dI/dV.
        const quad h = quad(1e-12);
        const quad slope = (QuadCurrent(m, V + h, Voc) - QuadCurrent(m, V - h, Voc)) / (2 * h);
        EXPECT_LE(Relative(DifferentialResistance(p, V, ExactCurrent(p, V)), 1 / slope), 1e-12) << "V = " << V;
    }
    // Where the exponential overflows only the series resistance is left.
    EXPECT_EQ(DifferentialResistance(p, 1e6, 0), p.Rs);
}

// --- The five diode parameters, generator convention.

struct TNamedDiode {
    const char* name;
    TDiodeParameters p;
};

const std::vector<TNamedDiode>& HandPickedDiodes()
{
    // Fields run IL, I0, Rs, Rsh, a, with currents instead of densities and a in place of n and T.
    // An infinite Rsh means no shunt and is accepted here, whereas the cell parameters must have a
    // finite one.
    static const std::vector<TNamedDiode> diodes{
        {"60-cell module", {9.0, 1e-10, 0.3, 300, 1.6}},
        {"module without shunt", {9.0, 1e-10, 0.3, INFINITY, 1.6}},
        {"no shunt, Rs = 0", {9.0, 1e-10, 0, INFINITY, 1.6}},
        {"cell, small a", {0.035, 1e-13, 0.5, 1e4, 0.0257}},
        {"dark, no shunt", {0, 1e-10, 0.3, INFINITY, 1.6}},
        {"string of 1000 V", {10, 1e-9, 5, 1e4, 30}},
    };
    return diodes;
}

// The generator-convention current is minus the model's current, within the
// cell functions' promise: 1e-14 of max(|I|, Isc) for currents, 1e-12 for
// figures.
TEST(ExactDiode, AgreesWithQuadReference)
{
    for (const TNamedDiode& diode : HandPickedDiodes()) {
        SCOPED_TRACE(diode.name);
        const TDiodeParameters& p = diode.p;
        const TQuadModel m = QuadModel(p);
        const quad Voc = QuadOpenCircuitVoltage(m);
        const quad Isc = -QuadCurrent(m, 0, Voc);
        // A dark diode has Voc 0, so 10 a gives the range its width: for a = 1.6 span is 16 and
        // the points run from −16 to 48, with k = 100 exactly at 0.
        const double span = std::max(static_cast<double>(Voc), 10 * p.a);
        std::vector<double> V;
        for (int k = 0; k <= 400; ++k)
            V.push_back(-span + (2 * span + 20 * p.a) * k / 400);
        std::vector<double> I(V.size()), anchored(V.size());
        ExactCurve(p, V, I);
        ExactCurrents(p, V, anchored);
        for (std::size_t k = 0; k < V.size(); ++k) {
            // Delivered current is positive for diode parameters but negative in the quad model,
            // hence the minus.
            const quad expected = -QuadCurrent(m, V[k], Voc);
            const quad scale = std::max(fabsq(expected), Isc);
            // Reached by the dark diode at V = 0, where no relative error is defined.
            if (scale == 0) {
                ASSERT_EQ(I[k], 0) << "curve at V = " << V[k];
                ASSERT_EQ(anchored[k], 0) << "currents at V = " << V[k];
                continue;
            }
            ASSERT_LE(static_cast<double>(fabsq(quad(I[k]) - expected) / scale), 1e-14) << "curve at V = " << V[k];
            ASSERT_LE(static_cast<double>(fabsq(quad(anchored[k]) - expected) / scale), 1e-14)
                << "currents at V = " << V[k];
            ASSERT_LE(static_cast<double>(fabsq(quad(ExactCurrent(p, V[k])) - expected) / scale), 1e-14)
                << "current at V = " << V[k];
        }
        const TDiodeFigures f = ExactFigures(p);
        const TQuadFigures q = QuadFigures(m);
        EXPECT_LE(Relative(f.Rsc, q.Rsc), 1e-12);
        // These figures are plain numbers, so in the dark FF is 0 rather than absent as for a
        // cell. Short circuit and open circuit are then the same point, the origin, so Roc must
        // equal Rsc exactly.
        if (p.IL == 0) {
            EXPECT_EQ(f.Isc, 0);
            EXPECT_EQ(f.Voc, 0);
            EXPECT_EQ(f.Pmax, 0);
            EXPECT_EQ(f.FF, 0);
            EXPECT_EQ(f.Roc, f.Rsc);
            continue;
        }
        EXPECT_LE(Relative(f.Isc, q.Isc), 1e-12);
        EXPECT_LE(Relative(f.Voc, q.Voc), 1e-12);
        EXPECT_LE(Relative(f.Pmax, q.Pmax), 1e-12);
        EXPECT_LE(Relative(f.Vmp, q.Vmax), 1e-12);
        EXPECT_LE(Relative(f.Imp, q.Imax), 1e-12);
        EXPECT_LE(Relative(f.FF, q.Pmax / (q.Voc * q.Isc)), 1e-12);
        EXPECT_LE(Relative(f.Roc, q.Roc), 1e-12);
    }
}

// ExactCurrents solves each voltage from an anchor its voltage alone picks:
// whole, one by one, reversed or in pieces of a few points, the same bits,
// also across anchors, at the dark origin and where the anchor's own
// current overflows.
TEST(ExactDiode, CurrentsDependOnTheirOwnVoltageAlone)
{
    // A copy, because this test adds a diode of its own and the shared list must stay as it is for
    // the others.
    std::vector<TNamedDiode> diodes = HandPickedDiodes();
    diodes.push_back({"steep: a 1 mV, Rs 10", {1, 1e-12, 10, 1e3, 1e-3}});
    for (const TNamedDiode& diode : diodes) {
        SCOPED_TRACE(diode.name);
        std::mt19937_64 random(11);
        // The 10 a keeps the range open for a dark diode, whose Voc is 0. The fixed voltages cover
        // both zeros, a value next to 0 and plus and minus voc; the random ones reach 1.2 times as
        // far.
        const double voc = ExactFigures(diode.p).Voc + 10 * diode.p.a;
        std::vector<double> V{0, -0.0, 1e-300, voc, -voc};
        for (int k = 0; k < 500; ++k)
            V.push_back(std::uniform_real_distribution<double>(-1.2, 1.2)(random) * voc);
        std::vector<double> whole(V.size()), reversed(V.size()), pieces(V.size());
        ExactCurrents(diode.p, V, whole);
        std::vector<double> backwards(V.rbegin(), V.rend());
        ExactCurrents(diode.p, backwards, reversed);
        // There are 505 voltages, so 168 pieces hold three and the last holds one; min keeps that
        // one from reaching past the end. V and pieces are cut at the same place, so each result
        // lands at the index of its voltage.
        for (std::size_t k = 0; k < V.size(); k += 3) {
            const std::size_t n = std::min<std::size_t>(3, V.size() - k);
            ExactCurrents(diode.p, std::span<const double>(V).subspan(k, n), std::span<double>(pieces).subspan(k, n));
        }
        for (std::size_t k = 0; k < V.size(); ++k) {
            ASSERT_EQ(whole[k], pieces[k]) << "V = " << V[k];
            // The result for V[k] stands at the mirrored index: for k = 0 it is the last one in
            // reversed.
            ASSERT_EQ(whole[k], reversed[V.size() - 1 - k]) << "V = " << V[k];
            double one;
            ExactCurrents(diode.p, std::span<const double>(&V[k], 1), std::span<double>(&one, 1));
            ASSERT_EQ(whole[k], one) << "V = " << V[k];
        }
    }
}

// A cell and the diode it describes give the same curve with the sign turned.
TEST(ExactDiode, CellAndItsDiodeGiveOneCurve)
{
    const TCellParameters c = DefaultCellParameters;
    // The area turns both densities into currents, and n·k·T/q is the diode's a. Both functions
    // then describe one equation, apart from the rounding of these products.
    const TDiodeParameters d{c.Jph * c.S, c.Jo * c.S, c.Rs, c.Rsh, c.n * BoltzmannConstant * c.T / ElementaryCharge};
    const TCellFigures cf = ExactFigures(c);
    const TDiodeFigures df = ExactFigures(d);
    EXPECT_LE(std::fabs(df.Voc - *cf.Voc), 1e-12 * *cf.Voc);
    EXPECT_LE(std::fabs(df.Pmax - cf.Pmax), 1e-12 * cf.Pmax);
    // The two currents have opposite signs, so their sum must vanish. The second term of the bound
    // adds room in proportion to the current itself.
    for (double V : {-0.2, 0.0, 0.4, 0.7})
        EXPECT_LE(std::fabs(ExactCurrent(d, V) + ExactCurrent(c, V)), 1e-14 * cf.Isc + 1e-15 * std::fabs(ExactCurrent(c, V)));
    // Turning the sign of a current of 0 would give −0, which compares equal to 0, so the sign bit
    // itself is read: the dark diode at 0 V must return +0.
    EXPECT_EQ(std::signbit(ExactCurrent(TDiodeParameters{0, 1e-10, 0.3, INFINITY, 1.6}, 0)), false);
}

TEST(ExactDiode, EachFailingConditionIsNamed)
{
    const TDiodeParameters good{9.0, 1e-10, 0.3, 300, 1.6};
    // Each row spoils the good diode in one place. Rsh may be infinite, so NaN and −inf are
    // answered with the rule that it must be greater than 0, while an infinite Rs or a is told to
    // be finite. The last four rows are positive and finite but too extreme to compute with.
    const struct {
        TDiodeParameters p;
        const char* parameter;
        const char* message;
    } cases[] = {
        {{-1, 1e-10, 0.3, 300, 1.6}, "IL", "IL must be 0 or greater (it is -1)."},
        {{NAN, 1e-10, 0.3, 300, 1.6}, "IL", "IL must be a finite number (it is nan)."},
        {{9, 0, 0.3, 300, 1.6}, "I0", "I0 must be greater than 0 (it is 0)."},
        {{9, 1e-10, -0.3, 300, 1.6}, "Rs", "Rs must be 0 or greater (it is -0.3)."},
        {{9, 1e-10, INFINITY, 300, 1.6}, "Rs", "Rs must be a finite number (it is inf)."},
        {{9, 1e-10, 0.3, 0, 1.6}, "Rsh", "Rsh must be greater than 0 (it is 0)."},
        {{9, 1e-10, 0.3, NAN, 1.6}, "Rsh", "Rsh must be greater than 0 (it is nan)."},
        {{9, 1e-10, 0.3, -INFINITY, 1.6}, "Rsh", "Rsh must be greater than 0 (it is -inf)."},
        {{9, 1e-10, 0.3, 300, 0}, "a", "a must be greater than 0 (it is 0)."},
        {{9, 1e-10, 0.3, 300, INFINITY}, "a", "a must be a finite number (it is inf)."},
        {{9, 1e-310, 0.3, 300, 1.6}, "I0", "is too small to compute"},
        {{1e-310, 1e-10, 0.3, 300, 1.6}, "IL", "is too small to compute"},
        {{1e300, 1e-10, 0.3, 300, 1.6}, "IL", "IL/I0 is too large"},
        {{9, 1e-10, 0.3, 300, 1e-310}, "a", "is too small to compute"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_THAT([&] { ExactCurrent(c.p, 0.5); }, ThrowsMessage<EOutsideModel>(HasSubstr(c.message)));
        EXPECT_THAT([&] { ExactFigures(c.p); }, ThrowsMessage<EOutsideModel>(HasSubstr(c.message)));
        try {
            // The matchers above see only the message; the direct call gives access to the
            // exception's Parameter, which must name the field exactly.
            CheckModelDomain(c.p);
            ADD_FAILURE() << "accepted";
        } catch (const EOutsideModel& e) {
            EXPECT_EQ(e.Parameter, c.parameter);
        }
    }
    // With a good diode the voltage is the one thing left to refuse.
    EXPECT_THAT([&] { ExactCurrent(good, NAN); }, ThrowsMessage<EOutsideModel>(HasSubstr("V must be a finite number")));
}

// --- Every accepted input: the figures within the promise, or a refusal.

// The physical properties every set of figures has: finite, Pmax ≥ 0,
// 0 ≤ Vmax ≤ Voc, 0 ≤ FF ≤ 1.
void ExpectConsistent(const TCellFigures& f)
{
    for (double x : {f.Isc, f.Pmax, f.Vmax, f.Imax, f.Rsc, f.Efficiency})
        EXPECT_TRUE(std::isfinite(x)) << x;
    // ASSERT, because the lines below read both optionals; a failure leaves this function only,
    // not the test that called it.
    ASSERT_TRUE(f.Voc && f.Roc);
    EXPECT_TRUE(std::isfinite(*f.Voc) && std::isfinite(*f.Roc));
    EXPECT_GE(f.Pmax, 0);
    EXPECT_GE(f.Vmax, 0);
    EXPECT_LE(f.Vmax, *f.Voc);
    // FF may be absent, as for a dark cell, and is then not judged.
    if (f.FF) {
        EXPECT_GE(*f.FF, 0);
        EXPECT_LE(*f.FF, 1);
    }
}

// The figures against the reference parametrised by the current, which
// holds its digits where Rs or Rsh keep Isc far below Iph.
void ExpectFiguresAgree(const TCellFigures& f, const TQuadModel& m, double S)
{
    const TQuadFigures q = QuadFiguresByCurrent(m);
    EXPECT_LE(Relative(f.Rsc, q.Rsc), 1e-12);
    EXPECT_LE(Relative(*f.Roc, q.Roc), 1e-12);
    // A dark cell has only the two resistances to compare: its other figures are 0 and would make
    // Relative divide by 0.
    if (m.Iph == 0)
        return;
    EXPECT_LE(Relative(f.Isc, q.Isc), 1e-12);
    EXPECT_LE(Relative(*f.Voc, q.Voc), 1e-12);
    EXPECT_LE(Relative(f.Pmax, q.Pmax), 1e-12);
    EXPECT_LE(Relative(f.Vmax, q.Vmax), 1e-12);
    EXPECT_LE(Relative(f.Imax, q.Imax), 1e-12);
    ASSERT_TRUE(f.FF);
    EXPECT_LE(Relative(*f.FF, q.Pmax / (q.Voc * q.Isc)), 1e-12);
    EXPECT_LE(Relative(f.Efficiency, q.Pmax / (quad(IncidentPowerDensity) * quad(S)) * 100), 1e-12);
}

// Inputs far outside physical cells, where an area, a resistance or a
// current density pushes one quantity to the edge of the double range.
// Each either gives figures within the promise or is refused by name.
TEST(ExactFigures, ExtremeInputsAgreeOrAreRefusedByName)
{
    auto cell = [](void (*change)(TCellParameters&)) {
        // A base cell of 3.5 A from 100 cm², which each row then changes. With S at 1e14 Iph is
        // 3.5e12 A, yet about 0.75 V on the diode over 0.005 Ω lets only some 150 A flow at short
        // circuit.
        TCellParameters p{100, 1e-12, 0.035, 0.005, 100, 1.2, 298};
        change(p);
        return p;
    };
    // A refusal must name the parameter that is out of range. The last row has two: T at 1e250 is
    // refused on its own in the row before, but beside a Jph of 1e280 it is Jph that must be
    // named.
    const struct {
        const char* name;
        TCellParameters p;
        const char* refused;  // the parameter named, or nullptr for figures
    } cases[] = {
        {"S 1e14: Rs holds Isc at 1e-10 of Iph", cell([](TCellParameters& p) { p.S = 1e14; }), nullptr},
        {"S 1e20", cell([](TCellParameters& p) { p.S = 1e20; }), nullptr},
        {"S 1e300", cell([](TCellParameters& p) { p.S = 1e300; }), "S"},
        {"Rs 1e3", cell([](TCellParameters& p) { p.Rs = 1e3; }), nullptr},
        {"Rs 1e20", cell([](TCellParameters& p) { p.Rs = 1e20; }), nullptr},
        {"Rs 1e150", cell([](TCellParameters& p) { p.Rs = 1e150; }), "Rs"},
        {"Rs 1e300", cell([](TCellParameters& p) { p.Rs = 1e300; }), "Rs"},
        {"Rsh 1e-5", cell([](TCellParameters& p) { p.Rsh = 1e-5; }), nullptr},
        {"Rsh 1e-300", cell([](TCellParameters& p) { p.Rsh = 1e-300; }), "Rsh"},
        {"Jo 1e300", cell([](TCellParameters& p) { p.Jo = 1e300; }), "Jo"},
        {"Jo 1e-300", cell([](TCellParameters& p) { p.Jo = 1e-300; }), nullptr},
        {"Jph 1e-300", cell([](TCellParameters& p) { p.Jph = 1e-300; }), "Jph"},
        {"Jph 1e-28", cell([](TCellParameters& p) { p.Jph = 1e-28; }), nullptr},
        {"Jph 1e-140", cell([](TCellParameters& p) { p.Jph = 1e-140; }), "Jph"},
        {"n 1e-5", cell([](TCellParameters& p) { p.n = 1e-5; }), nullptr},
        {"T 1e25", cell([](TCellParameters& p) { p.T = 1e25; }), nullptr},
        {"T 1e250", cell([](TCellParameters& p) { p.T = 1e250; }), "T"},
        {"Jph 1e280 and T 1e250", cell([](TCellParameters& p) { p.Jph = 1e280, p.T = 1e250; }), "Jph"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refused) {
            try {
                ExactFigures(c.p);
                ADD_FAILURE() << "not refused";
            } catch (const EOutsideModel& e) {
                EXPECT_EQ(e.Parameter, c.refused) << e.what();
                EXPECT_THAT(e.what(), HasSubstr(c.refused));
            }
            continue;
        }
        const TCellFigures f = ExactFigures(c.p);
        ExpectConsistent(f);
        ExpectFiguresAgree(f, QuadModel(c.p), c.p.S);
    }
}

// The current at voltages through every regime against the current-
// parametrised reference: within 1e-14 of max(|I|, Isc).
void ExpectCurrentsAgree(const TCellParameters& p, const std::string& name)
{
    const TQuadModel m = QuadModel(p);
    const quad Voc = QuadOpenCircuitVoltage(m);
    const quad Isc = -QuadCurrentByCurrent(m, 0, Voc);
    const double voc = static_cast<double>(Voc), vt = static_cast<double>(m.Vt);
    // A dark cell has voc 0, which would put four of the five voltages on 0, so multiples of vt
    // take their place.
    const std::vector<double> voltages = m.Iph == 0 ? std::vector<double>{-vt, 0, vt, 10 * vt}
                                                     : std::vector<double>{-voc, 0, 0.5 * voc, voc, voc + 3 * vt};
    std::vector<double> curve(voltages.size()), anchored(voltages.size());
    // An overflow ends the whole batch, and ExactCurve and ExactCurrents share this flag. It is
    // judged in the loop, at the first point whose current a normal double holds, and is let pass
    // if there is no such point.
    bool curveFailed = false;
    try {
        ExactCurve(p, voltages, curve);
        ExactCurrents(p, voltages, anchored);
    } catch (const EOverflow&) {
        curveFailed = true;
    }
    for (std::size_t k = 0; k < voltages.size(); ++k) {
        const double V = voltages[k];
        const quad expected = QuadCurrentByCurrent(m, V, Voc);
        const quad scale = std::max(fabsq(expected), Isc);
        if (fabsq(expected) > quad(DBL_MAX))
            continue;
        // Below DBL_MIN doubles lose digits step by step, so a relative bound cannot hold; the
        // result only has to stay as small.
        if (scale < quad(DBL_MIN)) {  // zero, or below what a double holds
            ASSERT_LE(std::fabs(ExactCurrent(p, V)), DBL_MIN) << name << " at V = " << V;
            continue;
        }
        ASSERT_FALSE(curveFailed) << name;
        const double I = ExactCurrent(p, V);
        ASSERT_LE(static_cast<double>(fabsq(quad(I) - expected) / scale), 1e-14)
            << name << " at V = " << V << ": " << I << " against " << static_cast<double>(expected);
        ASSERT_LE(static_cast<double>(fabsq(quad(curve[k]) - expected) / scale), 1e-14)
            << name << " curve at V = " << V << ": " << curve[k] << " against " << static_cast<double>(expected);
        ASSERT_LE(static_cast<double>(fabsq(quad(anchored[k]) - expected) / scale), 1e-14)
            << name << " currents at V = " << V << ": " << anchored[k] << " against "
            << static_cast<double>(expected);
    }
}

// Every input the cell functions accept, drawn log-uniformly over every
// decade a double reaches (Rs and Jph also exactly 0): refused with
// EOutsideModel, or figures and currents within the promise and physically
// consistent. Half the draws stay within 45 decades of 1, so that the
// verified range (derived quantities within 1e±30) is reached often.
class DeepExactEveryDecade : public ::testing::TestWithParam<int> {};

TEST_P(DeepExactEveryDecade, FiguresAndCurrentsAgreeOrAreRefused)
{
    // The parameters 0 to 3 give seeds 9000 to 9003, so the four instances draw different cells
    // and each can be run again alone.
    std::mt19937_64 random(9000 + GetParam());
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    bool near = false;
    // near is captured by reference, so the range follows the value set at the top of each round.
    // The wide range stops at 1e-307 and 1e308 so that no draw is subnormal or infinite.
    auto decades = [&] { return near ? std::pow(10.0, uniform(-45, 45)) : std::pow(10.0, uniform(-307, 308)); };
    int accepted = 0, refused = 0;
    for (int k = 0; k < 4000; ++k) {
        near = k % 2 == 0;
        // Inside braces the draws are made from left to right, in the order of the fields;
        // arguments in parentheses would leave that order open, and the cells could differ between
        // compilers.
        TCellParameters p{decades(), decades(), uniform(0, 1) < 0.05 ? 0 : decades(),
                          uniform(0, 1) < 0.05 ? 0 : decades(), decades(), decades(), decades()};
        char name[240];
        std::snprintf(name, sizeof name, "{%.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g}", p.S, p.Jo, p.Jph, p.Rs,
                      p.Rsh, p.n, p.T);
        SCOPED_TRACE(name);
        TCellFigures f;
        // Only EOutsideModel counts as a refusal, and its handler has to stand first because it is
        // a std::exception too. Anything else, such as EOverflow, is a failure.
        try {
            f = ExactFigures(p);
        } catch (const EOutsideModel& e) {
            EXPECT_THAT(e.what(), HasSubstr(e.Parameter));
            ++refused;
            continue;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "ExactFigures threw " << e.what();
            break;
        }
        ++accepted;
        ExpectConsistent(f);
        ExpectFiguresAgree(f, QuadModel(p), p.S);
        // ExpectCurrentsAgree catches EOverflow around the two batches only; one thrown by a
        // single ExactCurrent arrives here and counts as a failure.
        try {
            ExpectCurrentsAgree(p, name);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "a current threw " << e.what();
        }
        // A failed ASSERT in a helper only returns to this loop, so HasFailure is what ends the
        // run at the first bad cell.
        if (HasFailure())
            break;
    }
    // The counts tell how many draws were compared in full and how many were only refused.
    std::cout << accepted << " accepted, " << refused << " refused\n";
}

INSTANTIATE_TEST_SUITE_P(Seeds, DeepExactEveryDecade, ::testing::Range(0, 4));

// --- The domain.

TEST(ExactModelDomain, EachFailingConditionIsNamed)
{
    // Where a product of two parameters fails, the more extreme factor is blamed: Jph·S beyond the
    // range names S for 1e10·1e300 and Jph for 1e300·1e10. With n and T both at 1e300 the name is
    // n. Some messages are given only from the middle on, since HasSubstr needs no more.
    const struct {
        void (*change)(TCellParameters&);
        const char* parameter;
        const char* message;
    } cases[] = {
        {[](TCellParameters& p) { p.S = 0; }, "S", "S must be greater than 0 (it is 0)."},
        {[](TCellParameters& p) { p.Jo = -1e-13; }, "Jo", "Jo must be greater than 0 (it is -1e-13)."},
        {[](TCellParameters& p) { p.Jph = -0.01; }, "Jph", "Jph must be 0 or greater (it is -0.01)."},
        {[](TCellParameters& p) { p.Rs = -1; }, "Rs", "Rs must be 0 or greater (it is -1)."},
        {[](TCellParameters& p) { p.Rsh = -5; }, "Rsh", "Rsh must be greater than 0 (it is -5)."},
        {[](TCellParameters& p) { p.n = 0; }, "n", "n must be greater than 0 (it is 0)."},
        {[](TCellParameters& p) { p.T = -300; }, "T", "T must be greater than 0 (it is -300)."},
        {[](TCellParameters& p) { p.Rsh = INFINITY; }, "Rsh", "Rsh must be a finite number (it is inf)."},
        {[](TCellParameters& p) { p.Jo = NAN; }, "Jo", "Jo must be a finite number (it is nan)."},
        {[](TCellParameters& p) { p.Jo = 1e-300, p.S = 1e-10; }, "Jo", "A) is too small to compute; increase Jo or S."},
        {[](TCellParameters& p) { p.Jph = 1e10, p.S = 1e300; }, "S", "Jph·S (the photocurrent) exceeds the number range"},
        {[](TCellParameters& p) { p.Jph = 1e300, p.S = 1e10; }, "Jph", "Jph·S (the photocurrent) exceeds the number range"},
        {[](TCellParameters& p) { p.S = 1e-300; }, "S", "A) is too small to compute; increase Jo or S."},
        {[](TCellParameters& p) { p.T = 1e-300; }, "T", "is too small to compute; increase n or T."},
        {[](TCellParameters& p) { p.Jph = 1e-310; }, "Jph", "Jph·S (the photocurrent, 5e-311 A) is too small"},
        {[](TCellParameters& p) { p.n = 1e-290; }, "n", "is too small to compute; increase n or T."},
        {[](TCellParameters& p) { p.n = 1e300, p.T = 1e300; }, "n", "n·k·T/q (the thermal voltage) exceeds the number range"},
        {[](TCellParameters& p) { p.Rsh = 1e-310; }, "Rsh", "Rsh is too small to compute (it is 1e-310)"},
        {[](TCellParameters& p) { p.Rs = 1e300, p.Rsh = 1e-10; }, "Rs", "Rs/Rsh exceeds the number range"},
        {[](TCellParameters& p) { p.Jo = 1e-290, p.Jph = 1e20; }, "Jph", "Jph/Jo is too large"},
    };
    for (const auto& c : cases) {
        const TCellParameters p = StartWith(c.change);
        SCOPED_TRACE(c.message);
        EXPECT_THAT([&] { ExactCurrent(p, 0.5); }, ThrowsMessage<EOutsideModel>(HasSubstr(c.message)));
        EXPECT_THAT([&] { ExactFigures(p); }, ThrowsMessage<EOutsideModel>(HasSubstr(c.message)));
        try {
            CheckModelDomain(p);
            ADD_FAILURE() << "accepted";
        } catch (const EOutsideModel& e) {
            EXPECT_EQ(e.Parameter, c.parameter);
        }
    }
}

TEST(ExactModelDomain, NonFiniteVoltageIsNamed)
{
    EXPECT_THAT([] { ExactCurrent(DefaultCellParameters, NAN); },
                ThrowsMessage<EOutsideModel>(HasSubstr("V must be a finite number (it is nan).")));
    // The bad voltage stands second, so a check of the first one alone would not do.
    const std::vector<double> V{0, INFINITY};
    std::vector<double> I(2);
    EXPECT_THAT([&] { ExactCurve(DefaultCellParameters, V, I); },
                ThrowsMessage<EOutsideModel>(HasSubstr("V must be a finite number (it is inf).")));
    EXPECT_THAT([] { CurrentSensitivity(DefaultCellParameters, -INFINITY, 0); },
                ThrowsMessage<EOutsideModel>(HasSubstr("V must be a finite number (it is -inf).")));
}

TEST(ExactModelDomain, EdgesOfTheDomainAreAccepted)
{
    // Jph = 0 and Rs = 0 are inside: a dark cell, an ideal contact.
    EXPECT_NO_THROW(ExactFigures(StartWith([](TCellParameters& p) { p.Jph = 0, p.Rs = 0; })));
}

// −0 typed for a parameter that may be 0 is that 0: the same figures and
// currents to the bit, not a refusal that blames another parameter.
TEST(ExactModelDomain, NegativeZeroIsZero)
{
    // The setter takes the zero as an argument, so one row changes both copies in the same way and
    // only the sign differs.
    const struct {
        const char* name;
        void (*zero)(TCellParameters&, double);
    } cellCases[] = {
        {"Rs", [](TCellParameters& p, double z) { p.Rs = z; }},
        {"Jph", [](TCellParameters& p, double z) { p.Jph = z; }},
        {"Rs and Jph", [](TCellParameters& p, double z) { p.Rs = z, p.Jph = z; }},
    };
    for (const auto& c : cellCases) {
        SCOPED_TRACE(c.name);
        TCellParameters plus = DefaultCellParameters, minus = DefaultCellParameters;
        c.zero(plus, 0.0);
        c.zero(minus, -0.0);
        // As doubles 0 and −0 compare equal, so a plain comparison could not show a sign that
        // slips through; the figures are compared by their ShortestText instead.
        const TCellFigures a = ExactFigures(plus), b = ExactFigures(minus);
        EXPECT_EQ(ShortestText(a.Isc), ShortestText(b.Isc));
        EXPECT_EQ(ShortestText(*a.Voc), ShortestText(*b.Voc));
        EXPECT_EQ(ShortestText(a.Pmax), ShortestText(b.Pmax));
        EXPECT_EQ(ShortestText(a.Rsc), ShortestText(b.Rsc));
        for (double V : {-0.2, 0.0, 0.5, 0.7})
            EXPECT_EQ(ShortestText(ExactCurrent(plus, V)), ShortestText(ExactCurrent(minus, V)));
    }
    const struct {
        const char* name;
        TDiodeParameters plus, minus;
    } diodeCases[] = {
        {"Rs", {9, 1e-10, 0.0, 300, 1.6}, {9, 1e-10, -0.0, 300, 1.6}},
        {"IL", {0.0, 1e-10, 0.3, 300, 1.6}, {-0.0, 1e-10, 0.3, 300, 1.6}},
    };
    for (const auto& c : diodeCases) {
        SCOPED_TRACE(c.name);
        const TDiodeFigures a = ExactFigures(c.plus), b = ExactFigures(c.minus);
        EXPECT_EQ(ShortestText(a.Isc), ShortestText(b.Isc));
        EXPECT_EQ(ShortestText(a.Voc), ShortestText(b.Voc));
        EXPECT_EQ(ShortestText(a.Pmax), ShortestText(b.Pmax));
        EXPECT_EQ(ShortestText(a.Rsc), ShortestText(b.Rsc));
    }
}

}  // namespace
