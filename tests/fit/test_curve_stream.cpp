#include "fit/curve_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fit/measured_curve.h"
#include "tests/fit/module_curves.h"

namespace {

using ::testing::HasSubstr;

std::vector<TCurveRecord> Read(const std::string& text)
{
    std::istringstream in(text);
    std::vector<TCurveRecord> curves;
    ReadCurveStream(in, [&](TCurveRecord&& curve) { curves.push_back(std::move(curve)); });
    return curves;
}

TEST(CurveSet, GroupsRowsIntoCurvesInInputOrderWithTheirConditions)
{
    const std::vector<TCurveRecord> curves = Read(
        "\xEF\xBB\xBFTc,curve,I,V,G,note\n"
        "25,\"a, first\",-1.0,0,800,x\n"
        "25,\"a, first\",-0.5,1,800,\n"
        "\n"
        "40,b,1.0,0,200,\n"   // generator convention
        "40,b,0.2,2,200,\n");
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0].Name, "a, first");
    EXPECT_EQ(curves[0].G, 800);
    EXPECT_EQ(curves[0].Tc, 25);
    EXPECT_EQ(curves[0].Points.size(), 2u);
    EXPECT_EQ(curves[0].Points[1].V, 1);
    EXPECT_EQ(curves[0].Points[1].I, -0.5);
    EXPECT_FALSE(curves[0].Negated);
    EXPECT_EQ(curves[0].FirstLine, 2u);
    EXPECT_EQ(curves[0].LastLine, 3u);
    EXPECT_EQ(curves[1].Name, "b");
    EXPECT_TRUE(curves[1].Negated);
    EXPECT_EQ(curves[1].Points[0].I, -1.0);
    EXPECT_EQ(curves[1].Lines, (std::vector<std::uint64_t>{5, 6}));
    EXPECT_TRUE(curves[1].Problem.empty());
}

TEST(CurveSet, SemicolonFilesTakeDecimalCommasAndConditionsAreOptional)
{
    const std::vector<TCurveRecord> curves = Read("curve;V;I\nm1;0,5;-1,25\nm1;1;0\n");
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0].Points[0].V, 0.5);
    EXPECT_EQ(curves[0].Points[0].I, -1.25);
    EXPECT_TRUE(std::isnan(curves[0].G));
    EXPECT_TRUE(std::isnan(curves[0].Tc));
}

// A faulty row spoils its own curve only, named with its line; the others
// are read.
TEST(CurveSet, AProblemStaysWithItsCurve)
{
    struct TCase {
        const char* Rows;
        const char* Problem;
    };
    const TCase cases[] = {
        {"x,1,abc,800\n", "line 3: the current 'abc' is not a number"},
        {"x,1,-1,900\n", "line 3: G changes within the curve, from 800 to 900 W/m²"},
        {"x,1\n", "line 3: 2 fields where the header names 4 columns"},
        {"x,1,0,5,800\n", "\",\" is probably the decimal separator"},
        {",1,-1,800\n", "line 3: the curve column is empty"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Rows);
        const std::vector<TCurveRecord> curves =
            Read(std::string("curve,V,I,G\nx,0,-2,800\n") + c.Rows + "x,2,0,800\ny,0,-1,800\ny,1,0,800\n");
        // A row without a name starts a curve of its own, and x goes on after it.
        const std::size_t faulty = c.Rows[0] == ',' ? 1 : 0;
        ASSERT_EQ(curves.size(), c.Rows[0] == ',' ? 4u : 2u);
        EXPECT_THAT(curves[faulty].Problem, HasSubstr(c.Problem));
        EXPECT_TRUE(curves[faulty].Points.empty());
        EXPECT_TRUE(curves.back().Problem.empty());
        EXPECT_EQ(curves.back().Points.size(), 2u);
    }
}

TEST(CurveSet, ACurveWhoseRowsAreSplitIsNamed)
{
    const std::vector<TCurveRecord> curves = Read("curve,V,I\na,0,-1\nb,0,-1\na,1,0\n");
    ASSERT_EQ(curves.size(), 3u);
    EXPECT_TRUE(curves[0].Problem.empty());
    EXPECT_THAT(curves[2].Problem, HasSubstr("line 4: the rows of curve 'a' do not stand together"));
}

TEST(CurveSet, HeadersWithoutTheColumnsAreRefused)
{
    EXPECT_THAT([] { Read("V,I\n0,-1\n"); }, ::testing::ThrowsMessage<EMeasuredFile>(HasSubstr("no curve column")));
    EXPECT_THAT([] { Read("curve,V,G\na,0,1\n"); },
                ::testing::ThrowsMessage<EMeasuredFile>(HasSubstr("needs the columns curve, V and I; I is missing")));
    EXPECT_THAT([] { Read("curve,V,I,v\n"); }, ::testing::ThrowsMessage<EMeasuredFile>(HasSubstr("names the column V twice")));
    EXPECT_THAT([] { Read(""); }, ::testing::ThrowsMessage<EMeasuredFile>(HasSubstr("the file is empty")));
    EXPECT_FALSE(CurveSetColumns(std::vector<std::string>{"V", "I", "G"}).has_value());
}

}  // namespace

namespace {

// Three module curves in one file, the middle one flat: each fitted on its
// own, the flat one refused with its lines.
TEST(CurveSetFit, EachCurveIsFittedOrRefusedWithItsLines)
{
    std::string text = "curve,V,I,G,Tc\n";
    std::vector<fit_test::THardCurve> made;
    for (const std::uint64_t seed : {3, 4, 5}) {
        made.push_back(fit_test::HardModuleCurve(seed));
        for (const TIVPoint& p : made.back().Points) {
            const double I = seed == 4 ? -1.0 : p.I;
            text += "m" + std::to_string(seed) + "," + std::to_string(p.V) + "," + std::to_string(I) + "," +
                    std::to_string(made.back().G) + "," + std::to_string(made.back().Tc) + "\n";
        }
    }
    TCurveSetFitOptions options;
    options.Ns = 60;
    std::vector<TCurveSetFit> fits;
    std::istringstream in(text);
    ReadCurveStream(in, [&](TCurveRecord&& curve) { fits.push_back(FitCurveRecord(curve, options)); });
    ASSERT_EQ(fits.size(), 3u);
    EXPECT_EQ(fits[0].Name, "m3");
    ASSERT_TRUE(fits[0].Module.has_value()) << fits[0].Failure;
    EXPECT_NEAR(fits[0].Tc, made[0].Tc, 1e-5);
    EXPECT_EQ(fits[0].Module->Points, static_cast<int>(made[0].Points.size()));
    EXPECT_FALSE(fits[1].Module.has_value());
    const std::string lines = "lines " + std::to_string(fits[1].FirstLine) + "–" + std::to_string(fits[1].LastLine) + ": ";
    EXPECT_THAT(fits[1].Failure, HasSubstr(lines + "the current does not rise with the voltage"));
    EXPECT_TRUE(fits[2].Module.has_value()) << fits[2].Failure;
    // Without Tc anywhere, the module's form says what it misses.
    TCurveRecord noTc;
    noTc.Name = "x";
    noTc.Points = made[0].Points;
    noTc.FirstLine = 2;
    noTc.LastLine = 60;
    EXPECT_THAT(FitCurveRecord(noTc, options).Failure, HasSubstr("lines 2–60: no cell temperature"));
}

}  // namespace
