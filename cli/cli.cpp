#include "cli/cli.h"

#include <QFile>
#include <QGuiApplication>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>

#include "cli/batch.h"
#include "cli/calculation.h"
#include "cli/options.h"
#include "plot/iv_plot.h"
#include "plot/raster_surface.h"
#include "ui/calculate.h"
#include "ui/failure_text.h"

namespace {

std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

// Returns the text as a JSON string literal.
std::string JsonString(std::string_view text)
{
    std::string json = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            json += escape;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

// JSON has no infinity or not-a-number: such a figure is null, and its
// text ("INF", "NAN") says which it was.
std::string JsonNumber(const std::optional<double>& value)
{
    return value && std::isfinite(*value) ? RoundTripText(*value) : "null";
}

void WriteFigureTable(std::ostream& out, const std::array<std::string, 9>& texts)
{
    for (std::size_t i = 0; i < texts.size(); ++i)
        out << FigureNames[i] << '\t' << texts[i] << '\n';
}

void WriteJson(std::ostream& out, const TParameterTexts& inputs, const TCalculation& calculation,
               const std::array<std::string, 9>& texts)
{
    out << "{\n  \"inputs\": {";
    for (std::size_t i = 0; i < inputs.size(); ++i)
        out << (i ? ", " : "") << JsonString(ParameterNames[i]) << ": " << JsonString(inputs[i]);
    out << "},\n  \"figures\": {\n";
    const std::array<std::optional<double>, 9> values = FigureValues(calculation.Figures);
    for (std::size_t i = 0; i < values.size(); ++i)
        out << "    " << JsonString(FigureNames[i]) << ": {\"value\": " << JsonNumber(values[i])
            << ", \"text\": " << JsonString(texts[i]) << "}" << (i + 1 < values.size() ? ",\n" : "\n");
    out << "  },\n  \"evaluations\": " << calculation.Evaluations << "\n}\n";
}

// The raster surface takes its font from the GUI application; the chart
// needs no screen, so the offscreen platform serves unless one is chosen.
std::unique_ptr<QGuiApplication> MakeGuiApplicationIfNone()
{
    if (QCoreApplication::instance())
        return nullptr;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "oriselle-cli";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

// The chart file and the picture that goes into it: a fresh surface with
// the frame drawn, as the window's chart is at its first calculation (the
// field's outline partly black, which later calculations draw blue).
struct TChartOutput {
    std::string Path;
    QFile File;
    TRasterSurface Surface{ChartSize, ChartSize};
    TPlotGeometry Geometry = DrawPlotFrame(Surface, ChartSize, ChartSize);

    explicit TChartOutput(const std::string& path) : Path(path), File(QString::fromStdString(path))
    {
        // Opened before the sweep, so an unwritable path fails at once.
        if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Exception("cannot write the chart to " + Quoted(Path) + ": " + File.errorString().toStdString());
    }

    void Save()
    {
        if (!Surface.Image().save(&File, "PNG") || !File.flush())
            throw Exception("cannot write the chart to " + Quoted(Path) + ": " + File.errorString().toStdString());
        File.close();
    }
};

// The curve's destination: standard output, or a file of its own.
struct TCurveOutput {
    std::string Path;
    std::ofstream File;
    std::ostream* Stream;

    TCurveOutput(const std::string& path, std::ostream& standardOutput) : Path(path), Stream(&standardOutput)
    {
        if (path != "-") {
            File.open(path, std::ios::binary | std::ios::trunc);
            if (!File)
                throw Exception("cannot write the curve to " + Quoted(Path) + ": " + std::strerror(errno));
            Stream = &File;
        }
        *Stream << "V,I\n";
    }

    // Flushed point by point, so a reader sees the curve grow as the
    // window's chart does.
    void Write(const TSweepPoint& point)
    {
        *Stream << RoundTripText(point.V) << ',' << RoundTripText(point.I) << '\n' << std::flush;
    }

    void Finish()
    {
        Stream->flush();
        if (!*Stream)
            throw Exception("cannot write the curve to " + Quoted(Path) + ": the write failed");
    }
};

// One calculation with the chosen outputs. On failure the curve and the
// chart keep the points that came before it, as the window's chart does.
void RunSingle(const TCliOptions& options, std::ostream& out)
{
    std::optional<TCurveOutput> curve;
    if (options.CurvePath)
        curve.emplace(*options.CurvePath, out);
    std::unique_ptr<QGuiApplication> application;
    std::optional<TChartOutput> chart;
    TPointSink plot = [](const TSweepPoint&) {};
    if (options.ChartPath) {
        application = MakeGuiApplicationIfNone();
        chart.emplace(*options.ChartPath);
        plot = MakePlotSink(chart->Surface, chart->Geometry);
    }
    const auto sink = [&](const TSweepPoint& point) {
        plot(point);
        if (curve)
            curve->Write(point);
    };
    const auto finishFiles = [&] {
        if (curve)
            curve->Finish();
        if (chart)
            chart->Save();
    };

    TCalculation calculation;
    try {
        calculation = Calculate(options.Texts, options.Separator, sink);
    } catch (...) {
        finishFiles();
        throw;
    }
    finishFiles();

    const std::array<std::string, 9> texts = FormatCellFigures(calculation.Figures, options.Separator);
    if (options.Json)
        WriteJson(out, options.Texts, calculation, texts);
    else if (options.CurvePath != "-")
        WriteFigureTable(out, texts);
    out.flush();
}

// Returns the number of rows that failed.
std::size_t RunBatchFrom(const std::string& path, std::istream& in, std::ostream& out, char separator,
                         std::ostream* progress)
{
    if (path == "-")
        return RunBatch(in, out, separator, progress);
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw Exception("cannot read the batch input " + Quoted(path) + ": " + std::strerror(errno));
    return RunBatch(file, out, separator, progress);
}

} // namespace

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
           bool errIsTerminal)
{
    try {
        const TCliOptions options = ParseCliOptions(args);
        if (options.Help) {
            out << HelpText;
            return 0;
        }
        if (options.Version) {
            out << VersionText;
            return 0;
        }
        if (!options.BatchPath) {
            RunSingle(options, out);
            return 0;
        }
        const std::size_t failed =
            RunBatchFrom(*options.BatchPath, in, out, options.Separator, errIsTerminal ? &err : nullptr);
        if (failed == 0)
            return 0;
        err << "oriselle-cli: " << failed << (failed == 1 ? " row" : " rows") << " failed; see the error column\n";
        return 1;
    } catch (const EUsageError& failure) {
        err << "oriselle-cli: " << failure.what() << '\n' << UsageText << "Try 'oriselle-cli --help' for more.\n";
        return 2;
    } catch (const std::exception& failure) {
        out.flush();
        err << FailureText(failure.what()) << '\n';
        return 1;
    }
}
