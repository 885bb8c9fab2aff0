#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/old_spellings.h"
#include "cli/options.h"
#include "cli/subcommand.h"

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
    }
}

TEST(ParseCliOptions, NoArgumentsMeanTheStartTextsWithAFullStop)
{
    const TCliOptions options = ParseCliOptions({});
    EXPECT_EQ(options.Texts, (TParameterTexts{"0.5", "1e-13", "10e-3", "10", "50000", "1", "300"}));
    EXPECT_EQ(options.Separator, '.');
    EXPECT_FALSE(options.Json || options.Help || options.Version || options.CurvePath || options.ChartPath || options.InputPath);
}

TEST(ParseCliOptions, OutputsAndSeparator)
{
    const TCliOptions options = ParseCliOptions({"--decimal", ",", "--json", "--curve=c.csv", "--chart", "c.png"});
    EXPECT_EQ(options.Separator, ',');
    EXPECT_TRUE(options.Json);
    EXPECT_EQ(options.CurvePath, "c.csv");
    EXPECT_EQ(options.ChartPath, "c.png");
    EXPECT_EQ(ParseCliOptions({"--batch", "-"}).InputPath, "-");
    EXPECT_EQ(ParseCliOptions({"batch", "-"}).InputPath, "-");
    EXPECT_EQ(ParseCliOptions({"batch", "--", "-odd.csv"}).InputPath, "-odd.csv");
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
        {{"0.5"}, "unknown subcommand '0.5'"},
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
        // What does not go with a subcommand is not an option of it, also
        // in the older spellings.
        {{"--batch", "b.csv", "--T", "300"}, "unknown option '--T'"},
        {{"batch", "b.csv", "--json"}, "unknown option '--json'"},
        {{"--fit", "f.csv", "--Jo", "1"}, "unknown option '--Jo'"},
        {{"--module", "m.json", "--S", "1"}, "unknown option '--S'"},
        {{"conditions", "c.csv", "--irradiance", "800"}, "unknown option '--irradiance'"},
        {{"--array", "a.json", "--chart", "a.png"}, "unknown option '--chart'"},
        {{"batch"}, "batch needs its input: a file name, or \"-\" for standard input"},
        {{"batch", "a.csv", "b.csv"}, "unexpected argument 'b.csv'"},
        {{"--batch"}, "--batch needs a value"},
        {{"--batch", ""}, "--batch needs a file name"},
        {{"datasheet", "d.csv", "--Isc", "9"}, "datasheet FILE fits a module to each row of its input: it goes with "
                                               "--decimal only"},
        {{"--Isc", "9", "--Voc", "38"}, "a datasheet needs --Isc, --Voc, --Imp, --Vmp, --Ns, --alpha-sc and "
                                        "--beta-voc; missing: --Imp, --Vmp, --beta-voc, --Ns, --alpha-sc"},
        {{"conditions", "-", "--module", "-"}, "the module and the conditions cannot both come from standard input"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args.front());
        EXPECT_THAT([&] { ParseCliOptions(c.args); },
                    ThrowsMessage<EUsageError>(StrEq(c.message)));
    }
}

// The one place where older spellings become subcommands: the mode named
// by an option, its value the input, the options the old table ignored
// dropped.
TEST(SubcommandArguments, OlderSpellingsNameTheirSubcommand)
{
    struct TCase {
        std::vector<std::string> args;
        std::vector<std::string> mapped;
    };
    const TCase cases[] = {
        {{}, {"cell"}},
        {{"--T", "350"}, {"cell", "--T", "350"}},
        {{"--Rs", "--batch"}, {"cell", "--Rs", "--batch"}},
        {{"--batch", "-", "--model", "exact"}, {"batch", "--model", "exact", "--", "-"}},
        {{"--batch=a.csv", "--batch", "b.csv"}, {"batch", "--", "b.csv"}},
        {{"--fit", "f.csv", "--model", "scan", "--S", "156"}, {"fit", "--S", "156", "--", "f.csv"}},
        {{"--module", "m.json", "--model", "exact", "--irradiance", "800"},
         {"module", "--irradiance", "800", "--", "m.json"}},
        {{"--IL-ref", "7", "--Rs", "0.1"}, {"module", "--IL-ref", "7", "--Rs", "0.1"}},
        {{"--module", "m.json", "--conditions", "-", "--decimal", ","},
         {"conditions", "--module", "m.json", "--decimal", ",", "--", "-"}},
        {{"--Isc", "9", "--Ns", "60", "--write-module", "w.json"},
         {"datasheet", "--Isc", "9", "--Ns", "60", "--write-module", "w.json"}},
        {{"--datasheet", "d.csv"}, {"datasheet", "--", "d.csv"}},
        {{"--array", "a.json", "--json"}, {"array", "--json", "--", "a.json"}},
        {{"--T", "3", "--help"}, {"--help"}},
        {{"--version"}, {"--version"}},
        {{"batch", "--batch", "x"}, {"batch", "--batch", "x"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
        EXPECT_EQ(SubcommandArguments(c.args), c.mapped);
    }
}

// Every subcommand's --help shows the options of its own table, and the
// tool's --help lists every subcommand.
TEST(HelpText, ComesFromTheTables)
{
    const std::string tool = HelpText(nullptr);
    for (const TSubcommand* command : Subcommands) {
        SCOPED_TRACE(std::string(command->Name));
        // A long name stands on a line of its own.
        const std::string listed = "\n  " + std::string(command->Name);
        EXPECT_TRUE(tool.find(listed + " ") != std::string::npos || tool.find(listed + "\n") != std::string::npos);
        const std::string own = HelpText(command);
        EXPECT_EQ(own.rfind("Usage: oriselle-cli " + std::string(command->Name) + " ", 0), 0u);
        EXPECT_NE(own.find("\n  --help"), std::string::npos);
        // What the usage line names, the options list explains.
        if (command->Usage.find("--decimal") != std::string_view::npos)
            EXPECT_NE(own.find("\n  --decimal"), std::string::npos);
    }
    const std::string batch = HelpText(FindSubcommand("batch"));
    EXPECT_NE(batch.find("\n  --model M"), std::string::npos);
    EXPECT_EQ(batch.find("--json"), std::string::npos);
    const std::string fit = HelpText(FindSubcommand("fit"));
    EXPECT_NE(fit.find("\n  --S TEXT"), std::string::npos);
    EXPECT_EQ(fit.find("--Jo"), std::string::npos);
}

} // namespace
