// The correction procedures against their equations evaluated in quad
// precision, over random curves, conditions and coefficients, with points
// placed where the terms cancel; their refusals; the figures read off a
// curve.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "core/exact.h"
#include "core/module.h"
#include "fit/translation.h"
#include "translation_module.h"
#include "translation_reference.h"

namespace {

using ::testing::HasSubstr;

constexpr TTranslationProcedure Procedures[] = {TTranslationProcedure::One, TTranslationProcedure::Two2009,
                                                TTranslationProcedure::Two2021, TTranslationProcedure::Four};

// Random curves of every scale from a cell to a string, reaching 0 V and
// 0 A, with conditions and coefficients drawn around realistic values (and
// of either sign where the sign is not fixed by physics).
class TCurveDraw {
public:
    explicit TCurveDraw(std::uint64_t seed) : Random(seed) {}

    double Uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(Random); }
    double Decades(double a, double b) { return std::pow(10.0, Uniform(a, b)); }

    TConditionedCurve Curve()
    {
        const double Vscale = Decades(-0.5, 3), Iscale = Decades(-3, 2);
        const int n = std::uniform_int_distribution<int>(2, 40)(Random);
        TConditionedCurve c;
        c.Condition = {Decades(1, 3.2), Uniform(-40, 90)};
        // From below 0 V (or at it) to beyond the open circuit, the current
        // falling from about Isc through 0.
        double V = Uniform(0, 1) < 0.2 ? 0.0 : -Uniform(0, 0.2) * Vscale;
        const double step = 1.3 * Vscale / n;
        for (int k = 0; k < n; ++k) {
            const double x = V / Vscale;
            c.Points.push_back({V, Iscale * (1 - std::exp(12 * (x - 1))) * Uniform(0.98, 1.02)});
            V += step * Uniform(0.2, 1.8);
        }
        if (c.Points.back().I > 0)
            c.Points.push_back({V, -Iscale * Uniform(0.01, 1)});
        return c;
    }

    TTranslationCoefficients Coefficients(const TConditionedCurve& c)
    {
        const double Isc = c.Points.front().I, Vscale = std::fabs(c.Points.back().V) + 1e-3;
        auto sign = [&] { return Uniform(0, 1) < 0.5 ? -1.0 : 1.0; };
        TTranslationCoefficients k;
        k.Alpha = sign() * Uniform(0, 2e-3) * std::fabs(Isc);
        k.Beta = -Uniform(0, 5e-3) * Vscale;
        k.AlphaRelative = sign() * Uniform(0, 2e-3);
        k.BetaRelative = -Uniform(0, 6e-3);
        k.Rs = Uniform(0, 0.1) * Vscale / (std::fabs(Isc) + 1e-12);
        k.Kappa = sign() * Uniform(0, 0.01) * k.Rs;
        k.A = Uniform(0, 0.1);
        k.B1 = Uniform(-0.1, 0.1);
        k.B2 = Uniform(-0.02, 0.02);
        k.Ns = std::uniform_int_distribution<int>(1, 144)(Random);
        k.Epsilon = Uniform(0.5, 2);
        return k;
    }

    TOperatingCondition Condition() { return {Decades(1, 3.2), Uniform(-40, 90)}; }

    std::mt19937_64 Random;
};

// The term of V2 that carries a logarithm (procedure 2), whose own rounding
// the promise adds; 0 for the others.
double LogTerm(TTranslationProcedure p, const TConditionedCurve& c, TOperatingCondition to,
               const TTranslationCoefficients& k, TCurveEnds ends)
{
    const quad G1 = c.Condition.G, G2 = to.G;
    if (p == TTranslationProcedure::Two2009)
        return double(fabsq(quad(ends.Voc) * quad(k.A) * logq(G2 / G1)));
    if (p == TTranslationProcedure::Two2021) {
        auto f = [&](quad G) {
            const quad L = logq(quad(1000) / G);
            return 1 + quad(k.B1) * L + quad(k.B2) * L * L;
        };
        // The three logarithms each enter the term once.
        const quad L1 = fabsq(logq(quad(1000) / G1)), L2 = fabsq(logq(quad(1000) / G2));
        const quad scale = (fabsq(quad(k.B1)) + 2 * fabsq(quad(k.B2)) * (L1 + L2)) * (L1 + L2 + fabsq(logq(G2 / G1)));
        return double(fabsq(quad(ends.Voc)) * (fabsq(f(G1) / f(G2) - 1) + scale / fabsq(f(G2))));
    }
    return 0;
}

