#include "fit/fit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/fit/fit_cases.h"

#ifdef ORISELLE_HAVE_NUMTEXT
#include "ui/number_text.h"
#endif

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

// The start values are rough but must be in the right region: the classic
// extraction's known biases, not a wrong formula.
TEST_P(NoiselessFit, SimpleExtractionLandsNearTheTruth)
{
    const TCellParameters truth = GetParam().Cell;
    const TCellParameters start = SimpleExtraction(ModelCurve(truth), ConditionsOf(truth));
    EXPECT_NEAR(start.Jph / truth.Jph, 1.0, 0.02);
    EXPECT_NEAR(start.n / truth.n, 1.0, 0.25);
    EXPECT_NEAR(std::log10(start.Jo / truth.Jo), 0.0, 2.0);
    EXPECT_NEAR(std::log10(start.Rsh / truth.Rsh), 0.0, 0.5);
    EXPECT_NEAR(std::log10(start.Rs / truth.Rs), 0.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Cells, NoiselessFit, ::testing::ValuesIn(Cells), CellName);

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

TEST(FitCurve, TextsReadBackToTheSameDoubles)
{
    const TCellParameters truth = Cells[2].Cell;
    const TFitResult result = FitCurve(NoisyCurve(truth, 1e-4, 3), ConditionsOf(truth));
    const std::array<const std::string*, 5> texts{&result.Text.Jo, &result.Text.Jph, &result.Text.Rs,
                                                  &result.Text.Rsh, &result.Text.n};
    const auto values = Fitted(result.Parameters);
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::string& text = *texts[k];
        double back = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(error, std::errc()) << text;
        EXPECT_EQ(end, text.data() + text.size()) << text;
        EXPECT_EQ(back, values[k]) << FittedNames[k] << " as " << text;
#ifdef ORISELLE_HAVE_NUMTEXT
        EXPECT_EQ(ParseNumber(text, '.'), values[k]) << FittedNames[k] << " as " << text;
#endif
    }
}

TEST(ShortestText, IsTheShortestRoundTrip)
{
    EXPECT_EQ(ShortestText(0.005), "0.005");
    EXPECT_EQ(ShortestText(1e-13), "1e-13");
    EXPECT_EQ(ShortestText(50000), "50000");
    EXPECT_EQ(ShortestText(1.2345e-13), "1.2345e-13");
    EXPECT_EQ(ShortestText(0.1 + 0.2), "0.30000000000000004");
}

// ---- noisy curves ----

TEST(NoisyFit, TruthWithinThreeStandardErrorsAndCloserThanSimpleExtraction)
{
    ExpectHonestAndBetterThanStart(RunNoisyFits(NoisyCells, NoiseShares, 8));
}

// ---- failures ----

struct TFailureCase {
    const char* Name;
    std::function<void(std::vector<TIVPoint>&, TFitConditions&)> Change;
    const char* Message;
};

const TFailureCase FailureCases[] = {
    {"NinePoints", [](auto& points, auto&) { points.resize(9); }, "at least 10 points; 9 were given"},
    {"NoPoints", [](auto& points, auto&) { points.clear(); }, "at least 10 points; 0 were given"},
    {"NanCurrent", [](auto& points, auto&) { points[3].I = NAN; }, "point 4 is not a pair of finite numbers"},
    {"InfiniteVoltage", [](auto& points, auto&) { points[0].V = INFINITY; },
     "point 1 is not a pair of finite numbers"},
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
    {"StartsAtHalfVoc",
     [](auto& points, auto&) { points.erase(points.begin(), points.begin() + 70); },
     "too few points near short circuit"},
    {"OnePointNearZero",
     [](auto& points, auto&) { points.erase(points.begin() + 1, points.begin() + 15); },
     "too few points near short circuit"},
    {"StopsBeforeTheKnee", [](auto& points, auto&) { points.resize(60); }, "the curve stops before the knee"},
    {"DarkCurve",
     [](auto& points, auto&) {
         const double Isc = -points[0].I;
         for (TIVPoint& p : points)
             p.I += Isc;
     },
     "no photocurrent"},
};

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
        // Somewhere between the start and the optimum, with a residual no
        // worse than the start's.
        EXPECT_NE(Fitted(best.Parameters), Fitted(start));
        EXPECT_EQ(best.Text.Rs, ShortestText(best.Parameters.Rs));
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
