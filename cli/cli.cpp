#include "cli/cli.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "cli/array_run.h"
#include "cli/batch.h"
#include "cli/datasheet_run.h"
#include "cli/datasheet_single.h"
#include "cli/csv.h"
#include "cli/exact_run.h"
#include "cli/fit_run.h"
#include "cli/module_run.h"
#include "cli/options.h"
#include "cli/translate_run.h"
#include "cli/output_file.h"
#include "plot/calculation.h"
#include "plot/iv_plot.h"
#include "plot/pixel_surface.h"
#include "plot/png_image.h"
#include "report/json_report.h"
#include "text/cell_texts.h"
#include "text/failure_text.h"
#include "text/safe_text.h"

namespace {

std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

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
// a file that is moved into place once the run has points to put in it.
class TCurveOutput {
public:
    TCurveOutput(const std::string& path, std::ostream& standardOutput, char separator)
        : Separator(separator), Delimiter(CsvDelimiter(separator)), Stream(&standardOutput)
    {
        if (path != "-") {
            File.emplace(path, "the curve");
            Stream = nullptr;
        }
        Write(std::string("V") + Delimiter + "I\n");
    }

    void Write(const TSweepPoint& point)
    {
        Write(RoundTripText(point.V, Separator) + Delimiter + RoundTripText(point.I, Separator) + '\n');
    }

    void Finish(bool keep)
    {
        if (Stream)
            RequireWritten(*Stream);
        else if (keep)
            File->Commit();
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
    std::optional<TOutputFile> File;
};

// One calculation with the chosen outputs. On failure the curve and the
// chart keep the points that came before it, as the window's chart does; a
// run that made no point leaves existing files as they were.
void RunSingle(const TCliOptions& options, std::ostream& out)
{
    TSweepStats stats;
    try {
        // Every output is opened before the calculation, so an unwritable
        // path fails at once and nothing is replaced.
        std::optional<TCurveOutput> curve;
        if (options.CurvePath)
            curve.emplace(*options.CurvePath, out, options.Separator);
        std::optional<TOutputFile> chartFile;
        std::optional<TPixelSurface> chart;
        if (options.ChartPath) {
            chartFile.emplace(*options.ChartPath, "the chart");
            // A fresh surface, as the window's chart is at its first
            // calculation (the field's outline partly black, which later
            // calculations draw blue).
            chart.emplace(ChartSize, ChartSize);
        }
        const auto finishFiles = [&] {
            const bool keep = stats.Points > 0;
            if (curve)
                curve->Finish(keep);
            if (chart && keep) {
                chartFile->Write(PngImage(chart->Width(), chart->Height(), chart->Pixels()));
                chartFile->Commit();
            }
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
            finishFiles();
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

// Returns the number of rows that failed.
std::size_t RunBatchFrom(const std::string& path, std::istream& in, std::ostream& out, char separator,
                         TModelChoice model, std::ostream* progress)
{
    if (path == "-")
        return RunBatch(in, out, separator, progress, model);
    if (std::filesystem::is_directory(path))
        throw EFileError("cannot read the batch input " + Quoted(path) + ": it is a directory");
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw EFileError("cannot read the batch input " + Quoted(path) + ": " + std::strerror(errno));
    return RunBatch(file, out, separator, progress, model);
}

// Returns the number of rows that failed.
std::size_t RunDatasheetsFrom(const std::string& path, std::istream& in, std::ostream& out, char separator,
                              std::ostream* progress)
{
    if (path == "-")
        return RunDatasheets(in, out, separator, progress);
    if (std::filesystem::is_directory(path))
        throw EFileError("cannot read the datasheets " + Quoted(path) + ": it is a directory");
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw EFileError("cannot read the datasheets " + Quoted(path) + ": " + std::strerror(errno));
    return RunDatasheets(file, out, separator, progress);
}

} // namespace

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
           bool errIsTerminal)
{
    try {
        if (IsTranslateCommand(args)) {
            RunTranslateCommand(args, out);
            RequireWritten(out);
            return 0;
        }
        const TCliOptions options = ParseCliOptions(args);
        if (options.Help) {
            out << HelpText;
            RequireWritten(out);
            return 0;
        }
        if (options.Version) {
            out << VersionText;
            return 0;
        }
        if (options.DatasheetMode) {
            RunDatasheetOptions(options, out);
            return 0;
        }
        if (options.ModuleMode && options.WriteModulePath)
            WriteModuleFile(options);
        if (options.ModuleMode && options.ConditionsPath) {
            std::size_t failed = 0;
            if (*options.ConditionsPath == "-") {
                failed = RunModuleConditions(options, in, out, errIsTerminal ? &err : nullptr);
            } else {
                if (std::filesystem::is_directory(*options.ConditionsPath))
                    throw EFileError("cannot read the conditions " + Quoted(*options.ConditionsPath) +
                                     ": it is a directory");
                std::ifstream file(*options.ConditionsPath, std::ios::binary);
                if (!file)
                    throw EFileError("cannot read the conditions " + Quoted(*options.ConditionsPath) + ": " +
                                     std::strerror(errno));
                failed = RunModuleConditions(options, file, out, errIsTerminal ? &err : nullptr);
            }
            if (failed == 0)
                return 0;
            err << "oriselle-cli: " << failed << (failed == 1 ? " row" : " rows") << " failed; see the error column\n";
            return 1;
        }
        if (options.ModuleMode) {
            RunModule(options, out);
            return 0;
        }
        if (options.FitPath) {
            const std::size_t failed = RunFit(options, in, out);
            if (failed == 0)
                return 0;
            err << "oriselle-cli: " << failed << (failed == 1 ? " curve" : " curves")
                << " could not be fitted; see the error column\n";
            return 1;
        }
        if (options.DatasheetPath) {
            const std::size_t failed =
                RunDatasheetsFrom(*options.DatasheetPath, in, out, options.Separator, errIsTerminal ? &err : nullptr);
            if (failed == 0)
                return 0;
            err << "oriselle-cli: " << failed << (failed == 1 ? " row" : " rows")
                << " without a model; see the error column\n";
            return 1;
        }
        if (options.ArrayPath) {
            RunArray(options, in, out);
            return 0;
        }
        if (!options.BatchPath) {
            if (options.Model == TModelChoice::Scan)
                RunSingle(options, out);
            else
                RunExact(options, out, &err);
            return 0;
        }
        const std::size_t failed =
            RunBatchFrom(*options.BatchPath, in, out, options.Separator, options.Model, errIsTerminal ? &err : nullptr);
        if (failed == 0)
            return 0;
        err << "oriselle-cli: " << failed << (failed == 1 ? " row" : " rows") << " failed; see the error column\n";
        return 1;
    } catch (const EUsageError& failure) {
        // Messages quote what was given: escaped, so nothing in it acts on
        // the terminal.
        err << "oriselle-cli: " << EscapeControls(failure.what()) << '\n'
            << UsageText << "Try 'oriselle-cli --help' for more.\n";
        return 2;
    } catch (const std::exception& failure) {
        out.flush();
        err << EscapeControls(FailureText(failure.what())) << '\n';
        return 1;
    } catch (...) {
        // Nothing of ours throws anything else; a foreign exception still
        // ends in a message and an exit code, never in std::terminate.
        out.flush();
        err << "oriselle-cli: an unexpected failure\n";
        return 1;
    }
}
