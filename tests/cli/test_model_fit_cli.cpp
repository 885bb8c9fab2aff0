// oriselle-cli model-fit: a file of curves back to its module.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/shortest_text.h"
#include "tests/cli/cli_run.h"
#include "tests/fit/model_curves.h"
#include "text/module_texts.h"

namespace {

using namespace fit_test;
using ::testing::HasSubstr;

// The curves as a measurement file: curve,V,I,G,Tc, generator convention.
std::string CurveFile(const std::vector<TCurveRecord>& curves, const std::string& name)
{
    const std::string path = TempPath(name);
    std::ofstream file(path);
    file << "curve,V,I,G,Tc\n";
    for (const TCurveRecord& c : curves)
        for (const TIVPoint& p : c.Points)
            file << c.Name << ',' << ShortestText(p.V) << ',' << ShortestText(-p.I) << ',' << ShortestText(c.G) << ','
                 << ShortestText(c.Tc) << '\n';
    return path;
}

// A PVsyst module's curves and one too short: the module back to 1e-9, the
// short curve named, and the written description read back to the same
// numbers.
TEST(ModelFitCli, TheCurvesGiveTheirModuleBack)
{
    const TModuleParameters truth = PvsystTruth();
    std::vector<TCurveRecord> curves = ModelCurves(truth, 4, 3, 40);
    TCurveRecord shortCurve = ModelCurve(truth, {500, 30}, 40);
    shortCurve.Name = "short";
    shortCurve.Points.resize(6);
    curves.push_back(shortCurve);
    const std::string input = CurveFile(curves, "model_fit_curves.csv");
    const std::string module = TempPath("model_fit_module.json");
    const TRun run = RunTool({"model-fit", input, "--Ns", "60", "--form", "pvsyst", "--json", "--write-module", module});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_THAT(run.Err, HasSubstr("curve short left out: lines 482–487: too few points (6"));
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(run.Out)).object();
    EXPECT_EQ(json["form"].toString(), "pvsyst");
    EXPECT_EQ(json["curves"].toInt(), 12);
    EXPECT_EQ(json["left_out"].toArray().size(), 1);
    EXPECT_EQ(json["left_out"][0]["curve"].toString(), "short");
    const TModuleDescription written = BuildModule(ReadModuleFields(ReadFile(module), "the written module"));
    const QJsonObject parameters = json["parameters"].toObject();
    const std::pair<const char*, double> fitted[] = {
        {"IL_ref", written.Parameters.IL_ref},       {"I0_ref", written.Parameters.I0_ref},
        {"Rs", written.Parameters.Rs},               {"Rsh_ref", written.Parameters.Rsh_ref},
        {"Rsh_0", written.Parameters.Pvsyst.RshZero}, {"Rsh_exp", written.Parameters.Pvsyst.RshExp},
        {"gamma_ref", written.Parameters.Pvsyst.GammaRef}, {"mu_gamma", written.Parameters.Pvsyst.MuGamma},
        {"alpha_sc", written.Parameters.AlphaIsc}};
    EXPECT_EQ(written.Parameters.Model, TModuleModel::Pvsyst);
    for (const auto& [name, value] : fitted) {
        SCOPED_TRACE(name);
        EXPECT_EQ(parameters[name]["value"].toDouble(), value);
        const double expected = ParameterValue(truth, name);
        EXPECT_NEAR(value, expected, 1e-9 * std::abs(expected));
        EXPECT_TRUE(parameters[name]["standard_error"].isDouble());
    }
    EXPECT_THAT(parameters["EgRef"]["held"].toString().toStdString(), HasSubstr("held"));
    EXPECT_EQ(json["errors"]["all"]["Pmax"]["curves"].toInt(), 12);
    EXPECT_EQ(json["errors"]["by_irradiance"].toArray().size(), 4);
}

// The text form: the parameters, then the error table and the curves left
// out; a decimal comma throughout.
TEST(ModelFitCli, TheTextFormListsParametersThenErrors)
{
    const std::string input = CurveFile(ModelCurves(DeSotoTruth(), 3, 3, 30), "model_fit_text.csv");
    const TRun run = RunTool({"model-fit", input, "--Ns", "60", "--decimal", ","});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_GT(lines.size(), 20u);
    EXPECT_EQ(lines[0], "form\tdesoto");
    EXPECT_THAT(lines[1], ::testing::StartsWith("IL_ref\t8,6"));
    EXPECT_THAT(lines[8], ::testing::StartsWith("dEgdT\t-0,0002677\theld\theld: "));
    EXPECT_THAT(run.Out, HasSubstr("\ngroup\tcurves\tPmax rms\tPmax bias\tVoc rms\tVoc bias\tIsc rms\tIsc bias\nall\t9\t"));
    EXPECT_THAT(run.Out, HasSubstr("\nG 0–200 W/m²\t3\t"));
    EXPECT_THAT(run.Out, HasSubstr("\nTc 0–10 °C\t3\t"));
}

// What cannot be fitted: refused by name, the module file untouched.
TEST(ModelFitCli, RefusesWhatCannotBeFitted)
{
    const std::string input = CurveFile(ModelCurves(DeSotoTruth(), 2, 1, 30), "model_fit_two.csv");
    const std::string module = TempPath("model_fit_kept.json");
    std::ofstream(module) << "kept";
    struct TCase {
        std::vector<std::string> Args;
        int Exit;
        std::string Message;
    };
    const TCase cases[] = {
        {{"model-fit", input, "--Ns", "60", "--write-module", module}, 1, "2 of 2 curves can enter the joint fit"},
        {{"model-fit", input}, 2, "--Ns"},
        {{"model-fit", input, "--Ns", "60", "--form", "sandia"}, 2, "sandia"},
        {{"model-fit", input, "--Ns", "0"}, 2, "--Ns"},
        {{"model-fit", input, "--Ns", "60", "--write-module", input}, 2, "which would be lost"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        const TRun run = RunTool(c.Args);
        EXPECT_EQ(run.Exit, c.Exit);
        EXPECT_THAT(run.Err, HasSubstr(c.Message));
    }
    EXPECT_EQ(ReadFile(module), "kept");
}

}  // namespace