struct TWorst {
    double V = 0, I = 0;
};

// Runs count random translations of procedure p and returns the worst
// errors: I in ulps of I2, V in ulps of V2 plus ulps of the logarithm's term.
TWorst CheckAgainstQuad(TTranslationProcedure p, std::uint64_t seed, int count)
{
    TCurveDraw draw(seed);
    TWorst worst;
    for (int run = 0; run < count; ++run) {
        TConditionedCurve curve = draw.Curve();
        const TTranslationCoefficients k = draw.Coefficients(curve);
        const TOperatingCondition to = draw.Condition();
        TCurveEnds ends;
        try {
            ends = CurveEnds(p, curve.Points);
        } catch (const ETranslationError&) {
            continue;  // a draw whose current never reaches 0 A
        }
        TranslatePoints(curve.Points, curve.Condition, to, p, k, ends);  // 2021: B1, B2 may be refused
        // Points where V2 cancels to nearly 0: V2 is linear in V1 at a given
        // I1, V2 = s·V1 + c, so V1 = −c/s.
        for (int extra = 0; extra < 3; ++extra) {
            const double I1 = curve.Points[std::size_t(extra) % curve.Points.size()].I * draw.Uniform(0.5, 1.5);
            const TCurvePoint probe[] = {{0, I1}, {1, I1}};
            const auto t = TranslatePoints(probe, curve.Condition, to, p, k, ends);
            curve.Points.push_back({-t[0].V / (t[1].V - t[0].V), I1});
        }
        const auto actual = TranslatePoints(curve.Points, curve.Condition, to, p, k, ends);
        const auto exact = QuadTranslate(curve.Points, curve.Condition, to, p, k, ends);
        const double logTerm = LogTerm(p, curve, to, k, ends);
        for (std::size_t j = 0; j < actual.size(); ++j) {
            const double eI = PromiseError(actual[j].I, exact[j].I, exact[j].IScale);
            const double eV = PromiseError(actual[j].V, exact[j].V, exact[j].VScale, logTerm);
            worst.I = std::max(worst.I, eI);
            worst.V = std::max(worst.V, eV);
            if (eI > 1 || eV > 1) {
                ADD_FAILURE() << "procedure " << ProcedureName(p) << ", run " << run << ", point " << j << ": V "
                              << actual[j].V << " (" << eV << " ulp), I " << actual[j].I << " (" << eI << " ulp)";
                return worst;
            }
        }
    }
    return worst;
}

}  // namespace

static void CheckEachProcedure(std::uint64_t seed, int count)
{
    for (const auto p : Procedures) {
        SCOPED_TRACE(std::string(ProcedureName(p)));
        const TWorst worst = CheckAgainstQuad(p, seed + std::uint64_t(p), count);
        std::printf("procedure %s: worst V %.3f ulp, worst I %.3f ulp\n", std::string(ProcedureName(p)).c_str(),
                    worst.V, worst.I);
    }
}

// Each procedure within an ulp of its equations (plus the logarithm's ulp
// where there is one, and 2^-100 of the terms where they cancel), points
// of cancelling terms included.
TEST(Translation, ProceduresAgainstQuad) { CheckEachProcedure(36, 3000); }
TEST(TranslationDeep, ProceduresAgainstQuad) { CheckEachProcedure(3600, 100000); }

