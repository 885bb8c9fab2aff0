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
    EXPECT_FALSE(options.Json || options.Help || options.CurvePath || options.ChartPath || options.BatchPath);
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
        {{"--decimal", ""}, "--decimal needs exactly one character, not ''"},
        {{"--decimal", ",,"}, "--decimal needs exactly one character, not ',,'"},
        {{"--curve="}, "--curve needs a file name"},
        {{"--chart", "-"}, "--chart needs a file name"},
        {{"--json", "--curve", "-"}, "--json and --curve - both want standard output"},
        {{"--batch", "b.csv", "--T", "300"}, "--batch takes its parameters from its input and goes with --decimal only"},
        {{"--batch", "b.csv", "--json"}, "--batch takes its parameters from its input and goes with --decimal only"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args.front());
        EXPECT_THAT([&] { ParseCliOptions(c.args); },
                    ThrowsMessage<EUsageError>(StrEq(c.message)));
    }
}

} // namespace
