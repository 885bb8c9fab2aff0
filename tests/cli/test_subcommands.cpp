#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_run.h"

namespace {

using ::testing::HasSubstr;

std::string Doc(const std::string& name) { return std::string(ORISELLE_SOURCE_DIR) + "/docs/" + name; }

// Scripts written for the older spellings get the same bytes and exit code
// as the subcommand they now stand for.
TEST(Subcommands, OlderSpellingsGiveTheSameOutput)
{
    struct TCase {
        std::vector<std::string> old;
        std::vector<std::string> now;
        std::string input;
    };
    const std::string batch = "Jph,T\n10e-3,350\n0.02,300\n";
    // A module's curve, and the same curve twice as a file of curves.
    const std::string curve = RunTool({"module", Doc("example-module.json"), "--curve", "-"}).Out;
    std::string curves = "curve,V,I,Tc\n";
    for (const char* name : {"a", "b"})
        for (const std::string& line : Lines(curve.substr(curve.find('\n') + 1)))
            curves += std::string(name) + "," + line + ",25\n";
    const TCase cases[] = {
        {{"--T", "350"}, {"cell", "--T", "350"}, ""},
        {{"--model", "exact", "--S", "100", "--Jph", "0.035", "--json"},
         {"cell", "--model", "exact", "--S", "100", "--Jph", "0.035", "--json"}, ""},
        {{"--batch", "-", "--model", "both"}, {"batch", "-", "--model", "both"}, batch},
        {{"--fit", Doc("measured-wafer.csv"), "--S", "156", "--T", "298.15"},
         {"fit", Doc("measured-wafer.csv"), "--S", "156", "--T", "298.15"}, ""},
        {{"--fit", "-", "--Ns", "18", "--cell-temperature", "25", "--irradiance", "1000", "--json"},
         {"fit", "-", "--Ns", "18", "--cell-temperature", "25", "--irradiance", "1000", "--json"}, curve},
        {{"--fit", "-", "--Ns", "18"}, {"fit", "-", "--Ns", "18"}, curves},
        {{"--fit", "-", "--Ns", "18", "--S", "1"}, {"fit", "-", "--Ns", "18", "--S", "1"}, curves},
        {{"--module", Doc("example-module.json"), "--irradiance", "800", "--cell-temperature", "50"},
         {"module", Doc("example-module.json"), "--irradiance", "800", "--cell-temperature", "50"}, ""},
        {{"--module", Doc("example-module.json"), "--conditions", "-"},
         {"conditions", "-", "--module", Doc("example-module.json")}, "G,Tc\n800,50\n0,25\n"},
        {{"--Isc", "9.43", "--Voc", "38.3", "--Imp", "8.71", "--Vmp", "31.0", "--Ns", "60", "--alpha-sc", "0.005658",
          "--beta-voc", "-0.13788"},
         {"datasheet", "--Isc", "9.43", "--Voc", "38.3", "--Imp", "8.71", "--Vmp", "31.0", "--Ns", "60",
          "--alpha-sc", "0.005658", "--beta-voc", "-0.13788"},
         ""},
        {{"--array", Doc("array-string-diode.json"), "--curve", "-"},
         {"array", Doc("array-string-diode.json"), "--curve", "-"}, ""},
        {{"--batch", "nowhere.csv"}, {"batch", "nowhere.csv"}, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.now.front());
        const TRun old = RunTool(c.old, c.input);
        const TRun now = RunTool(c.now, c.input);
        EXPECT_EQ(old.Exit, now.Exit);
        EXPECT_EQ(old.Out, now.Out);
        EXPECT_EQ(old.Err, now.Err);
        EXPECT_FALSE(now.Out.empty() && now.Err.empty());
    }
}

// A usage error names its subcommand's usage; --help of a subcommand is its
// own, with exit code 0.
TEST(Subcommands, UsageAndHelpAreTheSubcommands)
{
    const TRun wrong = RunTool({"batch", "-", "--json"});
    EXPECT_EQ(wrong.Exit, 2);
    EXPECT_EQ(wrong.Err, "oriselle-cli: unknown option '--json'\n"
                         "Usage: oriselle-cli batch FILE|- [--decimal C] [--model scan|exact|both]\n"
                         "Try 'oriselle-cli batch --help' for more.\n");
    const TRun unknown = RunTool({"frobnicate"});
    EXPECT_EQ(unknown.Exit, 2);
    EXPECT_THAT(unknown.Err, HasSubstr("unknown subcommand 'frobnicate'"));
    const TRun help = RunTool({"conditions", "--help"});
    EXPECT_EQ(help.Exit, 0);
    EXPECT_THAT(help.Out, HasSubstr("Usage: oriselle-cli conditions FILE|-"));
    EXPECT_THAT(help.Out, HasSubstr("\n  --module FILE"));
    EXPECT_THAT(help.Out, HasSubstr("\n  --IL-ref A"));
    EXPECT_EQ(help.Out.find("--irradiance"), std::string::npos);
}

// Every streamed input stops at a line longer than the one limit, with the
// limit in the message, however the input comes; a device is refused unread.
TEST(Subcommands, EveryReaderBoundsItsLines)
{
    const std::string endless(std::size_t{3} << 20, '0');
    struct TCase {
        std::vector<std::string> args;
        std::string input;
        std::string message;
    };
    const std::string module = Doc("example-module.json");
    const TCase cases[] = {
        {{"batch", "-"}, endless, "line 1 is longer than 1 MB, the longest line read"},
        {{"batch", "-"}, "Jph\n0.01\n" + endless, "line 3 is longer than 1 MB, the longest line read"},
        {{"conditions", "-", "--module", module}, endless, "line 1 is longer than 1 MB"},
        {{"datasheet", "-"}, endless, "line 1 is longer than 1 MB"},
        {{"fit", "-"}, "\n\n" + endless, "line 3 is longer than 1 MB"},
        {{"array", "/dev/zero"}, "", "cannot read the array description '/dev/zero': it is a device"},
        {{"conditions", "/dev/zero", "--module", module}, "", "cannot read the conditions '/dev/zero': it is a device"},
        {{"module", "/dev/zero"}, "", "cannot read the module file '/dev/zero': it is a device"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args[1]);
        const TRun run = RunTool(c.args, c.input);
        EXPECT_EQ(run.Exit, 1);
        EXPECT_THAT(run.Err, HasSubstr(c.message));
    }
}

}  // namespace
