#include "fit/fit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/sweep.h"
#include "tests/fit/fit_cases.h"

#include "text/number_text.h"

namespace {

using namespace fit_test;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// ---- noiseless curves ----

class NoiselessFit : public ::testing::TestWithParam<TNamedCell> {};

TEST_P(NoiselessFit, RecoversAllFiveParameters)
{
    const TCellParameters truth = GetParam().Cell;
    const TFitResult result = FitCurve(ModelCurve(truth), ConditionsOf(truth));
    EXPECT_TRUE(result.Converged);
    EXPECT_EQ(result.Points, 150);
    EXPECT_EQ(result.Parameters.S, truth.S);
    EXPECT_EQ(result.Parameters.T, truth.T);
    const auto fitted = Fitted(result.Parameters);
    const auto expected = Fitted(truth);
    for (std::size_t k = 0; k < fitted.size(); ++k)
        EXPECT_NEAR(fitted[k] / expected[k], 1.0, 1e-6) << FittedNames[k] << " = " << fitted[k];
    EXPECT_LT(result.ResidualRms, 1e-9 * truth.Jph * truth.S);
}

INSTANTIATE_TEST_SUITE_P(Cells, NoiselessFit, ::testing::ValuesIn(Cells), CellName);

// The start values are rough but, where the method's premises hold, in the
// right region: the classic extraction's known biases, not a wrong formula.
class StartValues : public ::testing::TestWithParam<TNamedCell> {};

TEST_P(StartValues, SimpleExtractionLandsNearTheTruth)
{
    const TCellParameters truth = GetParam().Cell;
    const TCellParameters start = SimpleExtraction(ModelCurve(truth), ConditionsOf(truth));
    EXPECT_NEAR(start.Jph / truth.Jph, 1.0, 0.02);
    EXPECT_NEAR(start.n / truth.n, 1.0, 0.3);
    EXPECT_NEAR(std::log10(start.Jo / truth.Jo), 0.0, 2.0);  // Jo follows n exponentially
    EXPECT_NEAR(std::log10(start.Rsh / truth.Rsh), 0.0, 0.3);
    EXPECT_NEAR(std::log10(start.Rs / truth.Rs), 0.0, 0.3);
}

std::vector<TNamedCell> ClassicCells()
{
    std::vector<TNamedCell> classic;
    std::copy_if(std::begin(Cells), std::end(Cells), std::back_inserter(classic),
                 [](const TNamedCell& cell) { return cell.Classic; });
    return classic;
}

INSTANTIATE_TEST_SUITE_P(ClassicCells, StartValues, ::testing::ValuesIn(ClassicCells()), CellName);

TEST(FitCurve, TenPointsSuffice)
{
    const TCellParameters truth = Cells[4].Cell;
    const TFitResult result = FitCurve(ModelCurve(truth, FitMinimumPoints), ConditionsOf(truth));
    EXPECT_EQ(result.Points, 10);
    const auto fitted = Fitted(result.Parameters);
    const auto expected = Fitted(truth);
    for (std::size_t k = 0; k < fitted.size(); ++k)
        EXPECT_NEAR(fitted[k] / expected[k], 1.0, 1e-6) << FittedNames[k];
}

TEST(FitCurve, ReverseBiasPointsAreUsedAlike)
{
    const TCellParameters truth = Cells[4].Cell;
    const TFitResult result = FitCurve(ModelCurve(truth, 200, 1.1, -0.2), ConditionsOf(truth));
    const auto fitted = Fitted(result.Parameters);
    const auto expected = Fitted(truth);
    for (std::size_t k = 0; k < fitted.size(); ++k)
        EXPECT_NEAR(fitted[k] / expected[k], 1.0, 1e-6) << FittedNames[k];
}

// The window's own sweep: 1200 points from −0.2 V to 1 V, each current off
// by up to the scan's 1 µA tolerance.
TEST(FitCurve, TheScannedSweepGivesBackItsParameters)
{
    const TCellParameters truth = DefaultCellParameters;
    std::vector<TIVPoint> points;
    RunSweep(truth, [&](const TSweepPoint& point) { points.push_back({point.V, point.I}); });
    const TFitResult result = FitCurve(points, ConditionsOf(truth));
    EXPECT_EQ(result.Points, SweepPointCount);
    const auto fitted = Fitted(result.Parameters);
    const auto expected = Fitted(truth);
    for (std::size_t k = 0; k < fitted.size(); ++k)
        EXPECT_NEAR(fitted[k] / expected[k], 1.0, 1e-3) << FittedNames[k];
}

TEST(FitCurve, PointOrderDoesNotMatter)
{
    const TCellParameters truth = Cells[4].Cell;
    std::vector<TIVPoint> points = NoisyCurve(truth, 1e-3, 7);
    const TFitResult sorted = FitCurve(points, ConditionsOf(truth));
    std::shuffle(points.begin(), points.end(), std::mt19937_64(11));
    const TFitResult shuffled = FitCurve(points, ConditionsOf(truth));
    EXPECT_EQ(Fitted(shuffled.Parameters), Fitted(sorted.Parameters));
    EXPECT_EQ(Fitted(shuffled.StandardError), Fitted(sorted.StandardError));
}

TEST(FittedRows, TextsReadBackToTheSameDoublesWithEitherSeparator)
{
    const TCellParameters truth = Cells[2].Cell;
    const TFitResult result = FitCurve(NoisyCurve(truth, 1e-4, 3), ConditionsOf(truth));
    const auto values = Fitted(result.Parameters);
    const auto errors = Fitted(result.StandardError);
    for (char separator : {'.', ','}) {
        const std::array<TFittedRow, 5> rows = FittedRows(result, separator);
        for (std::size_t k = 0; k < rows.size(); ++k) {
            SCOPED_TRACE(rows[k].Text);
            EXPECT_EQ(rows[k].Name, FittedNames[k]);
            EXPECT_EQ(rows[k].Value, values[k]);
            EXPECT_EQ(rows[k].StandardError, errors[k]);
            EXPECT_EQ(ParseNumber(rows[k].Text, separator), values[k]);
        }
    }
    // The boxes they go to, and their units.
    const std::array<TFittedRow, 5> rows = FittedRows(result);
    const std::pair<std::size_t, std::string_view> places[] = {{1, "A/cm²"}, {2, "A/cm²"}, {3, "Ω"}, {4, "Ω"}, {5, ""}};
    for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].Box, places[k].first);
        EXPECT_EQ(rows[k].Unit, places[k].second);
    }
}

