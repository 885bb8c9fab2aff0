// oriselle-cli's module mode: a module from its file and options, its
// figures at one condition or at each row of a conditions CSV.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <fstream>

#include "core/module.h"
#include "tests/cli/cli_run.h"
#include "text/cell_texts.h"
#include "text/module_texts.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string ExampleJson = R"({"name": "example", "IL_ref": 7.545, "I0_ref": 1.94e-9, "Rs": 0.094,
  "Rsh_ref": 15.72, "a_ref": 0.473, "alpha_sc": 0.003, "Adjust": 10.6, "Ns": 18, "Area": 0.67})";

// The example module's description in a file of its own.
std::string ExampleFile()
{
    const std::string path = TempPath("module.json");
    std::ofstream(path) << ExampleJson;
    return path;
}

TModuleParameters Example() { return BuildModule(ReadModuleFields(ExampleJson, "example")).Parameters; }

TEST(ModuleCli, FiguresAtAConditionAreTheCoresFigureTexts)
{
    const TRun run = RunTool({"--module", ExampleFile(), "--irradiance", "800", "--cell-temperature", "50"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    // The figures the README prints for this module at 800 W/m2 and 50 C:
    // literal, so that a wrong translation cannot pass by agreeing with itself.
    EXPECT_EQ(run.Out, "Isc\t6.0606474\nVoc\t9.17712\nPmax\t38.76531\nFF\t0.69698\nEfficiency\t7.23233\n"
                       "Imp\t5.3178\nVmp\t7.28973\nRoc\t0.18476\nRsc\t19.74378\n");
}

TEST(ModuleCli, OptionsAloneOrOverTheFileWithTheirDecimalSeparator)
{
    // The file's Rs replaced by the option, read with the comma.
    const TRun over = RunTool({"--module", ExampleFile(), "--Rs", "0,2", "--decimal", ",", "--json"});
    ASSERT_EQ(over.Exit, 0) << over.Err;
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(over.Out)).object();
    EXPECT_EQ(json["module"]["Rs"].toDouble(), 0.2);
    EXPECT_EQ(json["condition"]["G"].toDouble(), 1000);
    EXPECT_EQ(json["condition"]["Tc"].toDouble(), 25);
    TModuleParameters m = Example();
    m.Rs = 0.2;
    EXPECT_EQ(json["figures"]["Pmax"]["value"].toDouble(), ModuleFigures(m, {1000, 25}).Diode.Pmax);
    EXPECT_THAT(json["figures"]["Pmax"]["text"].toString().toStdString(), HasSubstr(","));

    // n per cell with Ns instead of a_ref; no file.
    const TRun alone = RunTool({"--IL-ref", "9", "--I0-ref", "1e-10", "--Rs", "0.3", "--Rsh-ref", "400", "--n", "1.05",
                                "--Ns", "60", "--alpha-sc", "0.004", "--material", "c-Si", "--Np", "2", "--json"});
    ASSERT_EQ(alone.Exit, 0) << alone.Err;
    const QJsonObject module = QJsonDocument::fromJson(QByteArray::fromStdString(alone.Out)).object()["module"].toObject();
    EXPECT_DOUBLE_EQ(module["a_ref"].toDouble(), ModifiedIdeality(1.05, 60));
    EXPECT_EQ(module["Np"].toInt(), 2);
}

TEST(ModuleCli, DarkModuleInJsonHasAnInfiniteShuntAndNoFillFactor)
{
    const TRun run = RunTool({"--module", ExampleFile(), "--irradiance", "0", "--json"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(run.Out)).object();
    EXPECT_EQ(json["parameters"]["Rsh"].toString(), "inf");
    EXPECT_TRUE(json["figures"]["FF"]["value"].isNull());
    EXPECT_EQ(json["figures"]["Isc"]["value"].toDouble(), 0);
}

TEST(ModuleCli, CurveRunsFromShortCircuitPastOpenCircuit)
{
    const TRun run = RunTool({"--module", ExampleFile(), "--curve", "-", "--irradiance", "500"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 1002u);
    EXPECT_EQ(lines[0], "V,I");
    const TModuleFigures f = ModuleFigures(Example(), {500, 25});
    EXPECT_EQ(lines[1], "0," + RoundTripText(f.Diode.Isc));
    const TRun range = RunTool({"--module", ExampleFile(), "--curve", "-", "--voltages", "0:10:3"});
    EXPECT_EQ(Lines(range.Out).size(), 4u);
}

// Options that do not go with a module are usage errors that say why.
TEST(ModuleCli, UsageErrorsSayWhatDoesNotGoWithAModule)
{
    const std::string file = ExampleFile();
    struct TCase {
        std::vector<std::string> args;
        const char* message;
    };
    const TCase cases[]{
        // The scan has no module form; a cell's parameters are not a module's.
        {{"--module", file, "--model", "scan"}, "unknown option '--model'"},
        {{"module", file, "--model", "exact"}, "unknown option '--model'"},
        {{"--module", file, "--Jph", "0.03"}, "unknown option '--Jph'"},
        {{"--irradiance", "800", "--T", "300"}, "unknown option '--T'"},
        {{"--module", file, "--chart", "x.png"}, "unknown option '--chart'"},
        {{"--module", file, "--batch", "-"}, "unknown option '--batch'"},
        {{"--module", file, "--conditions", "-", "--irradiance", "800"}, "unknown option '--irradiance'"},
        {{"conditions", "-", "--module", file, "--json"}, "unknown option '--json'"},
        {{"--module", file, "--curve", "-", "--voltages", "scan"}, "--voltages scan is the scan's cell voltages"},
        {{"--module", ""}, "--module needs a file name"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.message);
        const TRun run = RunTool(c.args);
        EXPECT_EQ(run.Exit, 2);
        EXPECT_THAT(run.Err, HasSubstr(c.message));
    }
}

TEST(ModuleCli, BadDescriptionsAndConditionsNameWhatAndWhere)
{
    const std::string file = ExampleFile();
    const std::string bad = TempPath("bad_module.txt");
    std::ofstream(bad) << "IL_ref = 5\nI0_ref = 1e-12\nRs = 0.2\nRsh = 300\n";
    struct TCase {
        std::vector<std::string> args;
        std::string message;
    };
    const TCase cases[]{
        {{"--module", bad}, "the module file '" + bad + "' line 4: unknown key \"Rsh\""},
        {{"--module", TempPath("no_such_module.json")}, "cannot read the module file"},
        {{"--IL-ref", "5"}, "The module description lacks I0_ref."},
        {{"--module", file, "--irradiance", "-1"}, "G must be 0 or greater (it is -1)."},
        {{"--module", file, "--cell-temperature", "-300"}, "Tc must lie above -273.15"},
        {{"--module", file, "--irradiance", "bright"}, "G must be a number (W/m²), not \"bright\""},
        {{"--module", file, "--area", "0"}, "Area must be greater than 0"},
        {{"--module", file, "--area", "1e-320"}, "The area (1e-320 m²) is too small"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.message);
        const TRun run = RunTool(c.args);
        EXPECT_EQ(run.Exit, 1);
        EXPECT_THAT(run.Err, HasSubstr(c.message));
    }
    // With --json the failure is the object's last member.
    const TRun json = RunTool({"--module", file, "--irradiance", "-1", "--json"});
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(json.Out)).object();
    EXPECT_THAT(object["failure"]["message"].toString().toStdString(), HasSubstr("G must be 0 or greater"));
}

// An efficiency above 100 % is warned of as the cell's is, naming the area.
TEST(ModuleCli, AnImpossibleEfficiencyIsWarnedOf)
{
    const std::string file = ExampleFile();
    const TRun small = RunTool({"--module", file, "--area", "0.01"});
    EXPECT_EQ(small.Exit, 0);
    EXPECT_THAT(small.Out, HasSubstr("Efficiency\t554"));
    EXPECT_THAT(small.Err, StartsWith("oriselle-cli: warning: Efficiency 554.4 % is impossible: the module would "
                                      "deliver more than the 10 W of light falling on it (G·Area)."));
    const TRun json = RunTool({"--module", file, "--area", "0.01", "--json"});
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(json.Out)).object();
    EXPECT_EQ(object["warning"]["parameter"].toString(), "Area");
    // The module's own area gives a possible efficiency, and no warning.
    const TRun plain = RunTool({"--module", file});
    EXPECT_EQ(plain.Err, "");
}

TEST(ModuleCli, ConditionsStreamOneRowEachInOrderAndBadRowsGoOn)
{
    const std::string input = "Tc,G\n50,800\n20,abc\n20,-5\n1000\n\"25,1000\n25,0\n";
    const TRun run = RunTool({"--module", ExampleFile(), "--conditions", "-"}, input);
    EXPECT_EQ(run.Exit, 1);
    EXPECT_THAT(run.Err, HasSubstr("4 rows failed"));
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 7u) << run.Out;
    EXPECT_EQ(lines[0], "G,Tc,Isc,Voc,Pmax,FF,Efficiency,Imp,Vmp,Roc,Rsc,error");
    // The header's order of columns does not matter; the output's is fixed.
    const TModuleFigures f = ModuleFigures(Example(), {800, 50});
    EXPECT_THAT(lines[1], StartsWith("800,50," + RoundTripText(f.Diode.Isc) + ","));
    EXPECT_THAT(lines[1], ::testing::EndsWith(","));
    EXPECT_THAT(lines[2], HasSubstr("line 3: G must be a number"));
    EXPECT_THAT(lines[3], HasSubstr("line 4: G must be 0 or greater"));
    EXPECT_THAT(lines[4], HasSubstr("line 5: the row has 1 field where the header has 2 columns"));
    EXPECT_THAT(lines[5], HasSubstr("line 6: the row is not valid CSV"));
    // The dark row: figures without FF and efficiency, no error.
    EXPECT_EQ(lines[6], "0,25,0,0,0,,,0,0," + RoundTripText(ModuleFigures(Example(), {0, 25}).Diode.Roc) + "," +
                            RoundTripText(ModuleFigures(Example(), {0, 25}).Diode.Rsc) + ",");
}

TEST(ModuleCli, ConditionsHeaderMustNameGAndTc)
{
    const std::string file = ExampleFile();
    const std::pair<const char*, const char*> cases[]{
        {"", "the conditions input has no header line"},
        {"G,T\n", "line 1: the conditions header names 'T', which is neither G nor Tc"},
        {"G,Tc,G\n", "line 1: the column \"G\" is given twice (also column 1)"},
        {"G\n800\n", "needs the columns G (W/m²) and Tc (°C)"},
    };
    for (const auto& [input, message] : cases) {
        SCOPED_TRACE(message);
        const TRun run = RunTool({"--module", file, "--conditions", "-"}, input);
        EXPECT_EQ(run.Exit, 1);
        EXPECT_THAT(run.Err, HasSubstr(message));
    }
}

}  // namespace
