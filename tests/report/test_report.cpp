#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "core/exact.h"
#include "report/command_line.h"
#include "report/exact_curve.h"

namespace {

TEST(RelativeDifference, ZeroWhereEqualNoneWhereOnlyTheExactFigureIsZero)
{
    struct TCase {
        std::optional<double> scan, exact, difference;
    };
    const TCase cases[] = {
        {2.02, 2, 0.01},
        {-1.98, -2, 0.01},  // relative to |exact|
        {0.99, 1, -0.01},
        {0, 0, 0},
        {1.5, 1.5, 0},
        {7, 0, std::nullopt},
        {std::nullopt, 1, std::nullopt},
        {1, std::nullopt, std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.scan.value_or(-99));
        const std::optional<double> difference = RelativeDifference(c.scan, c.exact);
        ASSERT_EQ(difference.has_value(), c.difference.has_value());
        if (difference) {
            EXPECT_NEAR(*difference, *c.difference, 1e-15);
        }
    }
}

TEST(ExactCurveVoltages, ZeroToJustPastVocOrIntoTheDarkDiodesKnee)
{
    struct TCase {
        const char* what;
        TCellParameters cell;
        double end;  // V
    };
    // Voc from the exact model; a dark cell: 40 · n · k · T / q with the
    // model's k = 1.381e-23 J/K and q = 1.6e-19 C.
    const TCase cases[] = {
        {"the start texts", DefaultCellParameters, 1.05 * 0.6557801785966594},
        {"dark", {0.5, 1e-13, 0, 10, 50000, 1, 300}, 1.03575},
        {"dark, n 2 at 350 K", {0.5, 1e-13, 0, 10, 50000, 2, 350}, 2.41675},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> V = ExactCurveVoltages(c.cell, ExactFigures(c.cell));
        ASSERT_EQ(V.size(), 1001u);
        EXPECT_EQ(V.front(), 0.0);
        EXPECT_NEAR(V.back(), c.end, 1e-15 * c.end);
        EXPECT_EQ(V[500], V.back() * 0.5);
        for (std::size_t k = 1; k < V.size(); ++k)
            ASSERT_GT(V[k], V[k - 1]);
    }
}

// The lab reads its command line by the same rule as oriselle-cli.
TEST(ParseCommandLine, ValuesArePlainTextAndEveryMistakeIsNamed)
{
    TParameterTexts texts = StartParameterTexts();
    std::optional<std::string> file;
    bool flag = false;
    const auto parse = [&](const std::vector<std::string>& args) {
        texts = StartParameterTexts();
        file.reset();
        flag = false;
        const std::unique_ptr<CLI::App> table = MakeOptionTable("probe");
        AddParameterOptions(*table, texts);
        AddFlagOption(*table, "flag", flag);
        table->add_option_function<std::string>("FILE", [&](const std::string& f) { file = f; });
        ParseCommandLine(*table, args);
    };
    parse({"--Rs", "--flag", "--Jo=", "c.csv", "--flag", "--n", "1", "--n=2"});
    EXPECT_EQ(texts[3], "--flag");
    EXPECT_EQ(texts[1], "");
    EXPECT_EQ(texts[5], "2");
    EXPECT_EQ(file, "c.csv");
    EXPECT_TRUE(flag);
    // "-" is standard input; after "--" an argument is positional whatever
    // it looks like.
    parse({"-"});
    EXPECT_EQ(file, "-");
    parse({"--", "--flag"});
    EXPECT_EQ(file, "--flag");
    EXPECT_FALSE(flag);

    struct TCase {
        std::vector<std::string> args;
        const char* message;
    };
    const TCase cases[] = {
        {{"--Voc", "1"}, "unknown option '--Voc'"},
        {{"--Voc=1"}, "unknown option '--Voc'"},
        {{"--T"}, "--T needs a value"},
        {{"--flag=yes"}, "--flag takes no value"},
        {{"a.csv", "b.csv"}, "unexpected argument 'b.csv'"},
        {{"-x"}, "unexpected argument '-x'"},
        {{"--", "a.csv", "b.csv"}, "unexpected argument 'b.csv'"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_THAT([&] { parse(c.args); }, ::testing::ThrowsMessage<EUsageError>(::testing::StrEq(c.message)));
    }
}

} // namespace