// ---- noisy curves ----

class NoisyFit : public ::testing::TestWithParam<TNoisyCase> {};

TEST_P(NoisyFit, TruthWithinThreeStandardErrorsAndCloserThanSimpleExtraction)
{
    ExpectHonestAndBetterThanStart(StudyNoisyFits(GetParam().Cell.Cell, GetParam().Share, 25));
}

INSTANTIATE_TEST_SUITE_P(Cells, NoisyFit, ::testing::ValuesIn(NoisyCases()), NoisyCaseName);

// ---- failures ----

struct TFailureCase {
    const char* Name;
    std::function<void(std::vector<TIVPoint>&, TFitConditions&)> Change;
    const char* Message;
};

const TFailureCase FailureCases[] = {
    {"NinePoints", [](auto& points, auto&) { points.resize(9); }, "at least 10 points; 9 were given"},
    {"NoPoints", [](auto& points, auto&) { points.clear(); }, "at least 10 points; 0 were given"},
    {"NanCurrent", [](auto& points, auto&) { points[3].I = -NAN; }, "point 4 is not a pair of finite numbers (V is 0."},
    {"NanCurrentInWords", [](auto& points, auto&) { points[3].I = -NAN; }, " V, I is not a number)"},
    {"InfiniteVoltage", [](auto& points, auto&) { points[0].V = INFINITY; },
     "point 1 is not a pair of finite numbers (V is infinity, I is -"},
    {"NoPositiveVoltage",
     [](auto& points, auto&) {
         // The curve turned about the origin: still rising, but all at V ≤ 0.
         for (TIVPoint& p : points)
             p = {-p.V, -p.I};
         points[0].V = -0.0;
     },
     "no point near short circuit: the voltages must rise from near 0 V towards open circuit; the highest is 0 V"},
    {"ZeroArea", [](auto&, auto& conditions) { conditions.S = 0; }, "cell area must be a positive number"},
    {"NanTemperature", [](auto&, auto& conditions) { conditions.T = NAN; },
     "cell temperature must be a positive number"},
    {"GeneratorConvention",
     [](auto& points, auto&) {
         for (TIVPoint& p : points)
             p.I = -p.I;
     },
     "the current does not rise with the voltage"},
    {"ConstantCurrent",
     [](auto& points, auto&) {
         for (TIVPoint& p : points)
             p.I = -0.01;
     },
     "the current does not rise with the voltage"},
    {"StepBack", [](auto& points, auto&) { points[120].I = points[0].I; },
     "the current does not rise with the voltage"},
    {"StopsBeforeTheKnee", [](auto& points, auto&) { points.resize(60); }, "the curve stops before the knee"},
    {"DarkCurve",
     [](auto& points, auto&) {
         const double Isc = -points[0].I;
         for (TIVPoint& p : points)
             p.I += Isc;
     },
     "no photocurrent"},
};

void PrintTo(const TFailureCase& failure, std::ostream* out) { *out << failure.Name; }

class FitFailure : public ::testing::TestWithParam<TFailureCase> {};

