#include "lab/curve_set_model.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fit/datasheet_table.h"
#include "fit/measured_curve.h"
#include "text/cell_texts.h"
#include "text/number_text.h"

namespace {

EMeasuredFile TooManyPoints()
{
    return EMeasuredFile(TMeasuredProblem::TooLarge, 0, {},
                         "the file holds more than " + std::to_string(LabCurveSetMaxPoints) +
                             " points: more than the page shows; fit it with oriselle-cli fit");
}

bool Given(double x) { return !std::isnan(x); }

}  // namespace

TLabCurveFile ReadLabCurves(std::istream& in, const std::string& name)
{
    std::string header;
    if (!std::getline(in, header))
        throw EMeasuredFile(TMeasuredProblem::Empty, 0, {}, "the file is empty");
    if (!header.empty() && header.back() == '\r')
        header.pop_back();
    TLabCurveFile file;
    if (!IsCurveSetHeader(header)) {
        // A file of one curve: the measured-curve rules, header included.
        std::stringstream whole;
        whole << header << '\n' << in.rdbuf();
        const TMeasuredCurve curve = ReadMeasuredCurveStream(whole, "'" + name + "'");
        TCurveRecord record;
        record.Name = name;
        record.Points = curve.Points;
        record.Negated = curve.Negated;
        file.Curves.push_back(std::move(record));
        file.Single = true;
        return file;
    }
    TCurveSetReader reader(in, header);
    std::size_t points = 0;
    TCurveRecord curve;
    while (reader.Next(curve)) {
        points += curve.Points.size();
        if (points > LabCurveSetMaxPoints)
            throw TooManyPoints();
        file.Curves.push_back(std::move(curve));
        curve = {};
    }
    return file;
}

TLabCurveFile ReadLabCurveFile(const std::string& path)
{
    const auto unreadable = [&path](const std::string& reason) {
        return EMeasuredFile(TMeasuredProblem::Unreadable, 0, reason, "cannot read '" + path + "': " + reason);
    };
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        throw unreadable("it is a directory");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw unreadable(std::strerror(errno));
    return ReadLabCurves(in, std::filesystem::path(path).filename().string());
}

TCurveRecord WithPageCondition(TCurveRecord curve, const TLabCurveSettings& settings)
{
    if (!Given(curve.G))
        curve.G = settings.G;
    if (!Given(curve.Tc))
        curve.Tc = settings.Tc;
    return curve;
}

TCurveSetFit FitLabCurve(const TCurveRecord& curve, const TLabCurveSettings& settings)
{
    TCurveSetFitOptions options;
    options.Ns = settings.Ns;
    options.DefaultTc = settings.Tc;
    return FitCurveRecord(WithPageCondition(curve, settings), options);
}

double FittedQuantity(const TModuleFitResult& fit, TFittedQuantity quantity)
{
    const TModuleFitValues& p = fit.Parameters;
    switch (quantity) {
    case TFittedQuantity::IL: return p.IL;
    case TFittedQuantity::I0: return p.I0;
    case TFittedQuantity::Rs: return p.Rs;
    case TFittedQuantity::Rsh: return p.Rsh;
    case TFittedQuantity::a: return p.a;
    case TFittedQuantity::n: return p.n;
    case TFittedQuantity::Rms: return fit.ResidualRms;
    }
    return NotGiven;
}

std::vector<TScatterPoint> FittedScatter(const std::vector<std::optional<TCurveSetFit>>& fits,
                                         TFittedQuantity quantity, bool againstG, std::size_t* left)
{
    std::vector<TScatterPoint> points;
    std::size_t out = 0;
    for (std::size_t k = 0; k < fits.size(); ++k) {
        if (!fits[k] || !fits[k]->Module)
            continue;
        const double x = againstG ? fits[k]->G : fits[k]->Tc;
        const double y = FittedQuantity(*fits[k]->Module, quantity);
        if (std::isfinite(x) && std::isfinite(y))
            points.push_back({x, y, k});
        else
            ++out;
    }
    if (left)
        *left = out;
    return points;
}

TTranslationCoefficients CoefficientsOfTexts(const std::array<std::string, 9>& texts, char separator)
{
    TTranslationCoefficients k;
    double* plain[] = {nullptr, nullptr, &k.Rs, &k.Kappa, &k.A, &k.B1, &k.B2, &k.Ns, &k.Epsilon};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        if (text.find_first_not_of(" \t") == std::string::npos) {
            if (plain[i])
                *plain[i] = i == 8 ? SiliconEpsilon : NotGiven;
            continue;
        }
        const std::string name(CoefficientKeys[i]);
        try {
            if (!plain[i]) {
                SetTemperatureCoefficient(k, i == 0 ? TTemperatureCoefficient::Alpha : TTemperatureCoefficient::Beta,
                                          text, separator, name.c_str());
            } else {
                *plain[i] = ParseNumber(text, separator);
            }
        } catch (const ETranslationError&) {
            throw;
        } catch (const Exception& e) {
            // ParseCoefficient names its field; a plain number's message does not.
            throw ETranslationError(TTranslationProblem::BadCoefficient, name,
                                    plain[i] ? name + ": " + e.what() : std::string(e.what()));
        }
    }
    return k;
}

