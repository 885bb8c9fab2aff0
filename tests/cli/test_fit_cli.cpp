// oriselle-cli --fit: a measured curve back to its five parameters.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include "tests/cli/cli_run.h"
#include "text/cell_texts.h"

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
        {"another parameter", {"--fit", "-", "--Jo", "1e-12"}, "", 2, "unknown option '--Jo'"},
        {"with a model", {"fit", "-", "--model", "exact"}, "", 2, "unknown option '--model'"},
        {"a module's description", {"--fit", "-", "--Ns", "60", "--IL-ref", "9"}, "", 2, "unknown option '--IL-ref'"},
        {"conditions without Ns", {"--fit", "-", "--cell-temperature", "40"}, "", 2, "go with a module's curve, with --Ns"},
        {"S with Ns", {"--fit", "-", "--Ns", "60", "--S", "1"}, "", 2, "--S and --T are a cell's"},
        {"Ns not whole", {"--fit", "-", "--Ns", "6.5"}, "V,I\n0,-1\n", 1, "--Ns must be a whole number"},
        {"a curve file's header", {"--fit", "-"}, "curve,V\n", 1, "I is missing"},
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

// Hostile scales: the file's currents or voltages, S or T off by hundreds
// of decades. A fit either succeeds with finite parameters, standard errors
// that are finite or "unbounded" and a finite RMS, or fails with a reason
// about the input that holds no number the C library made up.
TEST(FitCli, NoSuccessWithANumberThatIsNotFinite)
{
    const std::vector<std::string> lines = Lines(ReadFile(CurveOf(Cells[1], "fit_hostile_base.csv")));
    const auto scaled = [&](double voltage, double current) {
        std::string csv = "V,I\n";
        for (std::size_t k = 1; k < lines.size(); ++k) {
            const std::size_t comma = lines[k].find(',');
            csv += RoundTripText(voltage * std::strtod(lines[k].substr(0, comma).c_str(), nullptr)) + "," +
                   RoundTripText(current * std::strtod(lines[k].substr(comma + 1).c_str(), nullptr)) + "\n";
        }
        return csv;
    };
    const struct {
        const char* what;
        double voltage, current;  // factors on the file's columns
        std::vector<std::string> conditions;
        const char* failure;      // found in the message, or nullptr for a fit
    } cases[] = {
        {"as written", 1, 1, {"--S", "0.5", "--T", "310"}, nullptr},
        {"currents ×1e300", 1, 1e300, {"--S", "0.5", "--T", "310"}, "short-circuit current"},
        {"currents ×1e-300", 1, 1e-300, {"--S", "0.5", "--T", "310"}, "short-circuit current"},
        {"currents ×1e20", 1, 1e20, {"--S", "0.5", "--T", "310"}, nullptr},
        {"currents ×1e40", 1, 1e40, {"--S", "0.5", "--T", "310"}, "short-circuit current"},
        {"currents ×1e6", 1, 1e6, {"--S", "0.5", "--T", "310"}, nullptr},
        {"voltages ×1e300", 1e300, 1, {"--S", "0.5", "--T", "310"}, "highest voltage"},
        {"voltages ×1e-300", 1e-300, 1, {"--S", "0.5", "--T", "310"}, "highest voltage"},
        {"S 1e300", 1, 1, {"--S", "1e300", "--T", "310"}, "S = 1e+300 cm²"},
        {"S 1e-300", 1, 1, {"--S", "1e-300", "--T", "310"}, nullptr},
        {"S 1e30", 1, 1, {"--S", "1e30", "--T", "310"}, nullptr},
        {"T 1e300", 1, 1, {"--S", "0.5", "--T", "1e300"}, "T = 1e+300 K"},
        {"T 1e-300", 1, 1, {"--S", "0.5", "--T", "1e-300"}, "T = 1e-300 K"},
        {"T 1e-10", 1, 1, {"--S", "0.5", "--T", "1e-10"}, nullptr},
        {"T 1e10", 1, 1, {"--S", "0.5", "--T", "1e10"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"--fit", "-", "--json"};
        args.insert(args.end(), c.conditions.begin(), c.conditions.end());
        const TRun run = RunTool(args, scaled(c.voltage, c.current));
        QJsonParseError error;
        const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(run.Out), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << run.Out;
        if (c.failure) {
            EXPECT_EQ(run.Exit, 1);
            const std::string message = json["failure"]["message"].toString().toStdString();
            EXPECT_NE(message.find(c.failure), std::string::npos) << message;
            for (const char* placeholder : {"nan", "inf", "1e+100", "status", "-0 "})
                EXPECT_EQ(message.find(placeholder), std::string::npos) << message;
            continue;
        }
        ASSERT_EQ(run.Exit, 0) << run.Err;
        EXPECT_TRUE(std::isfinite(json["rms"].toDouble(NAN)));
        for (const char* name : {"Jo", "Jph", "Rs", "Rsh", "n"}) {
            const QJsonObject parameter = json["parameters"][name].toObject();
            EXPECT_TRUE(std::isfinite(parameter["value"].toDouble(NAN))) << name;
            EXPECT_GT(parameter["value"].toDouble(), 0) << name;
            const QJsonValue standardError = parameter["standard_error"];
            EXPECT_TRUE((standardError.isDouble() && std::isfinite(standardError.toDouble())) ||
                        standardError.toString() == "unbounded")
                << name;
        }
        // The fitted cell is one the exact model computes.
        std::vector<std::string> exact{"--model", "exact", "--json"};
        exact.insert(exact.end(), c.conditions.begin(), c.conditions.end());
        for (const char* name : {"Jo", "Jph", "Rs", "Rsh", "n"}) {
            exact.push_back(std::string("--") + name);
            exact.push_back(json["parameters"][name]["text"].toString().toStdString());
        }
        EXPECT_EQ(RunTool(exact).Exit, 0);
        // The table words an unbounded error too.
        const TRun table = RunTool({args[0], args[1], args[3], args[4], args[5], args[6]}, scaled(c.voltage, c.current));
        EXPECT_EQ(table.Out.find("inf"), std::string::npos) << table.Out;
        EXPECT_EQ(table.Out.find("nan"), std::string::npos) << table.Out;
    }
}

// A known module's curve from --module … --curve, fitted with its Ns and
// cell temperature, gives the module's parameters at that condition back.
TEST(FitCli, AModulesCurveGivesItsParametersBack)
{
    const std::string path = TempPath("fit_module_curve.csv");
    const std::vector<std::string> module{"--IL-ref", "9.1",  "--I0-ref",   "3e-10", "--Rs", "0.3", "--Rsh-ref", "450",
                                          "--n",      "1.04", "--Ns",       "60",    "--alpha-sc", "0.004",
                                          "--irradiance", "400", "--cell-temperature", "45"};
    std::vector<std::string> write = module;
    write.insert(write.end(), {"--curve", path});
    const TRun written = RunTool(write);
    ASSERT_EQ(written.Exit, 0) << written.Err;
    const TRun run = RunTool({"--fit", path, "--Ns", "60", "--cell-temperature", "45", "--irradiance", "400", "--json"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const QJsonObject fit = QJsonDocument::fromJson(QByteArray::fromStdString(run.Out)).object();
    EXPECT_NEAR(fit["parameters"]["n"]["value"].toDouble(), 1.04, 1e-7);
    EXPECT_NEAR(fit["parameters"]["Rs"]["value"].toDouble(), 0.3, 1e-6);
    EXPECT_NEAR(fit["parameters"]["Rsh"]["value"].toDouble(), 450 * 1000 / 400.0, 1e-3);
    EXPECT_EQ(fit["conditions"]["G"].toDouble(), 400);
}

// Many curves in one file: a row per curve in input order, a curve that
// cannot be fitted named with its lines while the others go on, exit 1.
TEST(FitCli, AFileOfCurvesGivesARowPerCurve)
{
    std::string text = "curve,V,I,Tc\n";
    const std::vector<std::string> lines = Lines(ReadFile(CurveOf(Cells[0], "fit_many_base.csv")));
    for (const char* name : {"first", "flat", "third"})
        for (std::size_t k = 1; k < lines.size(); k += 10) {
            std::string row = lines[k];
            if (std::string(name) == "flat")
                row = row.substr(0, row.find(',')) + ",-1";
            text += std::string(name) + "," + row + ",24.85\n";
        }
    const TRun run = RunTool({"--fit", "-", "--S", "100"}, text);
    EXPECT_EQ(run.Exit, 1);
    EXPECT_NE(run.Err.find("1 curve could not be fitted"), std::string::npos) << run.Err;
    const std::vector<std::string> out = Lines(run.Out);
    ASSERT_EQ(out.size(), 4u) << run.Out;
    EXPECT_EQ(out[0].substr(0, 40), "curve,G,Tc,Jo,Jo_se,Jph,Jph_se,Rs,Rs_se,");
    EXPECT_EQ(out[1].substr(0, 12), "first,,24.85");
    EXPECT_NE(out[2].find("flat,,24.85,"), std::string::npos);
    EXPECT_NE(out[2].find("lines "), std::string::npos);
    EXPECT_NE(out[2].find("the current does not rise with the voltage"), std::string::npos);
    EXPECT_EQ(out[3].substr(0, 6), "third,");
    const TRun json = RunTool({"--fit", "-", "--S", "100", "--json"}, text);
    const std::vector<std::string> objects = Lines(json.Out);
    ASSERT_EQ(objects.size(), 3u);
    const QJsonObject first = QJsonDocument::fromJson(QByteArray::fromStdString(objects[0])).object();
    EXPECT_EQ(first["curve"].toString(), "first");
    EXPECT_NEAR(first["Jph"].toDouble(), 0.035, 1e-6 * 0.035);
    EXPECT_FALSE(QJsonDocument::fromJson(QByteArray::fromStdString(objects[1])).object()["error"].toString().isEmpty());
}

}  // namespace
