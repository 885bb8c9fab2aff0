// RunCli in-process, with its streams injected.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "cli/cli.h"
#include "tests/cli/cli_run.h"
#include "cli/csv.h"
#include "core/errors.h"
#include "plot/iv_plot.h"
#include "plot/raster_surface.h"
#include "tests/support/printed_value.h"

namespace {

std::string FigureTable(const std::array<const char*, 9>& texts)
{
    const char* names[] = {"Isc", "Voc", "Pmax", "FF", "Efficiency", "Imax", "Vmax", "Roc", "Rsc"};
    std::string table;
    for (std::size_t i = 0; i < texts.size(); ++i)
        table += std::string(names[i]) + "\t" + texts[i] + "\n";
    return table;
}

TEST(RunCli, FigureTableShowsTheWindowsTexts)
{
    struct TCase {
        std::vector<std::string> args;
        std::array<const char*, 9> texts;
    };
    const TCase cases[] = {
        {{}, {"0.004999", "0.656", "0.00252", "0.76709", "5.03112", "0.00474", "0.531", "15.17526", "50009.96934"}},
        {{"--T", "350"},
         {"0.004999", "0.765", "0.00297", "0.77692", "5.94228", "0.00474", "0.627", "16.02261", "50009.9807"}},
        {{"--Rs=100"},
         {"0.00497879", "0.66", "0.001", "0.30301", "1.9914", "0.00297", "0.335", "105.19258", "2337.63835"}},
        {{"--Rs", "0"},
         {"0.005", "0.656", "0.00274", "0.8359", "5.48352", "0.00478", "0.574", "5.24798", "49999.99526"}},
        // No current falls inside the open-circuit window.
        {{"--n", "2"}, {"0.004999", "—", "0.00494", "—", "9.88612", "0.00495", "0.999", "—", "50009.99572"}},
        {{"--Jo", " 1e-13 ", "--Rsh", "+50000."},
         {"0.004999", "0.656", "0.00252", "0.76709", "5.03112", "0.00474", "0.531", "15.17526", "50009.96934"}},
        {{"--decimal", ",", "--S", "0,5"},
         {"0,004999", "0,656", "0,00252", "0,76709", "5,03112", "0,00474", "0,531", "15,17526", "50009,96934"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "start texts" : c.args.front() + " " + c.args.back());
        const TRun run = RunTool(c.args);
        EXPECT_EQ(run.Exit, 0);
        EXPECT_EQ(run.Out, FigureTable(c.texts));
        EXPECT_EQ(run.Err, "");
    }
}

TEST(RunCli, FailuresShowTheFailureTextAndExitWithOne)
{
    struct TCase {
        std::vector<std::string> args;
        std::string err;
    };
    const TCase cases[] = {
        {{"--Rsh", ""}, "'' は浮動小数点数ではありません.\n"},
        {{"--T", "1e400"}, "浮動小数点数のオーバーフロー.\n"},
        {{"--Jph", "0.02"}, "0 による浮動小数点数除算.\n"},
        // The first bad text in box order is the one reported.
        {{"--Rsh", "x", "--Jo", "1 000"}, "'1 000' は浮動小数点数ではありません.\n"},
        // The start text of S has a full stop, which "," does not accept.
        {{"--decimal", ","}, "'0.5' は浮動小数点数ではありません.\n"},
        // A current far beyond the chart cannot become a pixel: the window
        // fails on it, and so does the tool, chart or no chart.
        {{"--Jph", "1e20"}, "不正な浮動小数点数演算命令.\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const TRun run = RunTool(c.args);
        EXPECT_EQ(run.Exit, 1);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, c.err);
    }
}

TEST(RunCli, UsageErrorsExitWithTwoAndHelpAndVersionWithZero)
{
    const TRun usage = RunTool({"--Pmax", "1"});
    EXPECT_EQ(usage.Exit, 2);
    EXPECT_EQ(usage.Out, "");
    EXPECT_EQ(Lines(usage.Err).front(), "oriselle-cli: unknown option '--Pmax'");
    EXPECT_NE(usage.Err.find("Usage: oriselle-cli cell [--S TEXT]"), std::string::npos);
    EXPECT_NE(usage.Err.find("Try 'oriselle-cli cell --help'"), std::string::npos);

    const TRun help = RunTool({"--help"});
    EXPECT_EQ(help.Exit, 0);
    EXPECT_EQ(help.Err, "");
    for (const char* topic : {"cell", "batch", "fit", "module", "conditions", "datasheet", "array", "--version",
                              "Exit status"})
        EXPECT_NE(help.Out.find(topic), std::string::npos) << topic;
    const TRun cellHelp = RunTool({"cell", "--help"});
    EXPECT_EQ(cellHelp.Exit, 0);
    for (const char* topic : {"--decimal", "--json", "--curve", "--chart", "--model", "--voltages", "Exit status"})
        EXPECT_NE(cellHelp.Out.find(topic), std::string::npos) << topic;

    // The manual page is made from --help and --version: one line, the
    // name and the version number.
    const TRun version = RunTool({"--version"});
    EXPECT_EQ(version.Exit, 0);
    EXPECT_EQ(version.Err, "");
    EXPECT_EQ(version.Out, std::string("oriselle-cli ") + ORISELLE_VERSION + "\n");
}

// Returns the value and text the JSON gives for one figure.
std::pair<std::string, std::string> JsonFigure(const std::string& json, const std::string& name)
{
    const std::regex pattern("\"" + name + "\": \\{\"value\": ([^,]+), \"text\": \"([^\"]*)\"\\}");
    std::smatch match;
    if (!std::regex_search(json, match, pattern))
        return {"missing", "missing"};
    return {match[1], match[2]};
}

TEST(RunCli, JsonCarriesInputsFiguresAtFullPrecisionAndEvaluations)
{
    const TRun run = RunTool({"--json", "--Jo", " 1e-13 "});
    ASSERT_EQ(run.Exit, 0);
    EXPECT_NE(run.Out.find(R"("inputs": {"S": "0.5", "Jo": " 1e-13 ", "Jph": "10e-3", "Rs": "10", "Rsh": "50000", )"
                           R"("n": "1", "T": "300"})"),
              std::string::npos);

    TSweepStats stats;
    const TCellFigures figures = RunSweep(DefaultCellParameters, [](const TSweepPoint&) {}, &stats);
    EXPECT_NE(run.Out.find("\"evaluations\": " + std::to_string(stats.Evaluations) + "\n}\n"), std::string::npos);

    struct TCase {
        std::string name;
        double value;
        const char* printed;  // the reference value
        const char* text;
    };
    const TCase cases[] = {
        {"Isc", figures.Isc, "0.00499900000171", "0.004999"},
        {"Voc", *figures.Voc, "0.6560000000000007", "0.656"},
        {"Pmax", figures.Pmax, "0.00251556017274", "0.00252"},
        {"FF", *figures.FF, "0.767092495293", "0.76709"},
        {"Efficiency", figures.Efficiency, "5.03112034548", "5.03112"},
        {"Imax", figures.Imax, "0.00473740145526", "0.00474"},
        {"Vmax", figures.Vmax, "0.5310000000000006", "0.531"},
        {"Roc", *figures.Roc, "15.1752644490", "15.17526"},
        {"Rsc", figures.Rsc, "50009.9693380", "50009.96934"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [value, text] = JsonFigure(run.Out, c.name);
        // Read back, the value is the sweep's double to the last bit.
        EXPECT_EQ(std::strtod(value.c_str(), nullptr), c.value);
        EXPECT_TRUE(MatchesPrinted(std::strtod(value.c_str(), nullptr), c.printed));
        EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(JsonFigure(run.Out, "Voc").first, "0.6560000000000007");
}

TEST(RunCli, JsonGivesNullForAFigureWithoutAValue)
{
    const TRun run = RunTool({"--n", "2", "--json"});
    ASSERT_EQ(run.Exit, 0);
    for (const char* name : {"Voc", "FF", "Roc"})
        EXPECT_EQ(JsonFigure(run.Out, name), (std::pair<std::string, std::string>{"null", "—"})) << name;
    EXPECT_EQ(JsonFigure(run.Out, "Vmax"), (std::pair<std::string, std::string>{"0.999000000000001", "0.999"}));
}

TEST(RunCli, CurveHasEveryPointInShortestForm)
{
    const TRun run = RunTool({"--curve", "-"});
    ASSERT_EQ(run.Exit, 0);
    const std::vector<std::string> lines = Lines(run.Out);
    // Standard output carries the curve alone.
    ASSERT_EQ(lines.size(), 1201u);
    EXPECT_EQ(lines[0], "V,I");
    EXPECT_EQ(lines[1].substr(0, lines[1].find(',')), "-0.2");
    EXPECT_EQ(lines[201].substr(0, lines[201].find(',')), "1.5959455978986625e-16");
    EXPECT_EQ(lines[1200].substr(0, lines[1200].find(',')), "0.999000000000001");
    // Point 201 carries Isc's current, point 857 Voc's.
    EXPECT_TRUE(MatchesPrinted(std::strtod(lines[201].substr(lines[201].find(',') + 1).c_str(), nullptr),
                               "-0.00499900000171"));
    EXPECT_EQ(lines[857].substr(0, lines[857].find(',')), "0.6560000000000007");
    EXPECT_TRUE(MatchesPrinted(std::strtod(lines[857].substr(lines[857].find(',') + 1).c_str(), nullptr),
                               "1.51276617675e-05"));
}

TEST(RunCli, CurveFileKeepsThePointsOfAFailedSweep)
{
    const std::string path = TempPath("failed_curve.csv");
    const TRun run = RunTool({"--Jph", "0.02", "--curve", path});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Err, "0 による浮動小数点数除算.\n");
    const std::vector<std::string> lines = Lines(ReadFile(path));
    ASSERT_EQ(lines.size(), 1201u);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const double current = std::strtod(lines[i].substr(lines[i].find(',') + 1).c_str(), nullptr);
        ASSERT_TRUE(MatchesPrinted(current, "-0.0100240000000476")) << lines[i];
    }
    // A bad text ends the calculation before the first point: the file
    // keeps the curve it had.
    const std::string before = ReadFile(path);
    EXPECT_EQ(RunTool({"--S", "", "--curve", path}).Exit, 1);
    EXPECT_EQ(ReadFile(path), before);
}

TEST(RunCli, UnwritableFileSaysWhichAndWhy)
{
    const std::string missing = TempPath("no_such_folder/out");
    const TRun curve = RunTool({"--curve", missing + ".csv"});
    EXPECT_EQ(curve.Exit, 1);
    EXPECT_EQ(curve.Err, "cannot write the curve to '" + missing + ".csv': No such file or directory.\n");
    const TRun chart = RunTool({"--chart", missing + ".png"});
    EXPECT_EQ(chart.Exit, 1);
    EXPECT_EQ(chart.Err, "cannot write the chart to '" + missing + ".png': No such file or directory.\n");
    const TRun batch = RunTool({"--batch", missing + ".csv"});
    EXPECT_EQ(batch.Exit, 1);
    EXPECT_EQ(batch.Err, "cannot read the batch input '" + missing + ".csv': No such file or directory.\n");
}

// The window's chart after its first calculation with these parameters.
QImage WindowChart(const TCellParameters& parameters)
{
    TRasterSurface surface(300, 300);
    const TPlotGeometry geometry = DrawPlotFrame(surface, 300, 300);
    try {
        RunSweep(parameters, MakePlotSink(surface, geometry));
    } catch (const EMathError&) {
        // The chart keeps what was drawn before the failure.
    }
    return surface.Image();
}

TEST(RunCli, ChartHasTheWindowsPixels)
{
    struct TCase {
        std::vector<std::string> args;
        TCellParameters parameters;
        int exit;
    };
    TCellParameters warm = DefaultCellParameters;
    warm.T = 350;
    TCellParameters failing = DefaultCellParameters;
    failing.Jph = 0.02;
    const TCase cases[] = {
        {{}, DefaultCellParameters, 0},
        {{"--T", "350"}, warm, 0},
        {{"--Jph", "0.02"}, failing, 1},
    };
    const std::string path = TempPath("chart.png");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "start texts" : c.args.back());
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--chart", path});
        EXPECT_EQ(RunTool(args).Exit, c.exit);
        const QImage expected = WindowChart(c.parameters);
        const QImage saved(QString::fromStdString(path), "PNG");
        ASSERT_EQ(saved.size(), QSize(300, 300));
        EXPECT_TRUE(saved.convertToFormat(expected.format()) == expected);
    }
}

