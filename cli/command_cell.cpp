// cell: the nine figures of one cell, by the window's scan or the exact
// model, with its curve and the window's chart.
#include <array>
#include <optional>

#include "cli/exact_run.h"
#include "cli/output_file.h"
#include "cli/subcommand.h"
#include "plot/calculation.h"
#include "plot/iv_plot.h"
#include "plot/pixel_surface.h"
#include "plot/png_image.h"
#include "report/json_report.h"
#include "text/cell_texts.h"
#include "text/decimal_forms.h"
#include "text/failure_text.h"
#include "text/number_text.h"

namespace {

void WriteFigureTable(std::ostream& out, const std::array<std::string, 9>& texts)
{
    for (std::size_t i = 0; i < texts.size(); ++i)
        out << FigureNames[i] << '\t' << texts[i] << '\n';
}

// The JSON object of a run: the inputs, then the figures or the failure in
// their place, then how far the sweep got.
void WriteJson(std::ostream& out, const TParameterTexts& inputs, const TJson& outcome, const TSweepStats& stats)
{
    TJson document{{"inputs", ParameterTextsJson(inputs)}};
    document.update(outcome);
    document["points"] = stats.Points;
    document["evaluations"] = stats.Evaluations;
    out << JsonText(document);
}

// The curve's destination: standard output, written as the sweep runs, or
// one of the run's output files.
class TCurveOutput {
public:
    TCurveOutput(const std::string& path, std::ostream& standardOutput, TRunOutputs& outputs, char separator)
        : Separator(separator), Delimiter(CsvDelimiter(separator)), Stream(&standardOutput)
    {
        if (path != "-") {
            File = &outputs.Open(path, "the curve");
            Stream = nullptr;
        }
        Write(std::string("V") + Delimiter + "I\n");
    }

    void Write(const TSweepPoint& point)
    {
        Write(RoundTripText(point.V, Separator) + Delimiter + RoundTripText(point.I, Separator) + '\n');
    }

    void Finish()
    {
        if (Stream)
            RequireWritten(*Stream);
    }

private:
    void Write(const std::string& line)
    {
        if (File) {
            File->Write(line);
            return;
        }
        // Flushed point by point, so a reader sees the curve grow as the
        // window's chart does.
        *Stream << line << std::flush;
        if (!*Stream)
            RequireWritten(*Stream);
    }