TEST_P(FitFailure, ThrowsWithItsReason)
{
    const TCellParameters cell = Cells[4].Cell;
    std::vector<TIVPoint> points = ModelCurve(cell);
    TFitConditions conditions = ConditionsOf(cell);
    GetParam().Change(points, conditions);
    EXPECT_THAT([&] { FitCurve(points, conditions); }, ThrowsMessage<EFitError>(HasSubstr(GetParam().Message)));
    EXPECT_THAT([&] { SimpleExtraction(points, conditions); },
                ThrowsMessage<EFitError>(HasSubstr(GetParam().Message)));
}

std::string FailureName(const ::testing::TestParamInfo<TFailureCase>& failure) { return failure.param.Name; }

INSTANTIATE_TEST_SUITE_P(Cases, FitFailure, ::testing::ValuesIn(FailureCases), FailureName);

// A curve that starts above 0 V is fitted where its points determine the
// parameters, Isc then being the model's extrapolation, which a warning
// measures; the simple extraction, which reads Isc off the points near 0 V,
// still refuses it.
TEST(FitCurve, CurvesStartingAboveZeroAreFittedWithAWarning)
{
    const TCellParameters truth = Cells[4].Cell;
    const double Voc = ExactFigures(truth).Voc.value();
    for (const int dropped : {15, 70}) {
        std::vector<TIVPoint> points = ModelCurve(truth);
        points.erase(points.begin(), points.begin() + dropped);
        SCOPED_TRACE(points.front().V / Voc);
        const TFitResult result = FitCurve(points, ConditionsOf(truth));
        const auto fitted = Fitted(result.Parameters);
        const auto expected = Fitted(truth);
        for (std::size_t k = 0; k < fitted.size(); ++k)
            EXPECT_NEAR(fitted[k] / expected[k], 1.0, 1e-6) << FittedNames[k];
        ASSERT_EQ(result.Warnings.size(), 1u);
        EXPECT_EQ(result.Warnings[0].Kind, TFitWarningKind::IscExtrapolated);
        EXPECT_NEAR(result.Warnings[0].Share, points.front().V / Voc, 1e-9);
        EXPECT_THAT(result.Warnings[0].Message, HasSubstr("% of Voc: Isc is the model's extrapolation"));
        EXPECT_THAT([&] { SimpleExtraction(points, ConditionsOf(truth)); },
                    ThrowsMessage<EFitError>(HasSubstr("no point near short circuit")));
    }
    // From 0 V: no warning.
    EXPECT_TRUE(FitCurve(ModelCurve(truth), ConditionsOf(truth)).Warnings.empty());
}

// Noisy points past the knee alone leave the photocurrent to the noise:
// the fit refuses and names it.
TEST(FitFailure, PointsPastTheKneeDoNotDetermineIL)
{
    const TCellParameters truth = Cells[4].Cell;
    std::vector<TIVPoint> points = NoisyCurve(truth, 3e-3, 2);
    points.erase(points.begin(), points.begin() + 120);
    try {
        FitCurve(points, ConditionsOf(truth));
        FAIL() << "no EFitError";
    } catch (const EFitError& e) {
        EXPECT_EQ(e.Problem, TFitProblem::NoShortCircuit);
        EXPECT_THAT(e.what(), HasSubstr("the points do not determine IL, the short-circuit current: they start at"));
    }
}

TEST(FitFailure, NoConvergenceCarriesTheBestPointReached)
{
    const TCellParameters cell = Cells[2].Cell;
    const std::vector<TIVPoint> points = NoisyCurve(cell, 1e-3, 5);
    const TCellParameters start = SimpleExtraction(points, ConditionsOf(cell));
    try {
        FitCurve(points, ConditionsOf(cell), TFitOptions{.MaxCurveEvaluations = 3});
        FAIL() << "no EFitError";
    } catch (const EFitError& e) {
        EXPECT_THAT(e.what(), HasSubstr("the fit did not converge within 3 curve evaluations"));
        ASSERT_TRUE(e.BestReached().has_value());
        const TFitResult& best = *e.BestReached();
        EXPECT_FALSE(best.Converged);
        EXPECT_EQ(best.Points, 150);
        // Somewhere between the start and the optimum, with a smaller
        // residual than the start's.
        EXPECT_NE(Fitted(best.Parameters), Fitted(start));
        double startSquares = 0;
        for (const TIVPoint& p : points)
            startSquares += std::pow(ExactCurrent(start, p.V) - p.I, 2);
        EXPECT_LT(best.ResidualRms, std::sqrt(startSquares / static_cast<double>(points.size())));
        EXPECT_EQ(FittedRows(best)[2].Value, best.Parameters.Rs);
    }
}

TEST(FitFailure, CurveFailuresCarryNoResult)
{
    std::vector<TIVPoint> points = ModelCurve(Cells[0].Cell);
    points.resize(5);
    try {
        FitCurve(points, ConditionsOf(Cells[0].Cell));
        FAIL() << "no EFitError";
    } catch (const EFitError& e) {
        EXPECT_FALSE(e.BestReached().has_value());
    }
}

}  // namespace
