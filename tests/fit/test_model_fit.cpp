#include "fit/model_fit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>
#include <stdexcept>
#include <string>
#include <vector>

#include "fit/translation.h"
#include "tests/fit/model_curves.h"

namespace {

using namespace fit_test;
using ::testing::HasSubstr;

TModelFitOptions Options(TModelForm form)
{
    TModelFitOptions o;
    o.Form = form;
    o.Ns = 60;
    return o;
}

struct TFormCase {
    const char* Name;
    TModelForm Form;
    TModuleParameters Truth;
};

const TFormCase FormCases[] = {
    {"desoto", TModelForm::DeSoto, DeSotoTruth()},
    {"pvsyst", TModelForm::Pvsyst, PvsystTruth()},
};

const TModelParameter& Find(const TModelFitResult& fit, std::string_view name)
{
    for (const TModelParameter& p : fit.Parameters)
        if (p.Name == name)
            return p;
    throw std::runtime_error("no parameter " + std::string(name));
}

// ---- the module back ----

// Without noise the curves hold the module exactly: every fitted parameter
// comes back to 1e-9, and the model's figures match the curves'.
TEST(ModelFit, NoiseFreeCurvesGiveTheModuleBack)
{
    for (const TFormCase& c : FormCases) {
        SCOPED_TRACE(c.Name);
        const std::vector<TCurveRecord> curves = ModelCurves(c.Truth, 5, 4, 50);
        const TModelFitResult fit = FitModel(curves, Options(c.Form));
        EXPECT_EQ(fit.Curves, 20);
        EXPECT_TRUE(fit.Excluded.empty());
        for (const TModelParameter& p : fit.Parameters) {
            SCOPED_TRACE(std::string(p.Name));
            EXPECT_FALSE(p.Held && p.Name != "dEgdT" && p.Name != "Adjust" && p.Name != "EgRef");
            const double truth = ParameterValue(c.Truth, p.Name);
            EXPECT_NEAR(p.Value, truth, 1e-9 * std::abs(truth) + (truth == 0 ? 1e-15 : 0));
        }
        EXPECT_LT(fit.ResidualRms, 1e-12);
        EXPECT_LT(fit.Errors.Overall.Pmax.Rms, 0.05);  // the measured Pmax is read off 50 points
        EXPECT_EQ(fit.Errors.Overall.Pmax.Curves, 20);
    }
}

// With a tracer's noise (0.1 % of Isc in current, 0.05 % of Voc in
// voltage) every fitted parameter lies within four of its standard errors
// of the module, and the errors are not absurdly wide.
TEST(ModelFit, NoisyCurvesGiveTheModuleWithinItsStandardErrors)
{
    for (const TFormCase& c : FormCases) {
        SCOPED_TRACE(c.Name);
        const std::vector<TCurveRecord> curves = ModelCurves(c.Truth, 6, 5, 50, {0.001, 0.0005}, 11);
        const TModelFitResult fit = FitModel(curves, Options(c.Form));
        for (const TModelParameter& p : fit.Parameters) {
            if (p.Held)
                continue;
            SCOPED_TRACE(std::string(p.Name));
            const double truth = ParameterValue(c.Truth, p.Name);
            ASSERT_TRUE(std::isfinite(p.StandardError));
            EXPECT_GT(p.StandardError, 0);
            EXPECT_LT(std::abs(p.Value - truth), 4 * p.StandardError);
            EXPECT_LT(p.StandardError, 0.1 * std::abs(truth));
        }
    }
}

// The same curves on one thread and on four: the same bits.
TEST(ModelFit, TheThreadCountDoesNotChangeTheResult)
{
    const std::vector<TCurveRecord> curves = ModelCurves(DeSotoTruth(), 4, 3, 40, {0.001, 0.0005}, 3);
    TModelFitOptions one = Options(TModelForm::DeSoto), four = one;
    one.Threads = 1;
    four.Threads = 4;
    const TModelFitResult a = FitModel(curves, one), b = FitModel(curves, four);
    ASSERT_EQ(a.Parameters.size(), b.Parameters.size());
    for (std::size_t k = 0; k < a.Parameters.size(); ++k) {
        EXPECT_EQ(a.Parameters[k].Value, b.Parameters[k].Value) << a.Parameters[k].Name;
        EXPECT_EQ(a.Parameters[k].StandardError, b.Parameters[k].StandardError) << a.Parameters[k].Name;
    }
}

// ---- what the curves cannot separate ----

// Curves all at one temperature cannot tell the temperature coefficients;
// curves all in bright sun cannot tell the PVsyst shunt's dark value. Those
// are held at their stated defaults, said so, and the rest still fitted.
TEST(ModelFit, ParametersTheConditionsCannotSeparateAreHeld)
{
    struct TCase {
        const char* Name;
        TModelForm Form;
        TModuleParameters Truth;
        std::vector<TOperatingCondition> Conditions;
        std::vector<std::string_view> Held;
        std::string_view Why;
    };
    const std::vector<TCase> cases = {
        {"one temperature", TModelForm::DeSoto, DeSotoTruth(),
         {{200, 40}, {400, 41}, {600, 42}, {800, 43}, {1000, 44}},
         {"alpha_sc", "EgRef", "dEgdT", "Adjust"}, "K of cell temperature"},
        {"one temperature, PVsyst", TModelForm::Pvsyst, PvsystTruth(),
         {{200, 40}, {400, 41}, {600, 42}, {800, 43}, {1000, 44}},
         {"alpha_sc", "mu_gamma", "EgRef"}, "K of cell temperature"},
        {"bright sun only", TModelForm::Pvsyst, PvsystTruth(),
         {{800, 10}, {900, 30}, {1000, 50}, {850, 60}, {950, 20}},
         {"Rsh_0", "Rsh_exp", "EgRef"}, "times the dimmest's irradiance"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TCurveRecord> curves;
        for (const TOperatingCondition& condition : c.Conditions)
            curves.push_back(ModelCurve(c.Truth, condition, 50));
        const TModelFitResult fit = FitModel(curves, Options(c.Form));
        for (const TModelParameter& p : fit.Parameters) {
            SCOPED_TRACE(std::string(p.Name));
            const bool held = std::find(c.Held.begin(), c.Held.end(), p.Name) != c.Held.end();
            EXPECT_EQ(p.Held, held);
            if (held && p.Name != "EgRef" && p.Name != "dEgdT" && p.Name != "Adjust")
                EXPECT_THAT(p.Why, HasSubstr(std::string(c.Why)));
            if (!held)
                EXPECT_TRUE(std::isfinite(p.StandardError));
        }
        if (c.Form == TModelForm::Pvsyst && c.Held.front() == "Rsh_0") {
            EXPECT_EQ(Find(fit, "Rsh_0").Value, HeldRshZeroRatio * Find(fit, "Rsh_ref").Value);
            EXPECT_EQ(Find(fit, "Rsh_exp").Value, HeldRshExp);
        }
        // What is held is the model's only misfit: the curves are still met
        // to a fraction of a percent.
        EXPECT_LT(fit.Errors.Overall.Pmax.Rms, 1.0);
    }
}

// ---- curves that cannot enter ----

// Each bad curve is named with its lines and why; the good ones still give
// the module back.
TEST(ModelFit, CurvesThatCannotEnterAreNamedAndLeftOut)
{
    const TModuleParameters truth = DeSotoTruth();
    std::vector<TCurveRecord> curves = ModelCurves(truth, 4, 3, 40);
    struct TBad {
        std::string Name;
        std::string Reason;
        TCurveRecord Curve;
    };
    const auto bad = [&](std::string name, std::string reason, auto change) {
        TCurveRecord curve = ModelCurve(truth, {700, 35}, 40);
        curve.Name = name;
        curve.FirstLine = 900;
        curve.LastLine = 939;
        change(curve);
        return TBad{std::move(name), std::move(reason), std::move(curve)};
    };
    const TBad bads[] = {
        bad("no G", "lines 900–939: no irradiance G", [](TCurveRecord& c) { c.G = NAN; }),
        bad("no Tc", "lines 900–939: no cell temperature Tc", [](TCurveRecord& c) { c.Tc = NAN; }),
        bad("dark", "the irradiance G must be above 0", [](TCurveRecord& c) { c.G = 0; }),
        bad("frozen", "the cell temperature must be", [](TCurveRecord& c) { c.Tc = -300; }),
        bad("short", "too few points (5; at least 10", [](TCurveRecord& c) { c.Points.resize(5); }),
        bad("read", "line 912: not a number", [](TCurveRecord& c) { c.Problem = "line 912: not a number"; }),
        bad("flat", "lines 900–939:", [](TCurveRecord& c) {
            for (TIVPoint& p : c.Points)
                p.I = 0.1 * p.V;  // a resistor: no photocurrent
        }),
    };
    for (const TBad& b : bads)
        curves.insert(curves.begin() + 5, b.Curve);
    const TModelFitResult fit = FitModel(curves, Options(TModelForm::DeSoto));
    EXPECT_EQ(fit.Curves, 12);
    ASSERT_EQ(fit.Excluded.size(), std::size(bads));
    for (const TBad& b : bads) {
        SCOPED_TRACE(b.Name);
        const auto it = std::find_if(fit.Excluded.begin(), fit.Excluded.end(),
                                     [&](const TExcludedCurve& e) { return e.Name == b.Name; });
        ASSERT_NE(it, fit.Excluded.end());
        EXPECT_THAT(it->Reason, HasSubstr(b.Reason));
    }
    EXPECT_NEAR(Find(fit, "EgRef").Value, truth.EgRef, 1e-9);
    EXPECT_NEAR(Find(fit, "IL_ref").Value, truth.IL_ref, 1e-9 * truth.IL_ref);
}

// Too few curves left, or no cells: refused by name.
TEST(ModelFit, RefusesWhatCannotBeFitted)
{
    const std::vector<TCurveRecord> two = ModelCurves(DeSotoTruth(), 2, 1, 30);
    try {
        FitModel(two, Options(TModelForm::DeSoto));
        ADD_FAILURE() << "no error";
    } catch (const EFitError& e) {
        EXPECT_THAT(e.what(), HasSubstr("2 of 2 curves can enter the joint fit; at least 3 are needed"));
    }
    TModelFitOptions noCells = Options(TModelForm::DeSoto);
    noCells.Ns = 0;
    try {
        FitModel(two, noCells);
        ADD_FAILURE() << "no error";
    } catch (const EFitError& e) {
        EXPECT_THAT(e.what(), HasSubstr("cells in series must be at least 1"));
    }
}

// ---- the model's error over the set ----

// The error table: each curve in one irradiance and one temperature bin,
// the figures relative to the curve's own, signed. A model whose IL_ref is
// 1 % high shows +1 % in Isc in every bin.
TEST(ModelFit, TheErrorTableBinsTheCurvesByCondition)
{
    const TModuleParameters truth = DeSotoTruth();
    const std::vector<TCurveRecord> curves = ModelCurves(truth, 6, 5, 50);
    const TModelFitResult fit = FitModel(curves, Options(TModelForm::DeSoto));
    int byG = 0, byT = 0;
    for (const TModelErrorRow& row : fit.Errors.ByIrradiance) {
        byG += row.Pmax.Curves;
        EXPECT_EQ(std::fmod(row.Low, 200), 0);
    }
    for (const TModelErrorRow& row : fit.Errors.ByTemperature) {
        byT += row.Pmax.Curves;
        EXPECT_EQ(row.High - row.Low, 10);
    }
    EXPECT_EQ(byG, 30);
    EXPECT_EQ(byT, 30);
    EXPECT_EQ(fit.Errors.ByIrradiance.size(), 6u);  // 100, 300, …, 1100 W/m²: one in each bin
    EXPECT_EQ(fit.Errors.ByTemperature.size(), 5u); // 5, 20, 35, 50, 65 °C in 0–10, 20–30, 30–40, 50–60, 60–70
    ASSERT_EQ(fit.CurveErrors.size(), 30u);
    EXPECT_EQ(fit.CurveErrors[7].Name, curves[7].Name);

    // One curve 2 % low in current (a shaded reference cell, a soiled
    // module): the model lies above it by about 2 % in Isc and Pmax, signed,
    // and the others barely move.
    std::vector<TCurveRecord> shaded = curves;
    for (TIVPoint& p : shaded[12].Points)
        p.I *= 0.98;
    const TModelFitResult off = FitModel(shaded, Options(TModelForm::DeSoto));
    EXPECT_NEAR(off.CurveErrors[12].Isc, 2.0 / 0.98, 0.1);
    EXPECT_NEAR(off.CurveErrors[12].Pmax, 2.0 / 0.98, 0.2);
    EXPECT_LT(std::abs(off.CurveErrors[3].Isc), 0.2);
    double sum = 0, squares = 0;
    for (const TCurveModelError& e : off.CurveErrors) {
        sum += e.Isc;
        squares += e.Isc * e.Isc;
    }
    EXPECT_NEAR(off.Errors.Overall.Isc.Bias, sum / 30, 1e-12);
    EXPECT_NEAR(off.Errors.Overall.Isc.Rms, std::sqrt(squares / 30), 1e-12);
    EXPECT_GT(off.Errors.Overall.Isc.Rms, 0.3);
}

// ---- against the per-curve route ----

double Median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Least squares y ≈ c0 + c1·t.
std::pair<double, double> Line(const std::vector<double>& t, const std::vector<double>& y)
{
    const double n = static_cast<double>(t.size());
    const double mt = std::accumulate(t.begin(), t.end(), 0.0) / n, my = std::accumulate(y.begin(), y.end(), 0.0) / n;
    double stt = 0, sty = 0;
    for (std::size_t k = 0; k < t.size(); ++k) {
        stt += (t[k] - mt) * (t[k] - mt);
        sty += (t[k] - mt) * (y[k] - my);
    }
    return {my - sty / stt * mt, sty / stt};
}

// Curves of a module whose shunt follows the PVsyst form, with noise: the
// De Soto form cannot follow them exactly. What a user does by hand (each
// curve fitted, then IL_ref and αIsc, EgRef and I0_ref regressed on lines,
// a_ref, Rs and Rsh_ref·1000/G taken as medians) misses their maximum power
// by more than the joint fit in the same form; the PVsyst form does better
// still.
TEST(ModelFit, TheJointFitMissesPmaxByLessThanThePerCurveRoute)
{
    const std::vector<TCurveRecord> curves = ModelCurves(PvsystTruth(), 6, 5, 50, {0.001, 0.0005}, 9);
    TCurveSetFitOptions own;
    own.Ns = 60;
    std::vector<double> dT, ilRef, aRef, rs, rshRef, u, logI0;
    for (const TCurveRecord& c : curves) {
        const TModuleFitValues p = FitCurveRecord(c, own).Module->Parameters;
        const double Tk = c.Tc + ZeroCelsius, t = c.Tc - 25;
        dT.push_back(t);
        ilRef.push_back(p.IL * 1000 / c.G);
        aRef.push_back(p.a * ReferenceKelvin / Tk);
        rs.push_back(p.Rs);
        rshRef.push_back(p.Rsh * c.G / 1000);
        u.push_back(1 / (BoltzmannEV * ReferenceKelvin) - (1 - 0.0002677 * t) / (BoltzmannEV * Tk));
        logI0.push_back(std::log(p.I0) - 3 * std::log(Tk / ReferenceKelvin));
    }
    TModuleParameters route{};
    route.Ns = 60;
    std::tie(route.IL_ref, route.AlphaIsc) = Line(dT, ilRef);
    std::tie(route.I0_ref, route.EgRef) = Line(u, logI0);
    route.I0_ref = std::exp(route.I0_ref);
    route.a_ref = Median(aRef);
    route.Rs = Median(rs);
    route.Rsh_ref = Median(rshRef);
    route.dEgdT = -0.0002677;
    double squares = 0;
    for (const TCurveRecord& c : curves) {
        std::vector<TCurvePoint> points;
        for (const TIVPoint& p : c.Points)
            points.push_back({p.V, -p.I});
        const double measured = CurveFigures(points).Pmax;
        const double e = (ExactFigures(TranslateToCondition(route, {c.G, c.Tc})).Pmax - measured) / measured * 100;
        squares += e * e;
    }
    const double routeRms = std::sqrt(squares / static_cast<double>(curves.size()));
    const double desoto = FitModel(curves, Options(TModelForm::DeSoto)).Errors.Overall.Pmax.Rms;
    const double pvsyst = FitModel(curves, Options(TModelForm::Pvsyst)).Errors.Overall.Pmax.Rms;
    EXPECT_LT(desoto, routeRms);
    EXPECT_LT(pvsyst, desoto);
}
}  // namespace
