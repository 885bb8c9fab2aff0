// One module's datasheet given as options: the fit as text or JSON with the
// exact model's residuals, the module file it writes for --module, and the
// usage and datasheet errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "fit/datasheet.h"
#include "tests/cli/cli_run.h"
#include "text/module_texts.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A 60-cell crystalline module whose fit is published.
const std::vector<std::string> Published{"--Isc", "9.43",          "--Voc",      "38.3",     "--Imp",
                                         "8.71",  "--Vmp",         "31.0",       "--Ns",     "60",
                                         "--alpha-sc", "0.005658", "--beta-voc", "-0.13788"};

TDatasheet PublishedDatasheet()
{
    TDatasheet d;
    d.Isc = 9.43, d.Voc = 38.3, d.Imp = 8.71, d.Vmp = 31.0, d.Ns = 60;
    d.AlphaIsc = 0.005658, d.BetaVoc = -0.13788;
    return d;
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

QJsonObject JsonOf(const TRun& run) { return QJsonDocument::fromJson(QByteArray::fromStdString(run.Out)).object(); }

TEST(DatasheetOptions, JsonHasTheLibrarysFitAndTheExactModelsResiduals)
{
    const TRun run = RunTool(With(Published, {"--json"}));
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const QJsonObject json = JsonOf(run);
    const TDatasheetFit fit = FitDatasheet(PublishedDatasheet());
    const QJsonObject p = json["parameters"].toObject();
    EXPECT_EQ(p["IL_ref"].toDouble(), fit.IL_ref);
    EXPECT_EQ(p["I0_ref"].toDouble(), fit.I0_ref);
    EXPECT_EQ(p["Rs"].toDouble(), fit.Rs);
    EXPECT_EQ(p["Rsh_ref"].toDouble(), fit.Rsh_ref);
    EXPECT_EQ(p["a_ref"].toDouble(), fit.a_ref);
    EXPECT_EQ(p["Ns"].toInt(), 60);
    // The published fit to five significant digits (its sixth is its
    // solver's stopping tolerance).
    EXPECT_NEAR(p["IL_ref"].toDouble(), 9.45232, 5e-5);
    EXPECT_NEAR(p["I0_ref"].toDouble(), 3.22460e-10, 5e-15);
    EXPECT_NEAR(p["Rs"].toDouble(), 0.297814, 5e-6);
    EXPECT_NEAR(p["Rsh_ref"].toDouble(), 125.798, 5e-3);
    EXPECT_NEAR(p["a_ref"].toDouble(), 1.59128, 5e-5);
    const QJsonObject r = json["residuals"].toObject();
    for (const char* name : {"Isc", "Voc", "Imp", "Vmp", "Voc_hot", "gamma_pmp"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(r[name].isDouble());
        EXPECT_LE(std::fabs(r[name].toDouble()), DatasheetTolerance);
    }
    EXPECT_EQ(r["Voc_hot"].toDouble(), fit.Residuals.VocHot);
    EXPECT_TRUE(json["warnings"].toArray().isEmpty());
    EXPECT_EQ(json["model"].toString(), "exact");
    EXPECT_TRUE(json["missed"].toArray().isEmpty());
    EXPECT_EQ(json["datasheet"]["beta_voc"].toString(), "-0.13788");

    // βVoc −0.36 %/K typed into V/K: the nearest model, exit 0, marked.
    std::vector<std::string> slip = Published;
    slip[13] = "-0.36";
    const TRun nearest = RunTool(With(slip, {"--json"}));
    ASSERT_EQ(nearest.Exit, 0) << nearest.Err;
    const QJsonObject n = JsonOf(nearest);
    EXPECT_EQ(n["model"].toString(), "nearest");
    ASSERT_EQ(n["missed"].toArray().size(), 1);
    EXPECT_EQ(n["missed"].toArray()[0].toString(), "beta_voc");
    EXPECT_EQ(n["parameters"]["Rsh_ref"].toString(), "inf");
    const QJsonArray warnings = n["warnings"].toArray();
    ASSERT_GE(warnings.size(), 2);
    EXPECT_THAT(warnings[0].toString().toStdString(), StartsWith("βVoc -0.36 V/K asked, the nearest model gives"));
    EXPECT_THAT(warnings[1].toString().toStdString(), HasSubstr("check its unit (V/K or %/K)"));
}

TEST(DatasheetOptions, TextGivesEachValueToTheLastDigitAndTheWarning)
{
    // Ten cells for 38 V: a fit, with the warning saying what to check.
    std::vector<std::string> args = Published;
    args[9] = "10";
    const TRun run = RunTool(args);
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 18u) << run.Out;
    TDatasheet d = PublishedDatasheet();
    d.Ns = 10;
    const TDatasheetFit fit = FitDatasheet(d);
    EXPECT_EQ(lines[0], "IL_ref\t" + DatasheetFitTexts(fit).IL_ref);
    EXPECT_EQ(lines[5], "n\t" + DatasheetFitTexts(fit).n);
    EXPECT_THAT(lines[10], StartsWith("residual_Isc\t"));
    EXPECT_EQ(lines[16], "model\texact");
    EXPECT_THAT(lines[17], StartsWith("warning\t"));
    EXPECT_THAT(lines[17], HasSubstr("check Ns"));
}

TEST(DatasheetOptions, PercentPerKelvinMarkedIsTheSameCoefficient)
{
    // 0.06 %/K of 9.43 A is 0.005658 A/K; −0.36 %/K of 38.3 V is −0.13788 V/K.
    std::vector<std::string> args = Published;
    args[11] = "0.06%/K";
    args[13] = "-0.36 %/K";
    const TRun percent = RunTool(With(args, {"--json"}));
    const TRun absolute = RunTool(With(Published, {"--json"}));
    ASSERT_EQ(percent.Exit, 0) << percent.Err;
    const QJsonObject p = JsonOf(percent), a = JsonOf(absolute);
    EXPECT_NEAR(p["parameters"]["a_ref"].toDouble(), a["parameters"]["a_ref"].toDouble(), 1e-12);
}

TEST(DatasheetOptions, TheWrittenModuleIsReadBackToTheSameDoubles)
{
    const std::string path = TempPath("fitted-module.json");
    const TRun fitted = RunTool(With(Published, {"--gamma-pmp", "-0.4", "--material", "c-Si", "--write-module", path}));
    ASSERT_EQ(fitted.Exit, 0) << fitted.Err;
    TDatasheet d = PublishedDatasheet();
    d.GammaPmp = -0.4;
    const TModuleParameters expected = DatasheetModule(FitDatasheet(d));
    const TModuleParameters read = BuildModule(ReadModuleFields(ReadFile(path), "written")).Parameters;
    EXPECT_EQ(read.IL_ref, expected.IL_ref);
    EXPECT_EQ(read.I0_ref, expected.I0_ref);
    EXPECT_EQ(read.Rs, expected.Rs);
    EXPECT_EQ(read.Rsh_ref, expected.Rsh_ref);
    EXPECT_EQ(read.a_ref, expected.a_ref);
    EXPECT_EQ(read.AlphaIsc, expected.AlphaIsc);
    EXPECT_EQ(read.Adjust, expected.Adjust);
    EXPECT_NE(read.Adjust, 0);
    EXPECT_EQ(read.EgRef, expected.EgRef);
    EXPECT_EQ(read.dEgdT, expected.dEgdT);
    EXPECT_EQ(read.Ns, 60);

    // And --module runs it: at the reference condition the datasheet's Isc.
    const TRun run = RunTool({"--module", path, "--json"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const QJsonObject module = JsonOf(run);
    EXPECT_NEAR(module["figures"]["Isc"]["value"].toDouble(), 9.43, 1e-9 * 9.43);
    EXPECT_NEAR(module["figures"]["Vmp"]["value"].toDouble(), 31.0, 1e-9 * 31.0);
}

TEST(DatasheetOptions, AModuleWithItsOptionsIsWrittenAsRun)
{
    const std::string path = TempPath("module-copy.json");
    const TRun run = RunTool({"--IL-ref", "9", "--I0-ref", "1e-10", "--Rs", "0.3", "--Rsh-ref", "inf", "--a-ref",
                              "1.6", "--alpha-sc", "0.004", "--area", "1.6", "--write-module", path});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const TModuleParameters read = BuildModule(ReadModuleFields(ReadFile(path), "written")).Parameters;
    EXPECT_EQ(read.Rsh_ref, std::numeric_limits<double>::infinity());
    EXPECT_EQ(read.Area, 1.6);
    EXPECT_EQ(read.I0_ref, 1e-10);
}

TEST(DatasheetOptions, ErrorsSayWhatIsWrong)
{
    struct TCase {
        std::vector<std::string> Extra;  // after the published datasheet
        int Exit;
        const char* Message;
    };
    const TCase cases[] = {
        {{"--irradiance", "800"}, 2, "unknown option '--irradiance'"},
        {{"--IL-ref", "9"}, 2, "unknown option '--IL-ref'"},
        {{"--T", "300"}, 2, "unknown option '--T'"},
        {{"--Imp", "9.5"}, 1, "Imp"},
        {{"--Voc", "30"}, 1, "Vmp"},
        {{"--Isc", "9,43"}, 1, "Isc"},
        {{"--beta-voc", "-0.13788 A/K"}, 1, "beta_voc"},
        {{"--write-module", ""}, 2, "--write-module needs a file name"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        const TRun run = RunTool(With(Published, c.Extra));
        EXPECT_EQ(run.Exit, c.Exit);
        EXPECT_THAT(run.Err, HasSubstr(c.Message));
        EXPECT_EQ(run.Out, "");
    }
    const TRun missing = RunTool({"--Isc", "9.43", "--Voc", "38.3", "--alpha-sc", "0.005"});
    EXPECT_EQ(missing.Exit, 2);
    EXPECT_THAT(missing.Err, HasSubstr("missing: --Imp, --Vmp, --beta-voc, --Ns"));
    const TRun alone = RunTool({"--write-module", "m.json"});
    EXPECT_EQ(alone.Exit, 2);
    EXPECT_THAT(alone.Err, HasSubstr("unknown option '--write-module'"));

    // No model: JSON names the field, no parameters, nothing written.
    const std::string path = TempPath("never-written.json");
    std::remove(path.c_str());
    const TRun json = RunTool(With(Published, {"--Imp", "9.5", "--json", "--write-module", path}));
    EXPECT_EQ(json.Exit, 1);
    const QJsonObject failed = JsonOf(json);
    EXPECT_EQ(failed["failure"]["field"].toString(), "Imp");
    EXPECT_FALSE(failed.contains("parameters"));
    EXPECT_FALSE(std::ifstream(path).good());
}

}  // namespace