std::vector<TCsvRecord> CsvRows(const std::string& text, char delimiter = ',')
{
    std::istringstream in(text);
    return ReadCsv(in, delimiter);
}

using TFields = std::vector<std::string>;

TEST(RunCli, BatchRowsGoOnPastFailures)
{
    // Only Jph and T are given; the other five columns keep their start texts.
    const TRun run = RunTool({"--batch", "-"}, "Jph,T\n10e-3,350\n0.02,300\n\"1,5\",300\n1\n");
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Err, "oriselle-cli: 3 rows failed; see the error column\n");
    const std::vector<TCsvRecord> rows = CsvRows(run.Out);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].Fields, (TFields{"S", "Jo", "Jph", "Rs", "Rsh", "n", "T", "Isc", "Voc", "Pmax", "FF",
                                       "Efficiency", "Imax", "Vmax", "Roc", "Rsc", "error"}));
    for (const TCsvRecord& row : rows)
        ASSERT_EQ(row.Fields.size(), 17u);

    const TFields& good = rows[1].Fields;
    EXPECT_EQ(TFields(good.begin(), good.begin() + 7), (TFields{"0.5", "1e-13", "10e-3", "10", "50000", "1", "350"}));
    const char* printed[] = {"0.00499900000179", "0.7650000000000008", "0.00297113905054",
                             "0.776923763702",   "5.94227810109",      "0.00473865877280",
                             "0.6270000000000007", "16.0226077527",    "50009.9806962"};
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_TRUE(MatchesPrinted(std::strtod(good[7 + i].c_str(), nullptr), printed[i])) << good[7 + i];
    EXPECT_EQ(good[8], "0.7650000000000008");
    EXPECT_EQ(good[16], "");

    const TFields noFigures(9, "");
    const std::pair<TFields, std::string> failed[] = {
        {{"0.5", "1e-13", "0.02", "10", "50000", "1", "300"}, "0 による浮動小数点数除算."},
        {{"0.5", "1e-13", "1,5", "10", "50000", "1", "300"}, "'1,5' は浮動小数点数ではありません."},
        {{"0.5", "1e-13", "1", "10", "50000", "1", "300"}, "line 5: the row has 1 field where the header has 2 columns."},
    };
    for (std::size_t r = 0; r < std::size(failed); ++r) {
        const TFields& row = rows[2 + r].Fields;
        EXPECT_EQ(TFields(row.begin(), row.begin() + 7), failed[r].first);
        EXPECT_EQ(TFields(row.begin() + 7, row.begin() + 16), noFigures);
        EXPECT_EQ(row[16], failed[r].second);
    }
}

