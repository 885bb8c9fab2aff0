// oriselle-cli --fit: a measured curve back to its five parameters.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include "tests/cli/cli_run.h"

namespace {

struct TCell {
    const char* what;
    std::vector<std::string> texts;  // --S … --T
    double Jo, Jph, Rs, Rsh, n;
};

const TCell Cells[] = {
    {"wafer", {"--S", "100", "--Jo", "1e-12", "--Jph", "0.035", "--Rs", "0.005", "--Rsh", "100", "--n", "1.2", "--T", "298"},
     1e-12, 0.035, 0.005, 100, 1.2},
    {"lab cell", {"--S", "0.5", "--Jo", "1e-9", "--Jph", "0.03", "--Rs", "2", "--Rsh", "5000", "--n", "1.8", "--T", "310"},
     1e-9, 0.03, 2, 5000, 1.8},
};

// Writes the exact curve of a cell to a file, as a measurement would be.
std::string CurveOf(const TCell& cell, const std::string& name)
{
    const std::string path = TempPath(name);
    std::vector<std::string> args = cell.texts;
    for (const char* arg : {"--model", "exact", "--curve"})
        args.push_back(arg);
    args.push_back(path);
    EXPECT_EQ(RunTool(args).Exit, 0);
    return path;
}

std::vector<std::string> AreaAndTemperature(const TCell& cell)
{
    return {cell.texts[0], cell.texts[1], cell.texts[12], cell.texts[13]};
}

TEST(FitCli, TheExactCurveGivesItsParametersBack)
{
    for (const TCell& cell : Cells) {
        SCOPED_TRACE(cell.what);
        std::vector<std::string> args{"--fit", CurveOf(cell, "fit_round_trip.csv"), "--json"};
        for (const std::string& text : AreaAndTemperature(cell))
            args.push_back(text);
        const TRun run = RunTool(args);
        ASSERT_EQ(run.Exit, 0) << run.Err;
        const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(run.Out)).object();
        EXPECT_EQ(json["convention"].toString(), "load");
        EXPECT_EQ(json["points"].toInt(), 1001);
        const std::pair<const char*, double> truth[] = {
            {"Jo", cell.Jo}, {"Jph", cell.Jph}, {"Rs", cell.Rs}, {"Rsh", cell.Rsh}, {"n", cell.n}};
        for (const auto& [name, value] : truth) {
            const QJsonObject parameter = json["parameters"][name].toObject();
            EXPECT_NEAR(parameter["value"].toDouble(), value, 1e-6 * value) << name;
            // The text reads back as the value, so it can be typed into the window.
            EXPECT_EQ(std::strtod(parameter["text"].toString().toStdString().c_str(), nullptr),
                      parameter["value"].toDouble());
            EXPECT_TRUE(parameter["standard_error"].isDouble());
        }
    }
}

TEST(FitCli, EitherSignConventionAndTheTextForm)
{
    // The same curve with the current positive while delivering.
    const std::vector<std::string> load = Lines(ReadFile(CurveOf(Cells[0], "fit_load.csv")));
    std::string generator = "V,I\n";
    for (const std::string& line : std::vector<std::string>(load.begin() + 1, load.end())) {
        const std::string current = line.substr(line.find(',') + 1);
        generator += line.substr(0, line.find(',') + 1) + (current[0] == '-' ? current.substr(1) : "-" + current) + "\n";
    }
    const TRun run = RunTool({"--fit", "-", "--S", "100", "--T", "298"}, generator);
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1].substr(0, 10), "Jph\t0.035\t");
    EXPECT_EQ(lines[5].substr(0, 4), "RMS\t");
    EXPECT_EQ(lines[6], "Convention\tgenerator");
}

TEST(FitCli, FailuresSayWhatIsWrong)
{
    const std::string folder = ::testing::TempDir();
    struct TCase {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        int exit;
        std::string message;  // found in standard error
    };
    const TCase cases[] = {
        {"too few points", {"--fit", "-"}, "V,I\n0,-1\n0.1,-1\n0.2,-0.9\n", 1, "at least 10 points; 3 were given"},
        {"no header", {"--fit", "-"}, "", 1, ""},
        {"a bad number", {"--fit", "-"}, "V,I\n0,-1\nx,2\n", 1, "line 3"},
        {"a directory", {"--fit", folder}, "", 1, "it is a directory"},
        {"missing file", {"--fit", TempPath("no_such_curve.csv")}, "", 1, "No such file or directory"},
        {"the separator rule", {"--fit", "-", "--decimal", ",", "--S", "0,5"}, "V,I\n0,-1\n", 1, "it must be V;I"},
        {"another parameter", {"--fit", "-", "--Jo", "1e-12"}, "", 2, "--fit fits Jo, Jph, Rs, Rsh and n"},
        {"with a model", {"--fit", "-", "--model", "exact"}, "", 2, "--fit fits Jo, Jph, Rs, Rsh and n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TRun run = RunTool(c.args, c.input);
        EXPECT_EQ(run.Exit, c.exit);
        EXPECT_NE(run.Err.find(c.message), std::string::npos) << run.Err;
    }
    const TRun json = RunTool({"--fit", "-", "--json"}, "V,I\n0,-1\n");
    EXPECT_EQ(json.Exit, 1);
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(json.Out)).object();
    EXPECT_FALSE(object["failure"]["message"].toString().isEmpty());
}

} // namespace