    char Separator;
    char Delimiter;
    std::ostream* Stream;
    TOutputFile* File = nullptr;
};

// One calculation with the chosen outputs. On failure the curve and the
// chart keep the points that came before it, as the window's chart does; a
// run that made no point leaves existing files as they were.
void RunSingle(const TCliOptions& options, std::ostream& out, TRunOutputs& files)
{
    TSweepStats stats;
    try {
        // Every output is opened before the calculation, so an unwritable
        // path fails at once and nothing is replaced.
        std::optional<TCurveOutput> curve;
        if (options.CurvePath)
            curve.emplace(*options.CurvePath, out, files, options.Separator);
        TOutputFile* chartFile = nullptr;
        std::optional<TPixelSurface> chart;
        if (options.ChartPath) {
            chartFile = &files.Open(*options.ChartPath, "the chart");
            // A fresh surface, as the window's chart is at its first
            // calculation (the field's outline partly black, which later
            // calculations draw blue).
            chart.emplace(ChartSize, ChartSize);
        }
        const auto finishFiles = [&] {
            if (curve)
                curve->Finish();
            if (chart)
                chartFile->Write(PngImage(chart->Width(), chart->Height(), chart->Pixels()));
        };

        TCalculationOutputs outputs;
        outputs.Surface = chart ? &*chart : nullptr;
        outputs.Sink = [&](const TSweepPoint& point) {
            if (curve)
                curve->Write(point);
        };
        outputs.Stats = &stats;
        TCellFigures figures;
        try {
            figures = Calculate(options.Texts, options.Separator, outputs);
        } catch (const Exception&) {
            // The one run whose files outlive its failure: the sweep's
            // points up to it, as the window's chart keeps them.
            finishFiles();
            if (stats.Points > 0)
                files.Commit();
            throw;
        }
        finishFiles();

        if (options.Json)
            WriteJson(out, options.Texts, TJson{{"figures", FiguresJson(figures, options.Separator)}}, stats);
        else if (options.CurvePath != "-")
            WriteFigureTable(out, FormatCellFigures(figures, options.Separator));
        RequireWritten(out);
    } catch (const Exception& failure) {
        // One JSON object also for a failed run; the message still goes to
        // standard error with the exit code.
        if (options.Json) {
            // The failure's class and the text the window's failure box
            // would show.
            WriteJson(out, options.Texts, TJson{{"failure", FailureJson(failure, FailureText(failure.what()))}},
                      stats);
            // An object that never arrived is the failure to report.
            RequireWritten(out);
        }
        throw;
    }
}

void Declare(CLI::App& table, TCliOptions& options)
{
    AddParameterOptions(table, options.Texts);
    // What each parameter is, in box order, with its start text.
    constexpr std::array<const char*, 7> meanings{
        "cell area, cm2", "saturation current density, A/cm2", "photocurrent density, A/cm2",
        "series resistance, ohm", "shunt resistance, ohm", "diode ideality factor", "temperature, K"};
    const TParameterTexts start = StartParameterTexts();
    for (std::size_t i = 0; i < ParameterNames.size(); ++i)
        table.get_option("--" + std::string(ParameterNames[i]))
            ->description(std::string(meanings[i]) + " [" + start[i] + "]");
    AddDecimalOption(table, options);
    AddJsonOption(table, options,
                  "instead, one JSON object: \"inputs\" (the seven texts as given), \"figures\"\n"
                  "(each with \"value\", full precision or null when it has no value or is not\n"
                  "finite, and \"text\", as the window shows it), \"points\" (sweep points made)\n"
                  "and \"evaluations\" (the model evaluations this program made; its search\n"
                  "skips most of those the plain scan makes, so the scan's count is larger). A\n"
                  "failed calculation gives\n"
                  "\"failure\" (\"class\" and \"message\") in place of \"figures\"");
    AddCurveOption(table, options,
                   "the curve as CSV with the header V,I, shortest round-trip numbers: the scan's\n"
                   "1200 sweep points, written also when the sweep fails after its first point,\n"
                   "or the exact curve's voltages. With \"-\" the curve goes to standard output\n"
                   "as the sweep runs and the figures are not printed");
    AddTextOption(
        table, "chart",
        [&options](const std::string& value) {
            if (value.empty())
                throw EUsageError("--chart needs a file name");
            options.ChartPath = value;
        },
        "the 300 x 300 chart as the window shows it after its first calculation (PNG);\n"
        "also written when the calculation fails after its first point")
        ->type_name("FILE.png");
    AddModelOption(table, options,
                   "scan [default]: the window's calculation, a scan of trial currents from -6 mA\n"
                   "in 10 nA steps at 1200 voltages from -0.2 V to 1.0 V.\n"
                   "exact: the exact solution of the same model, every figure to the last digits,\n"
                   "for any cell from a lab cell to a module. Defined for S, Jo, Rsh, n, T > 0 and\n"
                   "Jph, Rs >= 0; the figure texts keep the window's patterns.\n"
                   "both: each figure from both models, then their relative difference");
    AddVoltagesOption(table, options,
                      "the exact curve's voltages: auto [default] 1001 points from 0 V to 1.05 Voc;\n"
                      "scan the scan's 1200 voltages; FROM:TO:COUNT any evenly spaced range of up\n"
                      "to 1,000,000 points");
}

void Check(TCliOptions& options)
{
    if (options.ChartPath && options.Model != TModelChoice::Scan)
        throw EUsageError("--chart draws the window's chart of the scan: it goes with --model scan only");
    if (options.VoltagesGiven && options.Model == TModelChoice::Scan)
        throw EUsageError("--voltages chooses the exact curve's voltages: it goes with --model exact or both");
    // Standard output can carry one thing only.
    if (options.Json && options.CurvePath == "-")
        throw EUsageError("--json and --curve - both want standard output");
    if (options.ChartPath == "-")
        throw EUsageError("--chart needs a file name");
}

int Run(const TCliOptions& options, const TCliStreams& streams)
{
    if (options.Model == TModelChoice::Scan)
        RunSingle(options, streams.Out, streams.Outputs);
    else
        RunExact(options, streams.Out, streams.Outputs, &streams.Err);
    return 0;
}

}  // namespace

extern const TSubcommand CellCommand{
    "cell",
    "the nine figures of one cell: the window's scan or the exact model [default]",
    "[--S TEXT] [--Jo TEXT] [--Jph TEXT] [--Rs TEXT] [--Rsh TEXT] [--n TEXT] [--T TEXT]\n"
    "                         [--decimal C] [--json] [--curve FILE|-] [--chart FILE.png]\n"
    "                         [--model scan|exact|both] [--voltages auto|scan|FROM:TO:COUNT]",
    "The nine figures of one cell, as the Oriselle window computes them: Isc, Voc, Pmax,\n"
    "FF, Efficiency, Imax, Vmax, Roc, Rsc, one per line: the name, a tab and the text the\n"
    "window shows (\"\xE2\x80\x94\" for a figure without a value). Each parameter is the\n"
    "text you would type into its box (--S TEXT or --S=TEXT; the text may begin with \"-\"\n"
    "or a blank); the others keep the window's start texts (in brackets). The start text of\n"
    "S is written with \".\", so with another --decimal give --S too.\n"
    "Files are replaced only when the run has points to put in them: a bad text, a usage\n"
    "error or an output that cannot be written leaves every file as it was.\n",
    Declare,
    Check,
    Run,
};