TEST(RunCli, BatchOutputKeepsTheInputOrder)
{
    // Rows of different cost (Rs 0 runs the search to its ceiling), so the
    // workers may finish them out of order.
    std::string input = "T,Rs,n\n";
    std::vector<TFields> expected;
    for (int i = 0; i < 12; ++i) {
        const TFields texts{std::to_string(280 + 7 * i), i % 3 == 0 ? "0" : "10", i % 4 == 0 ? "2" : "1"};
        input += texts[0] + "," + texts[1] + "," + texts[2] + "\n";
        expected.push_back(texts);
    }
    const TRun run = RunTool({"--batch", "-"}, input);
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const std::vector<TCsvRecord> rows = CsvRows(run.Out);
    ASSERT_EQ(rows.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const TFields& row = rows[i + 1].Fields;
        EXPECT_EQ((TFields{row[6], row[3], row[5]}), expected[i]);
        // Each row is the same calculation as a run of its own.
        const TRun single = RunTool({"--json", "--T", expected[i][0], "--Rs", expected[i][1], "--n", expected[i][2]});
        EXPECT_EQ(row[14], JsonFigure(single.Out, "Roc").first == "null" ? "" : JsonFigure(single.Out, "Roc").first);
        EXPECT_EQ(row[15], JsonFigure(single.Out, "Rsc").first);
    }
}