// Isc and Voc within an ulp of the interpolating line's exact value.
TEST(Translation, CurveEndsAgainstQuad)
{
    TCurveDraw draw(7);
    double worst = 0;
    for (int run = 0; run < 5000; ++run) {
        const TConditionedCurve c = draw.Curve();
        const auto Isc = QuadShortCircuitCurrent(c.Points);
        const auto Voc = QuadOpenCircuitVoltage(c.Points);
        ASSERT_TRUE(Isc && Voc);
        worst = std::max({worst, UlpError(ShortCircuitCurrent(c.Points), *Isc),
                          UlpError(OpenCircuitVoltage(c.Points), *Voc)});
    }
    EXPECT_LE(worst, 1.0);
}

TEST(Translation, CurveEndsExactAtAPointAndRefusedBeyondTheCurve)
{
    const std::vector<TCurvePoint> through{{2, 1}, {0, 3}, {-1, 3.5}, {3, 0}, {4, -2}};
    EXPECT_EQ(ShortCircuitCurrent(through), 3);
    EXPECT_EQ(OpenCircuitVoltage(through), 3);

    struct TCase {
        std::vector<TCurvePoint> Points;
        TTranslationProblem Problem;
        const char* Words;
    } cases[] = {
        {{{0.1, 3}, {1, 2}, {2, -1}}, TTranslationProblem::NoShortCircuit, "lowest voltage is 0.1 V"},
        {{{-2, 3}, {-1, 2}}, TTranslationProblem::NoShortCircuit, "highest voltage is -1 V"},
        {{{-1, 3}, {1, 2}, {2, 0.5}}, TTranslationProblem::NoOpenCircuit, "does not reach 0 A"},
    };
    for (const auto& c : cases) {
        try {
            if (c.Problem == TTranslationProblem::NoShortCircuit)
                ShortCircuitCurrent(c.Points);
            else
                OpenCircuitVoltage(c.Points);
            ADD_FAILURE() << c.Words;
        } catch (const ETranslationError& e) {
            EXPECT_EQ(e.Problem, c.Problem);
            EXPECT_THAT(e.what(), HasSubstr(c.Words));
        }
    }
}

// Procedure 1 there and back: with Isc at the target taken as the image of
// Isc1, it returns the curve within the roundings of the two passes where
// the procedure is its own inverse: at one temperature (any α and κ), and
// for α = κ = 0 at any temperatures. (Otherwise it is not: the return
// leaves α·ΔT·(G1/G2 − 1) in current and κ·ΔT·(I2 − I1) in voltage.)
TEST(Translation, ProcedureOneThereAndBack)
{
    TCurveDraw draw(11);
    for (int run = 0; run < 3000; ++run) {
        const TConditionedCurve c = draw.Curve();
        TTranslationCoefficients k = draw.Coefficients(c);
        TOperatingCondition to = draw.Condition();
        if (run % 2)
            to.Tc = c.Condition.Tc;
        else
            k.Alpha = k.Kappa = 0;
        const TCurveEnds ends{ShortCircuitCurrent(c.Points), NotGiven};
        const auto there = TranslatePoints(c.Points, c.Condition, to, TTranslationProcedure::One, k, ends);
        const TCurvePoint iscPoint[] = {{0, ends.Isc}};
        const TCurveEnds image{TranslatePoints(iscPoint, c.Condition, to, TTranslationProcedure::One, k, ends)[0].I,
                               NotGiven};
        const auto back = TranslatePoints(there, to, c.Condition, TTranslationProcedure::One, k, image);
        for (std::size_t j = 0; j < c.Points.size(); ++j) {
            const double ratio = std::fabs(c.Condition.G / to.G - 1);
            const double Itol = UlpAt(c.Points[j].I) + UlpAt(there[j].I) + UlpAt(image.Isc) * (ratio + 1);
            const double Vtol = UlpAt(c.Points[j].V) + UlpAt(there[j].V) + 2 * k.Rs * Itol +
                                std::fabs(k.Kappa * (to.Tc - c.Condition.Tc)) * Itol;
            ASSERT_NEAR(back[j].I, c.Points[j].I, 2 * Itol) << "run " << run << ", point " << j;
            ASSERT_NEAR(back[j].V, c.Points[j].V, 2 * Vtol) << "run " << run << ", point " << j;
        }
    }
}