std::array<std::string, 9> CoefficientTexts(const TTranslationCoefficients& k, TTranslationProcedure procedure,
                                            char separator)
{
    const auto text = [separator](double x) { return Given(x) ? RoundTripText(x, separator) : std::string(); };
    const bool relative = procedure == TTranslationProcedure::Two2009 || procedure == TTranslationProcedure::Two2021;
    const auto percent = [&](double x) { return Given(x) ? RoundTripText(x * 100, separator) + " %/K" : std::string(); };
    return {relative ? percent(k.AlphaRelative) : text(k.Alpha),
            relative ? percent(k.BetaRelative) : text(k.Beta),
            text(k.Rs),
            text(k.Kappa),
            text(k.A),
            text(k.B1),
            text(k.B2),
            text(k.Ns),
            text(k.Epsilon)};
}

TConditionedCurve ConditionedCurve(const TCurveRecord& curve)
{
    if (!Given(curve.G))
        throw ETranslationError(TTranslationProblem::BadCondition, "G",
                                "no irradiance: give the file a G column, or type G on the page");
    if (!Given(curve.Tc))
        throw ETranslationError(TTranslationProblem::BadCondition, "Tc",
                                "no cell temperature: give the file a Tc column, or type Tc on the page");
    TConditionedCurve conditioned;
    conditioned.Condition = {curve.G, curve.Tc};
    conditioned.Points.reserve(curve.Points.size());
    for (const TIVPoint& p : curve.Points)
        conditioned.Points.push_back({p.V, -p.I});
    return conditioned;
}

std::vector<TLabTranslated> TranslateLabCurves(const std::vector<TCurveRecord>& curves,
                                               const TLabCurveSettings& settings, TOperatingCondition to,
                                               TTranslationProcedure procedure,
                                               const TTranslationCoefficients& coefficients)
{
    // Faults no curve could pass are the user's to mend first.
    CheckCoefficients(procedure, coefficients);
    CheckConditionedCurve({{{0, 1}, {1, 0}}, to});
    std::vector<TLabTranslated> out(curves.size());
    for (std::size_t k = 0; k < curves.size(); ++k) {
        TLabTranslated& t = out[k];
        if (!curves[k].Problem.empty()) {
            t.Failure = curves[k].Problem;
            continue;
        }
        try {
            t.Measured = ConditionedCurve(WithPageCondition(curves[k], settings));
            t.MeasuredFigures = CurveFigures(t.Measured.Points);
            t.Translated = TranslateCurve(t.Measured, to, procedure, coefficients);
            t.Figures = CurveFigures(t.Translated.Points);
        } catch (const ETranslationError& e) {
            t.Failure = e.what();
            t.Figures.reset();
        }
    }
    return out;
}

TPmaxAgreement PmaxAgreement(const std::vector<TLabTranslated>& translated)
{
    TPmaxAgreement a;
    double sum = 0;
    for (const auto& t : translated)
        if (t.Figures && std::isfinite(t.Figures->Pmax)) {
            sum += t.Figures->Pmax;
            ++a.Curves;
        }
    if (a.Curves < 2)
        return a;
    a.Mean = sum / static_cast<double>(a.Curves);
    double squares = 0;
    for (const auto& t : translated)
        if (t.Figures && std::isfinite(t.Figures->Pmax))
            squares += (t.Figures->Pmax - a.Mean) * (t.Figures->Pmax - a.Mean);
    a.Spread = 100 * std::sqrt(squares / static_cast<double>(a.Curves - 1)) / std::abs(a.Mean);
    return a;
}

TCoefficientDetermination DetermineLabCoefficients(const std::vector<TCurveRecord>& curves,
                                                   const TLabCurveSettings& settings,
                                                   TTranslationProcedure procedure)
{
    std::vector<TConditionedCurve> conditioned;
    for (const TCurveRecord& curve : curves) {
        if (!curve.Problem.empty())
            throw ETranslationError(TTranslationProblem::TooFewPoints, {},
                                    "curve '" + curve.Name + "': " + curve.Problem);
        try {
            conditioned.push_back(ConditionedCurve(WithPageCondition(curve, settings)));
        } catch (const ETranslationError& e) {
            throw ETranslationError(e.Problem, e.Name, "curve '" + curve.Name + "': " + e.what());
        }
    }
    try {
        return DetermineCoefficients(conditioned, procedure);
    } catch (const ETranslationError& e) {
        // "curve 3: …" becomes the curve's own name.
        std::string message = e.what();
        if (message.starts_with("curve ")) {
            const std::size_t number = std::strtoul(message.c_str() + 6, nullptr, 10);
            if (number >= 1 && number <= curves.size() && message.find(':') != std::string::npos)
                message = "curve '" + curves[number - 1].Name + "'" + message.substr(message.find(':'));
        }
        throw ETranslationError(e.Problem, e.Name, message, e.Point);
    }
}
