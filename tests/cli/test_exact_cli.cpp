// oriselle-cli --model exact and both: the exact figures, the two models side
// by side, the exact curve's voltages and the batch with either model.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

#include "cli/csv.h"
#include "cli/exact_run.h"
#include "report/exact_curve.h"
#include "core/exact.h"
#include "fit/measured_curve.h"
#include "lab/lab_model.h"
#include "lab/lab_texts.h"
#include "tests/cli/cli_run.h"
#include "text/cell_texts.h"

namespace {

const std::vector<std::string> RealCell{"--S", "100", "--Jo", "1e-12", "--Jph", "0.035", "--Rs", "0.005",
                                        "--Rsh", "100", "--n", "1.2", "--T", "298"};
constexpr TCellParameters RealCellParameters{100, 1e-12, 0.035, 0.005, 100, 1.2, 298};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(ExactCli, JsonCarriesTheExactFiguresToTheLastBit)
{
    const TRun run = RunTool(With(RealCell, {"--model", "exact", "--json"}));
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(run.Out)).object();
    const TCellFigures figures = ExactFigures(RealCellParameters);
    EXPECT_EQ(json["figures"]["Voc"]["value"].toDouble(), *figures.Voc);
    EXPECT_EQ(json["figures"]["Pmax"]["value"].toDouble(), figures.Pmax);
    EXPECT_EQ(json["figures"]["Isc"]["text"].toString(), "3.49982501");
    EXPECT_EQ(json["model"].toString(), "exact");
}

TEST(ExactCli, BothModelsSideBySide)
{
    const TRun start = RunTool({"--model", "both"});
    ASSERT_EQ(start.Exit, 0) << start.Err;
    EXPECT_EQ(Lines(start.Out)[1].substr(0, 19), "Voc\t0.656\t0.65578\t0");

    // A real cell's current is beyond the scan's start: its failure stands
    // beside the exact figures, and the run succeeds.
    const TRun real = RunTool(With(RealCell, {"--model", "both"}));
    ASSERT_EQ(real.Exit, 0) << real.Err;
    EXPECT_EQ(Lines(real.Out)[0], "scan\t0 による浮動小数点数除算.");
    EXPECT_EQ(Lines(real.Out)[1], "Isc\t—\t3.49982501\t—");

    const TRun json = RunTool(With(RealCell, {"--model", "both", "--json"}));
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(json.Out)).object();
    EXPECT_EQ(object["scan"]["failure"]["class"].toString(), "EZeroDivide");
    EXPECT_TRUE(object["figures"]["Voc"]["value"].isDouble());
}

TEST(ExactCli, OutsideTheModelIsAClearFailure)
{
    const TRun run = RunTool({"--model", "exact", "--Rsh", "0"});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_NE(run.Err.find("Rsh"), std::string::npos);
    EXPECT_EQ(RunTool({"--model", "exact", "--S", "bogus"}).Err, "'bogus' は浮動小数点数ではありません.\n");
}

// Extreme inputs, each either computed or refused naming the input at fault.
struct TExtremeCase {
    std::vector<std::string> change;
    const char* refused;  // the input named, or nullptr for figures
};

const TExtremeCase ExtremeCases[] = {
    {{"--S", "1e14"}, nullptr},
    {{"--S", "1e20"}, nullptr},
    {{"--S", "1e300"}, "S"},
    {{"--S", "1e-300"}, "S"},
    {{"--Rs", "1e300"}, "Rs"},
    {{"--Rs", "0"}, nullptr},
    {{"--Rsh", "1e-300"}, "Rsh"},
    {{"--Rsh", "1e300"}, "Rsh"},
    {{"--Rsh", "0"}, "Rsh"},
    {{"--Jo", "1e300"}, "Jo"},
    {{"--Jo", "1e-300"}, nullptr},
    {{"--Jph", "1e-300"}, "Jph"},
    {{"--Jph", "1e300"}, "Jph"},
    {{"--Jph", "0"}, nullptr},
    {{"--n", "1e300"}, "n"},
    {{"--T", "1e-300"}, "T"},
};