// Procedure 3 within an ulp of its equations, the unpaired points left out.
TEST(Translation, InterpolationAgainstQuad)
{
    TCurveDraw draw(5);
    double worst = 0;
    for (int run = 0; run < 3000; ++run) {
        const TConditionedCurve c1 = draw.Curve();
        TConditionedCurve c2 = draw.Curve();
        // Mostly overlapping curves: curve 2 scaled to within ±30 % of curve 1.
        const double scale = c1.Points.front().I / c2.Points.front().I * draw.Uniform(0.7, 1.3);
        for (auto& p : c2.Points)
            p.I *= scale;
        const double factor = draw.Uniform(-0.5, 1.5);
        TInterpolatedCurve result;
        try {
            result = InterpolateCurves(c1, c2, factor);
        } catch (const ETranslationError& e) {
            // No overlap, or a factor that extrapolates past 0 W/m².
            ASSERT_TRUE(e.Problem == TTranslationProblem::NoOverlap || e.Name == "factor") << e.what();
            continue;
        }
        const auto exact =
            QuadInterpolate(c1, c2, ShortCircuitCurrent(c1.Points), ShortCircuitCurrent(c2.Points), factor);
        ASSERT_EQ(result.Curve.Points.size(), exact.size());
        ASSERT_EQ(result.Unpaired + exact.size(), c1.Points.size());
        for (std::size_t j = 0; j < exact.size(); ++j)
            worst = std::max({worst, PromiseError(result.Curve.Points[j].V, exact[j].V, exact[j].VScale),
                              PromiseError(result.Curve.Points[j].I, exact[j].I, exact[j].IScale)});
        const quad G3 = quad(c1.Condition.G) + quad(factor) * (quad(c2.Condition.G) - c1.Condition.G);
        EXPECT_LE(UlpError(result.Curve.Condition.G, G3), 0.5);
    }
    std::printf("procedure 3: worst %.3f ulp\n", worst);
    EXPECT_LE(worst, 1.0);
}

TEST(Translation, InterpolationRefusesCurvesApartInCurrent)
{
    // Isc 1 A and 11 A: curve 1's points look for 11.2, 10.8 and 9.9 A on
    // curve 2, which spans only 10.95 to 11.05 A.
    const TConditionedCurve c1{{{-1, 1.2}, {1, 0.8}, {2, -0.1}}, {500, 25}};
    const TConditionedCurve c2{{{-0.1, 11.05}, {0.1, 10.95}}, {1000, 25}};
    try {
        InterpolateCurves(c1, c2, 0.5);
        ADD_FAILURE();
    } catch (const ETranslationError& e) {
        EXPECT_EQ(e.Problem, TTranslationProblem::NoOverlap);
        EXPECT_THAT(e.what(), HasSubstr("do not overlap in current"));
    }
}

