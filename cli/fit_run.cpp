#include "cli/fit_run.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli/output_file.h"
#include "fit/fit.h"
#include "fit/measured_curve.h"
#include "report/json_report.h"
#include "text/cell_texts.h"
#include "text/number_text.h"
#include "text/safe_text.h"

namespace {

// A measured curve is a few thousand lines at most; anything far larger is
// not one, and is refused rather than read into memory.
constexpr std::size_t MaxFitInputBytes = 64 << 20;

std::string ReadAll(std::istream& in, const std::string& name)
{
    std::string content;
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        content.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (content.size() > MaxFitInputBytes)
            throw EFileError("the measured curve " + name + " is larger than 64 MB: not a curve to fit");
    }
    if (in.bad())
        throw EFileError("cannot read the measured curve " + name);
    return content;
}

std::string ReadInput(const std::string& path, std::istream& in)
{
    if (path == "-")
        return ReadAll(in, "on standard input");
    const std::string name = "'" + path + "'";
    if (std::filesystem::is_directory(path))
        throw EFileError("cannot read the measured curve " + name + ": it is a directory");
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw EFileError("cannot read the measured curve " + name + ": " + std::strerror(errno));
    return ReadAll(file, name);
}

struct TFittedParameter {
    const char* Name;
    double Value;
    const std::string& Text;
    double StandardError;
};

// The text with the decimal separator the window reads.
std::string WithSeparator(std::string text, char separator)
{
    if (separator != '.')
        for (char& c : text)
            if (c == '.')
                c = separator;
    return text;
}

} // namespace

namespace {

void Fit(const TCliOptions& options, std::istream& in, std::ostream& out)
{
    const TCellParameters given = ParseCellParameters(options.Texts, options.Separator);
    const TMeasuredCurve curve = ReadMeasuredCurve(ReadInput(*options.FitPath, in));
    // The file's form follows the same rule as the files this tool writes.
    const char fileSeparator = curve.FieldSeparator == ';' ? ',' : '.';
    if ((options.Separator == ',') != (fileSeparator == ','))
        throw EFileError(std::string("the measured curve's header is ") +
                         (curve.FieldSeparator == ';' ? "V;I" : "V,I") + ", but with --decimal " +
                         options.Separator + " it must be " + (options.Separator == ',' ? "V;I" : "V,I"));
    const TFitResult fit = FitCurve(curve.Points, TFitConditions{given.S, given.T});

    const std::array<TFittedParameter, 5> parameters{{
        {"Jo", fit.Parameters.Jo, fit.Text.Jo, fit.StandardError.Jo},
        {"Jph", fit.Parameters.Jph, fit.Text.Jph, fit.StandardError.Jph},
        {"Rs", fit.Parameters.Rs, fit.Text.Rs, fit.StandardError.Rs},
        {"Rsh", fit.Parameters.Rsh, fit.Text.Rsh, fit.StandardError.Rsh},
        {"n", fit.Parameters.n, fit.Text.n, fit.StandardError.n},
    }};
    const char* convention = curve.Negated ? "generator" : "load";
    if (options.Json) {
        TJson fitted = TJson::object();
        for (const TFittedParameter& p : parameters)
            fitted[p.Name] = TJson{{"value", JsonNumber(p.Value)},
                                   {"text", WithSeparator(p.Text, options.Separator)},
                                   {"standard_error", JsonNumber(p.StandardError)}};
        out << JsonText(TJson{{"parameters", fitted},
                              {"rms", JsonNumber(fit.ResidualRms)},
                              {"points", fit.Points},
                              {"iterations", fit.Iterations},
                              {"convention", convention}});
    } else {
        for (const TFittedParameter& p : parameters)
            out << p.Name << '\t' << WithSeparator(p.Text, options.Separator) << '\t'
                << RoundTripText(p.StandardError, options.Separator) << '\n';
        out << "RMS\t" << RoundTripText(fit.ResidualRms, options.Separator) << '\n';
        out << "Convention\t" << convention << '\n';
    }
    RequireWritten(out);
}

} // namespace

void RunFit(const TCliOptions& options, std::istream& in, std::ostream& out)
{
    try {
        Fit(options, in, out);
    } catch (const Exception& failure) {
        // One JSON object also when the fit cannot be made; the message
        // still goes to standard error with the exit code.
        if (options.Json) {
            out << JsonText(TJson{{"failure", FailureJson(failure, failure.what())}});
            RequireWritten(out);
        }
        throw;
    }
}