// Through --json with either model: the output parses, and either the run
// fails with the failure object naming the input, or every figure is a
// finite number and they are consistent with each other.
TEST(ExactCli, ExtremeInputsGiveFiguresOrAFailureObject)
{
    for (const char* model : {"exact", "both"}) {
        for (const TExtremeCase& c : ExtremeCases) {
            SCOPED_TRACE(std::string(model) + " " + c.change[0] + " " + c.change[1]);
            const TRun run = RunTool(With(With(RealCell, c.change), {"--model", model, "--json"}));
            QJsonParseError error;
            const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(run.Out), &error).object();
            ASSERT_EQ(error.error, QJsonParseError::NoError) << run.Out;
            EXPECT_EQ(json["model"].toString(), model);
            EXPECT_EQ(json["inputs"][QString::fromStdString(c.change[0].substr(2))].toString().toStdString(), c.change[1]);
            if (c.refused) {
                EXPECT_EQ(run.Exit, 1);
                EXPECT_FALSE(json.contains("figures"));
                EXPECT_EQ(json["failure"]["class"].toString(), "EOutsideModel");
                EXPECT_EQ(json["failure"]["parameter"].toString(), c.refused);
                EXPECT_TRUE(json["failure"]["message"].toString().contains(c.refused));
                continue;
            }
            ASSERT_EQ(run.Exit, 0) << run.Err;
            const QJsonObject figures = json["figures"].toObject();
            for (const char* name : {"Isc", "Voc", "Pmax", "Efficiency", "Imax", "Vmax", "Roc", "Rsc"})
                EXPECT_TRUE(figures[name]["value"].isDouble()) << name;
            const auto value = [&](const char* name) { return figures[name]["value"].toDouble(); };
            EXPECT_GE(value("Pmax"), 0);
            EXPECT_GE(value("Vmax"), 0);
            EXPECT_LE(value("Vmax"), value("Voc"));
            EXPECT_LE(value("Imax"), value("Isc"));
            EXPECT_NEAR(value("Pmax"), value("Vmax") * value("Imax"), 1e-12 * value("Pmax"));
            if (figures["FF"]["value"].isDouble()) {
                EXPECT_GE(value("FF"), 0);
                EXPECT_LE(value("FF"), 1);
            }
        }
    }
}

// The same inputs as batch rows: a refused row is a failed row with its
// reason, never a success with a figure that is not a number.
TEST(ExactCli, ExtremeBatchRowsFailByName)
{
    std::string input = "S,Jo,Jph,Rs,Rsh,n,T\n";
    for (const TExtremeCase& c : ExtremeCases) {
        std::vector<std::string> row = RealCell;  // option, text, option, text, ...
        *(std::find(row.begin(), row.end(), c.change[0]) + 1) = c.change[1];
        for (std::size_t i = 1; i < row.size(); i += 2)
            input += row[i] + (i + 2 < row.size() ? "," : "\n");
    }
    for (const char* model : {"exact", "both"}) {
        SCOPED_TRACE(model);
        const TRun run = RunTool({"--batch", "-", "--model", model}, input);
        EXPECT_EQ(run.Exit, 1);
        std::istringstream out(run.Out);
        const std::vector<TCsvRecord> rows = ReadCsv(out);
        ASSERT_EQ(rows.size(), std::size(ExtremeCases) + 1);
        const std::size_t errorColumn = rows[0].Fields.size() - 1;
        ASSERT_EQ(rows[0].Fields[errorColumn], "error");
        for (std::size_t k = 0; k < std::size(ExtremeCases); ++k) {
            const TExtremeCase& c = ExtremeCases[k];
            SCOPED_TRACE(c.change[0] + " " + c.change[1]);
            const std::vector<std::string>& fields = rows[k + 1].Fields;
            if (c.refused) {
                EXPECT_NE(fields[errorColumn].find(c.refused), std::string::npos) << fields[errorColumn];
                continue;
            }
            EXPECT_EQ(fields[errorColumn], "");
            for (std::size_t i = 7; i < 16; ++i)
                EXPECT_TRUE(fields[i] == "—" || std::isfinite(std::strtod(fields[i].c_str(), nullptr))) << fields[i];
        }
    }
}

// An efficiency above 100 % is computed but flagged, naming the input that
// makes it impossible, on standard error and in the JSON object.
TEST(ExactCli, ImpossibleEfficiencyIsWarnedAbout)
{
    const struct {
        std::vector<std::string> change;
        const char* parameter;
    } cases[] = {
        {{"--Jo", "1e-300"}, "Jo"},
        {{"--Jph", "5"}, "Jph"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter);
        const TRun run = RunTool(With(With(RealCell, c.change), {"--model", "exact", "--json"}));
        ASSERT_EQ(run.Exit, 0) << run.Err;
        const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(run.Out)).object();
        EXPECT_GT(json["figures"]["Efficiency"]["value"].toDouble(), 100);
        EXPECT_EQ(json["warning"]["parameter"].toString(), c.parameter);
        EXPECT_NE(run.Err.find("warning: Efficiency"), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find(std::string(c.parameter) + " ("), std::string::npos) << run.Err;
        // The table on standard output stays a table; the warning is beside it.
        const TRun table = RunTool(With(With(RealCell, c.change), {"--model", "exact"}));
        EXPECT_EQ(table.Exit, 0);
        EXPECT_EQ(Lines(table.Out).size(), 9u);
        EXPECT_NE(table.Err.find("warning: Efficiency"), std::string::npos) << table.Err;
    }
    const TRun plain = RunTool(With(RealCell, {"--model", "exact"}));
    EXPECT_EQ(plain.Err, "");
}

