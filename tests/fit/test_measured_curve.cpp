#include <gtest/gtest.h>

#include "fit/measured_curve.h"

namespace {

TEST(ReadMeasuredCurve, KeepsLoadConventionAndIgnoresFurtherColumns)
{
    const TMeasuredCurve curve = ReadMeasuredCurve("V,I,T\n0,-0.005,25\n0.5,-0.004,25\n0.7,0.001,25\n");
    ASSERT_EQ(curve.Points.size(), 3u);
    EXPECT_FALSE(curve.Negated);
    EXPECT_EQ(curve.Points[0].I, -0.005);
    EXPECT_EQ(curve.Points[2].V, 0.7);
    EXPECT_EQ(curve.Points[2].I, 0.001);
}

TEST(ReadMeasuredCurve, NegatesGeneratorConventionJudgedAtTheLowestVoltageNotTheFirstLine)
{
    const TMeasuredCurve curve = ReadMeasuredCurve("V,I\n0.7,-0.001\n0,0.005\n0.5,0.004\n");
    EXPECT_TRUE(curve.Negated);
    EXPECT_EQ(curve.Points[0].I, 0.001);
    EXPECT_EQ(curve.Points[1].I, -0.005);
}

TEST(ReadMeasuredCurve, SemicolonFieldsTakeDecimalCommas)
{
    const TMeasuredCurve curve = ReadMeasuredCurve("V;I\n0;-0,005\n0,25;-0,0045\n");
    EXPECT_EQ(curve.FieldSeparator, ';');
    ASSERT_EQ(curve.Points.size(), 2u);
    EXPECT_EQ(curve.Points[1].V, 0.25);
    EXPECT_EQ(curve.Points[1].I, -0.0045);
}

TEST(ReadMeasuredCurve, AcceptsByteOrderMarkCarriageReturnsQuotesAndBlankLines)
{
    const TMeasuredCurve curve = ReadMeasuredCurve("\xEF\xBB\xBF\"v\",\"i\"\r\n\r\n 0 , -1e-3 \r\n\"0.1\",-9e-4\r\n");
    ASSERT_EQ(curve.Points.size(), 2u);
    EXPECT_EQ(curve.Points[1].V, 0.1);
    EXPECT_EQ(curve.Points[0].I, -1e-3);
}

struct TFileFault {
    const char* Content;
    TMeasuredProblem Problem;
    int Line;
};

class MeasuredFileFaults : public ::testing::TestWithParam<TFileFault> {};

TEST_P(MeasuredFileFaults, NameTheProblemAndItsLine)
{
    try {
        ReadMeasuredCurve(GetParam().Content);
        FAIL() << "no fault reported";
    } catch (const EMeasuredFile& failure) {
        EXPECT_EQ(failure.Problem, GetParam().Problem);
        EXPECT_EQ(failure.Line, GetParam().Line);
        if (GetParam().Line > 0) {
            EXPECT_NE(std::string(failure.what()).find("line " + std::to_string(GetParam().Line)), std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lab, MeasuredFileFaults,
                         ::testing::Values(TFileFault{"", TMeasuredProblem::Empty, 0},
                                           TFileFault{"\n \n", TMeasuredProblem::Empty, 0},
                                           TFileFault{"Voltage,Current\n0,1\n", TMeasuredProblem::BadHeader, 1},
                                           TFileFault{"I,V\n0,1\n", TMeasuredProblem::BadHeader, 1},
                                           TFileFault{"V\n0\n", TMeasuredProblem::BadHeader, 1},
                                           TFileFault{"V,I\n0,-1\n0.1\n", TMeasuredProblem::MissingField, 3},
                                           TFileFault{"V,I\n0,-1\nabc,2\n", TMeasuredProblem::BadVoltage, 3},
                                           TFileFault{"V,I\n\n0,x\n", TMeasuredProblem::BadCurrent, 3},
                                           TFileFault{"V;I\n0.5;-1\n", TMeasuredProblem::BadVoltage, 2},
                                           TFileFault{"V,I\n0,1e999\n", TMeasuredProblem::BadCurrent, 2},
                                           TFileFault{"V,I\n", TMeasuredProblem::NoPoints, 0},
                                           // Decimal commas under a "V,I" header.
                                           TFileFault{"V,I\n0,5,-0,001\n", TMeasuredProblem::CommaDecimals, 2},
                                           TFileFault{"V,I\n0,-1\n0,5,-1\n", TMeasuredProblem::CommaDecimals, 3}));

TEST(ReadMeasuredCurve, MessagesShowTheFieldEscapedAndShortened)
{
    struct TCase {
        std::string content;
        std::string message;
    };
    const TCase cases[] = {
        {"V,I\n0,-1\n0,5,-0,1\n",
         "line 3: 4 fields where the header V,I names 2 columns: \",\" is probably the decimal separator, and such a "
         "file needs the header V;I and \";\" between its fields"},
        {std::string("V,I\n1\0x,2\n", 10), "line 2: the voltage '1\\x00x' is not a number"},
        {"V,I\n0," + std::string(5000, '9') + "x\n",
         "line 2: the current '" + std::string(40, '9') + "\u2026 (5001 bytes)' is not a number"},
        // Cut before a character, not inside it.
        {"V,I\n" + std::string(39, 'a') + "\u00e9\u00e9,1\n",
         "line 2: the voltage '" + std::string(39, 'a') + "\u2026 (43 bytes)' is not a number"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            ReadMeasuredCurve(c.content);
            ADD_FAILURE() << "no fault reported";
        } catch (const EMeasuredFile& failure) {
            EXPECT_EQ(std::string(failure.what()), c.message);
        }
    }
}

TEST(ReadMeasuredCurveFile, RefusesWhatCannotBeACurve)
{
    const std::string folder = ::testing::TempDir();
    struct TCase {
        std::string path;
        TMeasuredProblem problem;
        std::string message;
    };
    const TCase cases[] = {
        {folder, TMeasuredProblem::Unreadable, "cannot read the measured curve '" + folder + "': it is a directory"},
        {folder + "no_such_curve.csv", TMeasuredProblem::Unreadable,
         "cannot read the measured curve '" + folder + "no_such_curve.csv': No such file or directory"},
        {"/dev/zero", TMeasuredProblem::Unreadable,
         "cannot read the measured curve '/dev/zero': it is a device, not a regular file"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            ReadMeasuredCurveFile(c.path);
            ADD_FAILURE() << "no fault reported";
        } catch (const EMeasuredFile& failure) {
            EXPECT_EQ(failure.Problem, c.problem);
            EXPECT_EQ(std::string(failure.what()), c.message);
        }
    }
}

}  // namespace
