#include "fit/module_fit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/module.h"
#include "tests/fit/hard_curves.h"

namespace {

using namespace fit_test;
using ::testing::HasSubstr;

// ---- the optimum ----

// The hard curves of the everyday suite; the deep suite takes hundreds.
TEST(ModuleFit, HardCurvesReachTheReferenceOptimum)
{
    for (std::uint64_t seed = 1; seed <= 6; ++seed)
        ExpectAtTheOptimum(HardModuleCurve(seed));
}

// ---- scale ----

// The same curve per cell (V/Ns, n·Ns → n) and in mA: the same RMS and the
// same parameters, scaled.
TEST(ModuleFit, TheScaleOfVoltagesAndCurrentsDoesNotMatter)
{
    for (const std::uint64_t seed : {3, 4, 18}) {
        const THardCurve curve = HardModuleCurve(seed);
        SCOPED_TRACE(seed);
        const TModuleFitResult module = FitModuleCurve(curve.Points, {curve.Ns, curve.Tc, curve.G});
        struct TScale {
            double Voltage, Current;
            int Ns;
        };
        for (const TScale scale : {TScale{1.0 / curve.Ns, 1, 1}, TScale{1, 1000, curve.Ns},
                                   TScale{1.0 / curve.Ns, 1e-3, 1}}) {
            std::vector<TIVPoint> points = curve.Points;
            for (TIVPoint& p : points)
                p = {p.V * scale.Voltage, p.I * scale.Current};
            const TModuleFitResult scaled = FitModuleCurve(points, {scale.Ns, curve.Tc, curve.G});
            const double resistance = scale.Voltage / scale.Current;
            EXPECT_NEAR(scaled.ResidualRms / (module.ResidualRms * scale.Current), 1, 1e-9);
            EXPECT_NEAR(scaled.Parameters.IL / (module.Parameters.IL * scale.Current), 1, 1e-6);
            EXPECT_NEAR(scaled.Parameters.I0 / (module.Parameters.I0 * scale.Current), 1, 1e-6);
            EXPECT_NEAR(scaled.Parameters.Rs, module.Parameters.Rs * resistance, 1e-6 * module.Parameters.Rs * resistance + 1e-12);
            if (std::isinf(module.Parameters.Rsh))
                EXPECT_TRUE(std::isinf(scaled.Parameters.Rsh));
            else
                EXPECT_NEAR(scaled.Parameters.Rsh / (module.Parameters.Rsh * resistance), 1, 1e-6);
            EXPECT_NEAR(scaled.Parameters.a / (module.Parameters.a * scale.Voltage), 1, 1e-6);
            // n per cell: a/Ns changes with the voltage's unit and with Ns alike.
            EXPECT_NEAR(scaled.Parameters.n / (module.Parameters.n * scale.Voltage * curve.Ns / scale.Ns), 1, 1e-6);
        }
    }
}

// ---- the round trip ----

// A known module's curve at a condition, fitted with its Ns and Tc, gives
// the translated parameters back, and n per cell as a_ref says.
TEST(ModuleFit, AKnownModulesCurveGivesItsParametersBack)
{
    TModuleParameters module{};
    module.IL_ref = 9.2;
    module.I0_ref = 2.5e-10;
    module.Rs = 0.32;
    module.Rsh_ref = 420;
    module.a_ref = ModifiedIdeality(1.05, 60);
    module.AlphaIsc = 0.004;
    module.Ns = 60;
    for (const TOperatingCondition condition : {TOperatingCondition{1000, 25}, TOperatingCondition{200, 47.5}}) {
        SCOPED_TRACE(condition.G);
        const TModuleFigures figures = ModuleFigures(module, condition);
        const std::vector<double> V = ModuleCurveVoltages(figures, 101);
        std::vector<double> I(V.size());
        ExactCurve(figures.Parameters, V, I);
        std::vector<TIVPoint> points;
        for (std::size_t k = 0; k < V.size(); ++k)
            points.push_back({V[k], -I[k]});
        const TModuleFitResult fit = FitModuleCurve(points, {module.Ns, condition.Tc, condition.G});
        const TDiodeParameters& truth = figures.Parameters;
        EXPECT_NEAR(fit.Parameters.IL / truth.IL, 1, 1e-9);
        EXPECT_NEAR(fit.Parameters.I0 / truth.I0, 1, 1e-6);
        EXPECT_NEAR(fit.Parameters.Rs / truth.Rs, 1, 1e-6);
        EXPECT_NEAR(fit.Parameters.Rsh / truth.Rsh, 1, 1e-6);
        EXPECT_NEAR(fit.Parameters.a / truth.a, 1, 1e-9);
        EXPECT_NEAR(fit.Parameters.n, 1.05, 1e-8);
        EXPECT_LT(fit.ResidualRms, 1e-12 * truth.IL);
        EXPECT_TRUE(fit.Warnings.empty());
        EXPECT_EQ(fit.Conditions.G, condition.G);
    }
}

// ---- the cell form on a module's curve ----

TEST(ModuleFit, TheCellFormFitsAModulesCurveToTheSameOptimum)
{
    const THardCurve curve = HardModuleCurve(5);
    const TModuleFitResult module = FitModuleCurve(curve.Points, {curve.Ns, curve.Tc, curve.G});
    const TFitResult cell = FitCurve(curve.Points, {100, curve.Tc + 273.15});
    EXPECT_NEAR(cell.ResidualRms / module.ResidualRms, 1, 1e-9);
    EXPECT_NEAR(cell.Parameters.Jph * 100 / module.Parameters.IL, 1, 1e-6);
    // The classic constants: n·k·T/q with k = 1.381e-23, q = 1.6e-19.
    EXPECT_NEAR(cell.Parameters.n * 1.381e-23 * (curve.Tc + 273.15) / 1.6e-19 / module.Parameters.a, 1, 1e-6);
}

// ---- what the module form refuses ----

TEST(ModuleFit, ConditionsOutsideTheirRangeAreRefusedByName)
{
    const THardCurve curve = HardModuleCurve(2);
    EXPECT_THAT([&] { FitModuleCurve(curve.Points, {0, 25, NAN}); },
                ::testing::ThrowsMessage<EFitError>(HasSubstr("cells in series must be at least 1, not 0")));
    EXPECT_THAT([&] { FitModuleCurve(curve.Points, {60, -300, NAN}); },
                ::testing::ThrowsMessage<EFitError>(HasSubstr("cell temperature must be a finite number of °C")));
}

TEST(ModuleFit, RowsListTheSixQuantitiesWithAnUnboundedShunt)
{
    const THardCurve curve = HardModuleCurve(1);  // its optimum has no shunt current
    const TModuleFitResult fit = FitModuleCurve(curve.Points, {curve.Ns, curve.Tc, curve.G});
    ASSERT_TRUE(std::isinf(fit.Parameters.Rsh));
    const auto rows = FittedRows(fit);
    const char* names[] = {"IL", "I0", "Rs", "Rsh", "a", "n"};
    for (std::size_t k = 0; k < rows.size(); ++k)
        EXPECT_EQ(rows[k].Name, names[k]);
    EXPECT_EQ(rows[3].StandardErrorText, UnboundedErrorText);
    EXPECT_TRUE(std::isfinite(rows[0].StandardError));
}

}  // namespace