TEST(Translation, RefusesBadInputByName)
{
    const TConditionedCurve good{{{0, 8}, {30, 7}, {38, -0.5}}, {800, 40}};
    TTranslationCoefficients all;
    all.Alpha = 0.004;
    all.Beta = -0.12;
    all.AlphaRelative = 0.0005;
    all.BetaRelative = -0.003;
    all.Rs = 0.3;
    all.Kappa = 0;
    all.A = 0.04;
    all.B1 = 0.04;
    all.B2 = 0.001;
    all.Ns = 60;
    auto without = [&](double TTranslationCoefficients::*field) {
        TTranslationCoefficients k = all;
        k.*field = NotGiven;
        return k;
    };
    TTranslationCoefficients halfCell = all;
    halfCell.Ns = 59.5;
    TTranslationCoefficients infiniteRs = all;
    infiniteRs.Rs = HUGE_VAL;
    TConditionedCurve noG = good;
    noG.Condition.G = 0;
    TConditionedCurve nanT = good;
    nanT.Condition.Tc = NAN;
    TConditionedCurve nanPoint = good;
    nanPoint.Points[1].I = NAN;
    TConditionedCurve onePoint = good;
    onePoint.Points.resize(1);

    struct TCase {
        TConditionedCurve Curve;
        TOperatingCondition To;
        TTranslationProcedure Procedure;
        TTranslationCoefficients Coefficients;
        TTranslationProblem Problem;
        std::string Name;
        const char* Words;
    } cases[] = {
        {noG, {1000, 25}, TTranslationProcedure::One, all, TTranslationProblem::BadCondition, "G", "above 0 W/m², not 0"},
        {good, {-5, 25}, TTranslationProcedure::One, all, TTranslationProblem::BadCondition, "G", "of the target"},
        {nanT, {1000, 25}, TTranslationProcedure::Four, all, TTranslationProblem::BadCondition, "Tc", "cell temperature"},
        {nanPoint, {1000, 25}, TTranslationProcedure::One, all, TTranslationProblem::NotFinite, "", "point 2"},
        {onePoint, {1000, 25}, TTranslationProcedure::One, all, TTranslationProblem::TooFewPoints, "", "at least 2"},
        {good, {1000, 25}, TTranslationProcedure::One, without(&TTranslationCoefficients::Kappa),
         TTranslationProblem::MissingCoefficient, "kappa", "procedure 1 needs the coefficient kappa"},
        {good, {1000, 25}, TTranslationProcedure::One, without(&TTranslationCoefficients::Alpha),
         TTranslationProblem::MissingCoefficient, "alpha", "alpha (A/K), absolute"},
        {good, {1000, 25}, TTranslationProcedure::Two2009, without(&TTranslationCoefficients::AlphaRelative),
         TTranslationProblem::MissingCoefficient, "alpha", "relative, in %/K"},
        {good, {1000, 25}, TTranslationProcedure::Two2009, without(&TTranslationCoefficients::A),
         TTranslationProblem::MissingCoefficient, "a", "coefficient a"},
        {good, {1000, 25}, TTranslationProcedure::Two2021, without(&TTranslationCoefficients::B2),
         TTranslationProblem::MissingCoefficient, "B2", "procedure 2021 needs"},
        {good, {1000, 25}, TTranslationProcedure::Four, without(&TTranslationCoefficients::Ns),
         TTranslationProblem::MissingCoefficient, "Ns", "needs the coefficient Ns"},
        {good, {1000, 25}, TTranslationProcedure::Four, halfCell, TTranslationProblem::BadCoefficient, "Ns",
         "whole number"},
        {good, {1000, 25}, TTranslationProcedure::One, infiniteRs, TTranslationProblem::BadCoefficient, "Rs",
         "finite number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Words);
        try {
            TranslateCurve(c.Curve, c.To, c.Procedure, c.Coefficients);
            ADD_FAILURE() << "accepted";
        } catch (const ETranslationError& e) {
            EXPECT_EQ(e.Problem, c.Problem);
            EXPECT_EQ(e.Name, c.Name);
            EXPECT_THAT(e.what(), HasSubstr(c.Words));
        }
    }
}

// Pmax read off 121 points of an exact module curve, against the exact
// model's maximum: the parabola through the best three points.
TEST(Translation, FiguresOfASampledCurve)
{
    const TDiodeFigures exact = ModuleFigures(ExampleModule(), {1000, 25}).Diode;
    const TCurveFigures f = CurveFigures(ModelCurve(ExampleModule(), {1000, 25}, 121).Points);
    EXPECT_EQ(f.Isc, exact.Isc);
    EXPECT_NEAR(f.Voc, exact.Voc, 1e-3 * exact.Voc);
    EXPECT_NEAR(f.Pmax, exact.Pmax, 1e-4 * exact.Pmax);
    EXPECT_NEAR(f.Vmp, exact.Vmp, 2e-3 * exact.Vmp);
    EXPECT_NEAR(f.Imp, exact.Imp, 2e-3 * exact.Imp);
}
