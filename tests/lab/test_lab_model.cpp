#include <gtest/gtest.h>

#include <cmath>

#include "core/exact.h"
#include "lab/lab_model.h"
#include "tests/lab/lab_fixtures.h"

namespace {

TEST(RecalculateLab, StartTextsGiveTheExactCurveFromZeroToJustPastVocAndTheScanBeside)
{
    const TLabCalculation result = RecalculateLab(StartParameterTexts(), '.');
    ASSERT_TRUE(result.Good());
    const TCellFigures exact = ExactFigures(DefaultCellParameters);
    EXPECT_EQ(result.Exact->Isc, exact.Isc);
    ASSERT_EQ(result.V.size(), 1001u);
    ASSERT_EQ(result.I.size(), result.V.size());
    EXPECT_EQ(result.V.front(), 0.0);
    EXPECT_DOUBLE_EQ(result.V.back(), 0.68856918752649237);  // 1.05 Voc
    EXPECT_EQ(result.I.front(), -exact.Isc);
    // Past Voc the cell no longer delivers.
    EXPECT_GT(result.I.back(), 0.0);
    for (std::size_t k = 1; k < result.V.size(); ++k)
        ASSERT_GT(result.V[k], result.V[k - 1]);

    ASSERT_TRUE(result.Scan.has_value());
    ASSERT_TRUE(result.Scan->Figures.has_value()) << result.Scan->Failure->Message;
    // The scan steps 1 mV and 10 nA: its figures agree to its resolution.
    const auto differences = RelativeDifferences(*result.Exact, *result.Scan->Figures);
    EXPECT_LT(std::fabs(*differences[0]), 1e-3);
    EXPECT_LT(std::fabs(*differences[1]), 1e-2);
    EXPECT_LT(std::fabs(*differences[2]), 1e-2);
    for (const TBoxStatus& box : result.Boxes)
        EXPECT_EQ(box.Problem, TBoxProblem::None);
}

TEST(RecalculateLab, RealCellHasExactFiguresWhereTheScanFails)
{
    const TLabCalculation result = RecalculateLab(lab_test::RealCellTexts(), '.');
    ASSERT_TRUE(result.Good());
    EXPECT_NEAR(result.Exact->Isc, 3.5, 0.01);
    ASSERT_TRUE(result.Scan.has_value());
    EXPECT_FALSE(result.Scan->Figures.has_value());
    ASSERT_TRUE(result.Scan->Failure.has_value());
    EXPECT_FALSE(result.Scan->Failure->Message.empty());
}

struct TBoxCase {
    std::size_t Box;
    const char* Text;
    TBoxProblem Problem;
};

class BoxProblems : public ::testing::TestWithParam<TBoxCase> {};

TEST_P(BoxProblems, MarkOnlyTheirBoxAndGiveNoCurve)
{
    TParameterTexts texts = StartParameterTexts();
    texts[GetParam().Box] = GetParam().Text;
    const TLabCalculation result = RecalculateLab(texts, '.');
    EXPECT_FALSE(result.Good());
    EXPECT_TRUE(result.V.empty());
    EXPECT_FALSE(result.Scan.has_value());
    for (std::size_t i = 0; i < result.Boxes.size(); ++i) {
        EXPECT_EQ(result.Boxes[i].Problem, i == GetParam().Box ? GetParam().Problem : TBoxProblem::None) << i;
        if (i != GetParam().Box) {
            EXPECT_TRUE(result.Boxes[i].Detail.empty()) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lab, BoxProblems,
                         ::testing::Values(TBoxCase{0, "abc", TBoxProblem::NotANumber},
                                           TBoxCase{5, "", TBoxProblem::NotANumber},
                                           TBoxCase{1, "1e999", TBoxProblem::TooLarge},
                                           TBoxCase{0, "0", TBoxProblem::MustBePositive},
                                           TBoxCase{1, "-1e-13", TBoxProblem::MustBePositive},
                                           TBoxCase{2, "-0.01", TBoxProblem::MustBeNonNegative},
                                           TBoxCase{3, "-1", TBoxProblem::MustBeNonNegative},
                                           TBoxCase{4, "0", TBoxProblem::MustBePositive},
                                           TBoxCase{5, "-1", TBoxProblem::MustBePositive},
                                           TBoxCase{6, "0", TBoxProblem::MustBePositive},
                                           // Jo·S too small to compute.
                                           TBoxCase{1, "1e-320", TBoxProblem::OutsideModel}));

TEST(RecalculateLab, EveryBadBoxIsMarkedWithItsOwnReasonWhileAnotherCannotBeRead)
{
    const TParameterTexts texts{"x", "1e-13", "10e-3", "-1", "50000", "0", "1e999"};
    const TBoxProblem expected[] = {TBoxProblem::NotANumber,        TBoxProblem::None, TBoxProblem::None,
                                    TBoxProblem::MustBeNonNegative, TBoxProblem::None, TBoxProblem::MustBePositive,
                                    TBoxProblem::TooLarge};
    const TLabCalculation result = RecalculateLab(texts, '.');
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(result.Boxes[i].Problem, expected[i]) << ParameterNames[i];
}

TEST(FitFromTexts, NeedsAUsableSAndTAndOtherwiseFits)
{
    const TCellParameters cell = lab_test::MeasuredCell;
    const std::vector<TIVPoint> points = lab_test::ExactPoints(cell, *ExactFigures(cell).Voc * 1.1, 120);
    struct Case {
        const char* S;
        const char* T;
        std::optional<std::size_t> badBox;
    } const cases[] = {
        {"x", "310", 0}, {"0", "310", 0}, {"4", "-1", 6}, {"4", "", 6}, {"4", "310", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.S) + " " + c.T);
        TParameterTexts texts = StartParameterTexts();
        texts[0] = c.S;
        texts[6] = c.T;
        // The other five boxes play no part, even when unreadable.
        texts[3] = "junk";
        const TLabFit fit = FitFromTexts(texts, '.', points);
        EXPECT_EQ(fit.BadBox, c.badBox);
        EXPECT_EQ(fit.Result.has_value(), !c.badBox) << fit.Failure.value_or("");
        if (fit.Result) {
            EXPECT_NEAR(fit.Result->Parameters.n / lab_test::MeasuredCell.n, 1, 1e-4);
            EXPECT_TRUE(FitDescribes(*fit.Result, fit.Result->Parameters));
        }
    }
    // Too few points: the fit's own reason.
    const TLabFit failed = FitFromTexts(StartParameterTexts(), '.', std::span(points).first(3));
    EXPECT_FALSE(failed.Result.has_value());
    ASSERT_TRUE(failed.Failure.has_value());
    EXPECT_NE(failed.Failure->find("10 points"), std::string::npos) << *failed.Failure;
}

TEST(FitFromTexts, AStoppedFitEndsWithoutResultOrFailure)
{
    const TCellParameters cell = lab_test::MeasuredCell;
    const std::vector<TIVPoint> points = lab_test::ExactPoints(cell, *ExactFigures(cell).Voc * 1.1, 120);
    TParameterTexts texts = StartParameterTexts();
    texts[0] = "4";
    texts[6] = "310";
    const std::atomic<bool> stop{true};
    const TLabFit stopped = FitFromTexts(texts, '.', points, &stop);
    EXPECT_TRUE(stopped.Stopped);
    EXPECT_FALSE(stopped.Result.has_value());
    EXPECT_FALSE(stopped.Failure.has_value());
    const std::atomic<bool> go{false};
    EXPECT_TRUE(FitFromTexts(texts, '.', points, &go).Result.has_value());
}

TEST(RecalculateLab, ReadsWithTheGivenDecimalSeparator)
{
    TParameterTexts texts = StartParameterTexts();
    texts[0] = "0,5";
    EXPECT_TRUE(RecalculateLab(texts, ',').Good());
    EXPECT_EQ(RecalculateLab(texts, '.').Boxes[0].Problem, TBoxProblem::NotANumber);
}

TEST(RecalculateLab, CellWithoutPhotocurrentShowsItsDarkCurve)
{
    TParameterTexts texts = StartParameterTexts();
    texts[2] = "0";
    const TLabCalculation result = RecalculateLab(texts, '.');
    ASSERT_TRUE(result.Good());
    EXPECT_GT(result.V.back(), 0.5);
    EXPECT_GT(result.I.back(), 0.0);
    for (double current : result.I)
        ASSERT_TRUE(std::isfinite(current));
}

TEST(RelativeDifferences, AreSignedRelativeToTheExactFigureAndMissingWhereUndefined)
{
    TCellFigures exact{2, 0.5, 1, 0.8, 10, 1.5, 0.4, 3, 0};
    TCellFigures scan{2.02, std::nullopt, 0.99, 0.8, 10, 1.5, 0.4, 3, 7};
    const auto differences = RelativeDifferences(exact, scan);
    EXPECT_NEAR(*differences[0], 0.01, 1e-15);
    EXPECT_FALSE(differences[1].has_value()); // the scan has no Voc
    EXPECT_NEAR(*differences[2], -0.01, 1e-15);
    EXPECT_EQ(*differences[3], 0.0);
    EXPECT_FALSE(differences[8].has_value()); // the exact figure is 0
}

TEST(CurrentAt, InterpolatesInsideTheCurveOnly)
{
    const std::vector<double> V{0, 0.5, 1};
    const std::vector<double> I{-2, -1, 3};
    EXPECT_EQ(*CurrentAt(V, I, 0), -2);
    EXPECT_EQ(*CurrentAt(V, I, 0.5), -1);
    EXPECT_DOUBLE_EQ(*CurrentAt(V, I, 0.75), 1);
    EXPECT_EQ(*CurrentAt(V, I, 1), 3);
    EXPECT_FALSE(CurrentAt(V, I, -0.1).has_value());
    EXPECT_FALSE(CurrentAt(V, I, 1.1).has_value());
    EXPECT_FALSE(CurrentAt({}, {}, 0).has_value());
}

}  // namespace