TEST(RunCli, BatchHeaderMustNameParameters)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "the batch input has no header line.\n"},
        {"S,Voc\n0.5,1\n", "line 1: the batch header names 'Voc', which is none of S, Jo, Jph, Rs, Rsh, n, T.\n"},
        {"T,S,T\n", "line 1: the batch header names 'T' twice.\n"},
    };
    for (const auto& [input, err] : cases) {
        SCOPED_TRACE(input);
        const TRun run = RunTool({"--batch", "-"}, input);
        EXPECT_EQ(run.Exit, 1);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, err);
    }
    const TRun empty = RunTool({"--batch", "-"}, "S\n");
    EXPECT_EQ(empty.Exit, 0);
    EXPECT_EQ(Lines(empty.Out).size(), 1u);
}

TEST(RunCli, BatchProgressOnlyOnATerminal)
{
    const std::string input = "n\n1\n1.5\n";
    EXPECT_EQ(RunTool({"--batch", "-"}, input, false).Err, "");
    // Counted as the rows are written, a chunk at a time: here one.
    EXPECT_EQ(RunTool({"--batch", "-"}, input, true).Err, "\rbatch: 2 rows\n");
}

TEST(RunCli, BatchReadsTextsWithTheChosenSeparator)
{
    // With "," as the decimal separator the fields are separated by ";".
    const TRun run = RunTool({"--batch", "-", "--decimal", ","}, "S,n\n0,5\n");
    // One column named "S,n": not a parameter.
    EXPECT_EQ(run.Exit, 1);
    const TRun ok = RunTool({"--batch", "-", "--decimal", ","}, "S;n\n0,5;1,5\n\"0,5\";\"1,5\"\n");
    ASSERT_EQ(ok.Exit, 0) << ok.Err;
    const std::vector<TCsvRecord> rows = CsvRows(ok.Out, ';');
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        std::string voc = rows[i].Fields[8];
        ASSERT_NE(voc.find(','), std::string::npos) << voc;
        voc[voc.find(',')] = '.';
        EXPECT_TRUE(MatchesPrinted(std::strtod(voc.c_str(), nullptr), "0.984000000000001"));
    }
}

} // namespace
