// The calculation's two text steps: seven input texts to the parameters and
// the nine figures to their output texts.
#include "text/cell_texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/errors.h"
#include "tests/support/failures.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

using TTexts = std::array<std::string, 7>;

const TTexts DefaultTexts = {"0.5", "1e-13", "10e-3", "10", "50000", "1", "300"};

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

TEST(ParseCellParameters, StartTextsGiveTheDefaultParameters)
{
    const TCellParameters p = ParseCellParameters(DefaultTexts, '.');
    const TCellParameters& d = DefaultCellParameters;
    EXPECT_EQ(Bits(p.S), Bits(d.S));
    EXPECT_EQ(Bits(p.Jo), Bits(d.Jo));
    EXPECT_EQ(Bits(p.Jph), Bits(d.Jph));
    EXPECT_EQ(Bits(p.Rs), Bits(d.Rs));
    EXPECT_EQ(Bits(p.Rsh), Bits(d.Rsh));
    EXPECT_EQ(Bits(p.n), Bits(d.n));
    EXPECT_EQ(Bits(p.T), Bits(d.T));
}

TEST(ParseCellParameters, EachTextGoesToItsOwnField)
{
    // Seven different values, so a swapped pair of fields shows.
    const TCellParameters p = ParseCellParameters(TTexts{"1", "2", "3", "4", "5", "6", "7"}, '.');
    EXPECT_EQ(std::vector<double>({p.S, p.Jo, p.Jph, p.Rs, p.Rsh, p.n, p.T}),
              std::vector<double>({1, 2, 3, 4, 5, 6, 7}));
}

TEST(ParseCellParameters, TheSeparatorIsPassedOn)
{
    TTexts texts = DefaultTexts;
    texts[0] = "0,5";
    EXPECT_EQ(ParseCellParameters(texts, ',').S, 0.5);
    EXPECT_THAT([] { ParseCellParameters(DefaultTexts, ','); }, ThrowsNotANumber("0.5"));
}

struct TBadInputCase {
    TTexts Texts;
    bool Overflow;        // EOverflow rather than EConvertError
    std::string Message;
    std::size_t Fetched;  // texts asked for before the failure, itself included
};

TEST(ParseCellParameters, TheFirstBadTextFailsAndNothingAfterItIsFetched)
{
    const TBadInputCase cases[] = {
        {{"", "1e-13", "10e-3", "10", "50000", "1", "300"}, false, "'' は浮動小数点数ではありません", 1},
        {{"0.5", "x", "10e-3", "10", "y", "1", "300"}, false, "'x' は浮動小数点数ではありません", 2},
        {{"0.5", "1e-13", "10e-3", "10", " 5 0", "1", "1e400"}, false, "' 5 0' は浮動小数点数ではありません", 5},
        {{"0.5", "1e-13", "10e-3", "1e400", "x", "1", "300"}, true, "浮動小数点数のオーバーフロー", 4},
        {{"0.5", "1e-13", "10e-3", "10", "50000", "1", "300K"}, false, "'300K' は浮動小数点数ではありません", 7},
    };
    for (const TBadInputCase& c : cases) {
        SCOPED_TRACE(c.Message);
        std::size_t fetched = 0;
        const auto parse = [&] {
            ParseCellParameters(
                [&](std::size_t i) {
                    ++fetched;
                    return c.Texts.at(i);
                },
                '.');
        };
        if (c.Overflow)
            EXPECT_THAT(parse, ThrowsMessage<EOverflow>(StrEq(c.Message)));
        else
            EXPECT_THAT(parse, ThrowsMessage<EConvertError>(StrEq(c.Message)));
        EXPECT_EQ(fetched, c.Fetched);
    }
}

// Figures close to the default cell's, with a negative Imax.
TCellFigures SampleFigures()
{
    return {0.0049990000017, 0.65612, 0.0025197, 0.767090004, 5.031124, -0.0047374014553, 0.531, 15.1752551,
            50009.96933795049};
}

TEST(FormatCellFigures, IscHasEightDecimalsTheOthersFive)
{
    // The same value in Isc and in Imax shows which pattern each box gets.
    TCellFigures figures = SampleFigures();
    figures.Imax = figures.Isc;
    const std::array<std::string, 9> expected = {"0.004999", "0.65612", "0.00252", "0.76709", "5.03112",
                                                 "0.005",    "0.531",   "15.17526",  "50009.96934"};
    EXPECT_EQ(FormatCellFigures(figures, '.'), expected);
}

TEST(FormatCellFigures, MissingFiguresShowAnEmDash)
{
    TCellFigures figures = SampleFigures();
    figures.Voc.reset();
    figures.FF.reset();
    figures.Roc.reset();
    const std::array<std::string, 9> texts = FormatCellFigures(figures, '.');
    EXPECT_EQ(texts[1], "\u2014");
    EXPECT_EQ(texts[3], "\u2014");
    EXPECT_EQ(texts[7], "\u2014");
    EXPECT_EQ(texts[0], "0.004999");
    EXPECT_EQ(texts[8], "50009.96934");
}

TEST(FormatCellFigures, WritesTheSeparatorAndSpecialValues)
{
    TCellFigures figures = SampleFigures();
    figures.Pmax = -0.0;
    figures.FF = std::numeric_limits<double>::infinity();
    figures.Roc = std::numeric_limits<double>::quiet_NaN();
    figures.Rsc = 1e18;
    const std::array<std::string, 9> expected = {"0,004999", "0,65612", "0", "INF", "5,03112",
                                                 "-0,00474", "0,531",   "NAN", "1E18"};
    EXPECT_EQ(FormatCellFigures(figures, ','), expected);
}

} // namespace
