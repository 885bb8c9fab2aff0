#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/options.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(ParseCliOptions, TextsAreTakenWhole)
{
    struct TCase {
        std::vector<std::string> args;
        std::size_t parameter;  // index in ParameterNames
        std::string text;
    };
    const TCase cases[] = {
        {{"--S", "0.7"}, 0, "0.7"},
        {{"--S=0.7"}, 0, "0.7"},
        {{"--Rs=-1"}, 3, "-1"},
        {{"--Rs", "-1"}, 3, "-1"},
        {{"--Rs", "--json"}, 3, "--json"},
        {{"--Jo= 1e-13 "}, 1, " 1e-13 "},
        {{"--Jo", " 1e-13 "}, 1, " 1e-13 "},
        {{"--Rsh", ""}, 4, ""},
        {{"--Rsh="}, 4, ""},
        {{"--T=3=4"}, 6, "3=4"},
        {{"--n", "1", "--n", "2"}, 5, "2"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args.front());
        const TCliOptions options = ParseCliOptions(c.args);
        TParameterTexts expected = StartParameterTexts();
        expected[c.parameter] = c.text;
        EXPECT_EQ(options.Texts, expected);
        EXPECT_TRUE(options.ParameterGiven);
    }
}

TEST(ParseCliOptions, NoArgumentsMeanTheStartTextsWithAFullStop)
{
    const TCliOptions options = ParseCliOptions({});
    EXPECT_EQ(options.Texts, (TParameterTexts{"0.5", "1e-13", "10e-3", "10", "50000", "1", "300"}));
    EXPECT_EQ(options.Separator, '.');
    EXPECT_FALSE(options.Json || options.Help || options.Version || options.CurvePath || options.ChartPath || options.BatchPath);
}

TEST(ParseCliOptions, OutputsAndSeparator)
{
    const TCliOptions options = ParseCliOptions({"--decimal", ",", "--json", "--curve=c.csv", "--chart", "c.png"});
    EXPECT_EQ(options.Separator, ',');
    EXPECT_TRUE(options.Json);
    EXPECT_EQ(options.CurvePath, "c.csv");
    EXPECT_EQ(options.ChartPath, "c.png");
    EXPECT_EQ(ParseCliOptions({"--batch", "-"}).BatchPath, "-");
    EXPECT_TRUE(ParseCliOptions({"--help"}).Help);
    EXPECT_TRUE(ParseCliOptions({"--version"}).Version);
}

std::string DecimalMessage(const std::string& value)
{
    return "--decimal needs one ASCII character that cannot stand in a number (not a digit, sign, e, E, blank or "
           "control character), not '" + value + "'";
}

TEST(ParseCliOptions, UsageErrors)
{
    struct TCase {
        std::vector<std::string> args;
        std::string message;
    };
    const TCase cases[] = {
        {{"--s", "1"}, "unknown option '--s'"},
        {{"-S", "1"}, "unexpected argument '-S'"},
        {{"0.5"}, "unexpected argument '0.5'"},
        {{"--"}, "unexpected argument '--'"},
        {{"--S"}, "--S needs a value"},
        {{"--json=yes"}, "--json takes no value"},
        {{"--version=2"}, "--version takes no value"},
        {{"--decimal", ""}, DecimalMessage("")},
        {{"--decimal", ",,"}, DecimalMessage(",,")},
        // A separator that could stand in a number would change its meaning.
        {{"--decimal", "1"}, DecimalMessage("1")},
        {{"--decimal", "-"}, DecimalMessage("-")},
        {{"--decimal", "+"}, DecimalMessage("+")},
        {{"--decimal", "e"}, DecimalMessage("e")},
        {{"--decimal", "E"}, DecimalMessage("E")},
        {{"--decimal", " "}, DecimalMessage(" ")},
        {{"--decimal", "\n"}, DecimalMessage("\n")},
        {{"--decimal", "\x7f"}, DecimalMessage("\x7f")},
        {{"--decimal", "\xe9"}, DecimalMessage("\xe9")},
        {{"--decimal", "é"}, DecimalMessage("é")},
        {{"--curve", "same.csv", "--chart", "same.csv"}, "--curve and --chart name the same file 'same.csv'"},
        {{"--curve", "same.csv", "--chart", "./sub/../same.csv"},
         "--curve and --chart name the same file './sub/../same.csv'"},
        {{"--curve="}, "--curve needs a file name"},
        {{"--chart", "-"}, "--chart needs a file name"},
        {{"--json", "--curve", "-"}, "--json and --curve - both want standard output"},
        {{"--batch", "b.csv", "--T", "300"}, "--batch takes its parameters from its input and goes with --decimal and --model only"},
        {{"--batch", "b.csv", "--json"}, "--batch takes its parameters from its input and goes with --decimal and --model only"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args.front());
        EXPECT_THAT([&] { ParseCliOptions(c.args); },
                    ThrowsMessage<EUsageError>(StrEq(c.message)));
    }
}

} // namespace
