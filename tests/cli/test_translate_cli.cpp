// oriselle-cli translate and translate-coefficients in-process: the main
// paths, the coefficients file between them, and bad input named with
// nothing written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../fit/translation_module.h"
#include "core/shortest_text.h"
#include "cli_run.h"

namespace {

using ::testing::HasSubstr;

// Writes curves of the example module at the conditions as a many-curves
// file (generator convention), names "c1", "c2", …; without G and Tc
// columns when conditions is false.
std::string WriteSet(const std::string& name, const std::vector<TOperatingCondition>& at, bool conditions = true)
{
    const std::string path = TempPath(name);
    std::ofstream file(path);
    file << (conditions ? "curve,V,I,G,Tc\n" : "curve,V,I\n");
    for (std::size_t k = 0; k < at.size(); ++k)
        for (const auto& p : ModelCurve(ExampleModule(), at[k], 60).Points) {
            file << 'c' << k + 1 << ',' << ShortestText(p.V) << ',' << ShortestText(p.I);
            if (conditions)
                file << ',' << ShortestText(at[k].G) << ',' << ShortestText(at[k].Tc);
            file << '\n';
        }
    return path;
}

}  // namespace

TEST(TranslateCli, CoefficientsFileThenTranslation)
{
    const std::string set = WriteSet("set.csv", {{800, 25}, {900, 25}, {1000, 25}, {1100, 25}, {1000, 45}, {1000, 65}});
    const std::string coefficients = TempPath("k.json");
    const TRun determined = RunTool({"translate-coefficients", set, "--procedure", "1", "--write", coefficients});
    ASSERT_EQ(determined.Exit, 0) << determined.Err;
    EXPECT_THAT(determined.Out, HasSubstr("Rs: 0.2"));
    EXPECT_THAT(ReadFile(coefficients), HasSubstr("\"kappa\""));

    const std::string hot = WriteSet("hot.csv", {{700, 50}});
    const TRun translated = RunTool({"translate", hot, "--procedure", "1", "--coefficients", coefficients, "--json"});
    ASSERT_EQ(translated.Exit, 0) << translated.Err;
    EXPECT_THAT(translated.Out, HasSubstr("\"curve\": \"c1\""));
    EXPECT_THAT(translated.Out, HasSubstr("\"G\": 1000"));

    // The same with the coefficients as options, relative ones in %/K for
    // procedure 2; the translated curves as CSV with the curve column kept.
    const std::string curves = TempPath("translated.csv");
    const TRun two = RunTool({"translate", set, "--procedure", "2", "--alpha", "0.01%/K", "--beta", "-0.38%/K", "--Rs",
                              "0.2", "--kappa", "0", "--a", "0.0426", "--curves", curves});
    ASSERT_EQ(two.Exit, 0) << two.Err;
    EXPECT_EQ(Lines(two.Out).size(), 7u);  // header and six curves
    EXPECT_THAT(ReadFile(curves), HasSubstr("c6,"));
}

TEST(TranslateCli, ProcedureThreeBetweenTwoFiles)
{
    const std::string a = WriteSet("a.csv", {{600, 25}}), b = WriteSet("b.csv", {{1000, 25}});
    const TRun run = RunTool({"translate", a, b, "--procedure", "3", "--factor", "0.5", "--csv"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_THAT(run.Out, HasSubstr(",800,25\n"));
}

TEST(TranslateCli, BadInputNamedAndNothingWritten)
{
    const std::string set = WriteSet("bad-set.csv", {{1000, 25}, {800, 25}});
    const std::string bare = WriteSet("bare.csv", {{1000, 25}, {800, 25}}, false);
    const std::string zeroG = WriteSet("zero.csv", {{1000, 25}});
    {
        // G 0 in the file: rewrite its G column.
        std::string text = ReadFile(zeroG);
        for (std::size_t at; (at = text.find(",1000,25")) != std::string::npos;)
            text.replace(at, 8, ",0,25");
        std::ofstream(zeroG) << text;
    }
    // Isc 1 A and 11 A: the first curve's points look for 11.2, 10.8 and
    // 9.9 A on the second, which spans only 10.95 to 11.05 A.
    const std::string far = TempPath("far.csv"), farOther = TempPath("far-other.csv");
    std::ofstream(far) << "V,I,G,Tc\n-1,1.2,500,25\n1,0.8,500,25\n2,-0.1,500,25\n";
    std::ofstream(farOther) << "V,I,G,Tc\n-0.1,11.05,1000,25\n0.1,10.95,1000,25\n";
    const std::string out = TempPath("never.csv");
    // Inputs read through the one input rule: a folder is refused, and so
    // is a coefficients file beyond the longest line.
    const std::string folder = TempPath("a-folder");
    std::filesystem::create_directories(folder);
    const std::string huge = TempPath("huge.json");
    std::ofstream(huge) << "{\"kappa\": 0" << std::string(std::size_t{1} << 20, ' ') << "}\n";
    struct TCase {
        std::vector<std::string> Args;
        int Exit;
        std::string Words;
    } cases[] = {
        {{"translate", bare, "--procedure", "1", "--alpha", "0", "--beta", "0", "--Rs", "0", "--kappa", "0",
          "--curves", out},
         1, "curve 'c1' has no irradiance: give the file a G column"},
        {{"translate", zeroG, "--procedure", "4", "--alpha", "0", "--Rs", "0", "--Ns", "60", "--curves", out}, 1,
         "the irradiance G must be a number above 0"},
        {{"translate", set, "--procedure", "1", "--alpha", "0.0008", "--beta", "-0.14", "--Rs", "0.2", "--curves",
          out},
         1, "procedure 1 needs the coefficient kappa"},
        {{"translate", set, "--procedure", "2", "--alpha", "0.0008", "--beta", "-0.38%/K", "--Rs", "0.2", "--kappa",
          "0", "--a", "0.04"},
         1, "alpha (1/K), relative, in %/K"},
        {{"translate", far, farOther, "--procedure", "3", "--factor", "0.5"}, 1, "do not overlap in current"},
        {{"translate", folder, "--procedure", "1"}, 1, "cannot read the curves '" + folder + "': it is a directory"},
        {{"translate", set, "--procedure", "1", "--coefficients", folder}, 1,
         "cannot read the coefficients '" + folder + "': it is a directory"},
        {{"translate", set, "--procedure", "1", "--coefficients", huge}, 1, "is larger than 1 MB"},
        {{"translate", set, "--procedure", "5"}, 2, "'5' is not 1, 2, 2021, 3 or 4"},
        {{"translate", set}, 2, "needs --procedure"},
        {{"translate-coefficients", far, "--procedure", "1", "--write", out}, 1,
         "determine no coefficient of procedure 1; alpha needs curves at one irradiance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Words);
        const TRun run = RunTool(c.Args);
        EXPECT_EQ(run.Exit, c.Exit);
        EXPECT_THAT(run.Err, HasSubstr(c.Words));
        EXPECT_EQ(run.Out, "");
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}