TEST(ExactCli, CurveVoltages)
{
    const TCellFigures figures = ExactFigures(RealCellParameters);
    const std::vector<double> automatic = CurveVoltages("auto", '.', RealCellParameters, figures);
    ASSERT_EQ(automatic.size(), 1001u);
    EXPECT_EQ(automatic.front(), 0.0);
    EXPECT_EQ(automatic.back(), 1.05 * *figures.Voc);

    const std::vector<double> scan = CurveVoltages("scan", '.', RealCellParameters, figures);
    ASSERT_EQ(scan.size(), 1200u);
    EXPECT_EQ(scan.front(), -0.2);
    EXPECT_NE(scan[200], 0.0);  // formed by repeated addition, as the sweep forms it

    const std::vector<double> given = CurveVoltages("-1:2:4", '.', RealCellParameters, figures);
    EXPECT_EQ(given, (std::vector<double>{-1, 0, 1, 2}));
    EXPECT_EQ(CurveVoltages("0,5:1:2", ',', RealCellParameters, figures), (std::vector<double>{0.5, 1}));

    for (const char* bad : {"", "1:2", "1:2:3:4", "a:2:3", "0:1:1", "0:1:x", "1:0:5", "0:1:99999999999", "0:1:1000001", "0:1:-3"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(CurveVoltages(bad, '.', RealCellParameters, figures), EUsageError);
    }
}

// The lab's saved curve (Ctrl+S) and the command line's automatic exact
// curve are one curve: the same voltages, the same currents, to the bit.
TEST(ExactCli, AutomaticCurveIsTheLabsSavedCurve)
{
    const TParameterTexts cells[] = {
        StartParameterTexts(),
        {"100", "1e-12", "0.035", "0.005", "100", "1.2", "298"},  // a wafer
        {"0.5", "1e-13", "0", "10", "50000", "1", "300"},         // dark: no Voc
        {"2", "1e-9", "0.03", "0", "1e7", "1.8", "350"},
    };
    for (const TParameterTexts& texts : cells) {
        SCOPED_TRACE(texts[0] + " " + texts[2]);
        const TLabCalculation lab = RecalculateLab(texts, '.');
        ASSERT_TRUE(lab.Good());
        const TMeasuredCurve saved = ReadMeasuredCurve(CurveCsv(lab.V, lab.I, '.'));

        std::vector<std::string> args{"--model", "exact", "--curve", "-"};
        for (std::size_t i = 0; i < texts.size(); ++i) {
            args.push_back("--" + std::string(ParameterNames[i]));
            args.push_back(texts[i]);
        }
        const TRun run = RunTool(args);
        ASSERT_EQ(run.Exit, 0) << run.Err;
        const TMeasuredCurve printed = ReadMeasuredCurve(run.Out);

        ASSERT_EQ(printed.Points.size(), 1001u);
        ASSERT_EQ(saved.Points.size(), printed.Points.size());
        EXPECT_EQ(printed.Points.front().V, 0.0);
        for (std::size_t k = 0; k < saved.Points.size(); ++k) {
            ASSERT_EQ(saved.Points[k].V, printed.Points[k].V) << k;
            ASSERT_EQ(saved.Points[k].I, printed.Points[k].I) << k;
        }
    }
}

TEST(ExactCli, CurveFromTheExactModel)
{
    const TRun run = RunTool(With(RealCell, {"--model", "exact", "--curve", "-", "--voltages", "0:0.5:3"}));
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "V,I");
    // Each current within the exact model's accuracy of a cold solution.
    for (const auto& [line, V] : {std::pair{lines[1], 0.0}, std::pair{lines[3], 0.5}}) {
        ASSERT_EQ(line.substr(0, line.find(',')), RoundTripText(V));
        const double I = std::strtod(line.substr(line.find(',') + 1).c_str(), nullptr);
        EXPECT_NEAR(I, ExactCurrent(RealCellParameters, V), 1e-14 * 3.5);
    }
    EXPECT_EQ(RunTool({"--voltages", "scan"}).Exit, 2);           // the scan has its own voltages
    EXPECT_EQ(RunTool({"--model", "exact", "--chart", "c.png"}).Exit, 2);
    EXPECT_EQ(RunTool({"--model", "fast"}).Exit, 2);
}

TEST(ExactCli, BatchWithEitherModel)
{
    const std::string input = "Jph,S\n0.035,100\n";
    const TRun exact = RunTool({"--batch", "-", "--model", "exact"}, input);
    ASSERT_EQ(exact.Exit, 0) << exact.Err;
    std::istringstream exactOut(exact.Out);
    const std::vector<TCsvRecord> rows = ReadCsv(exactOut);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[1].Fields.size(), 17u);
    TCellParameters p = DefaultCellParameters;
    p.Jph = 0.035;
    p.S = 100;
    EXPECT_EQ(rows[1].Fields[7], RoundTripText(ExactFigures(p).Isc));

    const TRun both = RunTool({"--batch", "-", "--model", "both"}, input);
    ASSERT_EQ(both.Exit, 0) << both.Err;
    std::istringstream bothOut(both.Out);
    const std::vector<TCsvRecord> bothRows = ReadCsv(bothOut);
    ASSERT_EQ(bothRows[0].Fields.size(), 27u);
    EXPECT_EQ(bothRows[0].Fields[25], "scan_error");
    EXPECT_EQ(bothRows[1].Fields[25], "0 による浮動小数点数除算.");
    EXPECT_EQ(bothRows[1].Fields[26], "");
}

} // namespace
