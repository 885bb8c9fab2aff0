// Fitting the single-diode model to a measured I-V curve: the five cell
// parameters Jo, Jph, Rs, Rsh and n from points (V, I), with the area S and
// the temperature T known.
//
// Points are in load convention, as the model gives them: the current is
// negative while the cell delivers power (a measurement in the generator
// convention is negated by the caller). They may come in any order.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cell_model.h"
#include "core/errors.h"

// One measured point.
struct TIVPoint {
    double V;  // terminal voltage, V
    double I;  // current, A, load convention
};

// What is known about the cell besides the curve.
struct TFitConditions {
    double S;  // cell area, cm²
    double T;  // cell temperature, K
};

// The fewest points a fit accepts: five parameters and enough left over to
// tell the short-circuit line, the knee and the exponential part apart.
inline constexpr int FitMinimumPoints = 10;

// One value for each fitted parameter, in the units of TCellParameters.
struct TFittedValues {
    double Jo;   // A/cm²
    double Jph;  // A/cm²
    double Rs;   // Ω
    double Rsh;  // Ω
    double n;
};

// Something a successful fit's user should know.
enum class TFitWarningKind {
    IscExtrapolated,  // the curve starts above 0 V: Isc is the model's extrapolation from there
};

struct TFitWarning {
    TFitWarningKind Kind;
    double Share;         // IscExtrapolated: the lowest voltage as a share of the fitted Voc
    std::string Message;  // in English, for the command line
};

struct TFitResult {
    TCellParameters Parameters;   // S and T as given, the five fitted
    TFittedValues StandardError;  // from the covariance at the optimum
    double ResidualRms;           // A, root mean square of model − measured current
    int Points;                   // points used
    int Iterations;               // Levenberg–Marquardt iterations (Jacobian evaluations)
    bool Converged;               // false only in the result an EFitError carries
    std::vector<TFitWarning> Warnings;
};

// What is wrong with a curve or its fit, so a window can word it in the
// user's language.
enum class TFitProblem {
    Other,
    TooFewPoints,   // fewer than FitMinimumPoints; Count is how many
    BadArea,        // S is not a positive number
    BadTemperature, // T is not a positive number
    NotFinite,      // point Count (1-based) is not a pair of finite numbers
    NotADiode,      // the current falls as the voltage rises
    NoShortCircuit, // no point near 0 V (simple extraction), or the points start too far from it to determine Isc
    NoPhotocurrent, // the current at 0 V is not clearly negative
    NoKnee,         // the curve stops before half the short-circuit current
    NotConverged,   // the refinement did not converge
    OutsideModel,   // the cell the curve describes lies outside what the exact model computes
};

// A curve that cannot be fitted, or a fit that did not converge. In the
// latter case BestReached() holds the parameters with the smallest residual
// that the refinement reached (Converged false), for a caller that wants to
// show or restart from them; for every other failure it is empty.
class EFitError : public Exception {
public:
    ORISELLE_EXCEPTION_NAME(EFitError)
    explicit EFitError(const std::string& message, std::optional<TFitResult> best = std::nullopt)
        : Exception(message), Best(std::move(best))
    {
    }
    EFitError(TFitProblem problem, long long count, const std::string& message,
              std::optional<TFitResult> best = std::nullopt)
        : Exception(message), Problem(problem), Count(count), Best(std::move(best))
    {
    }
    const std::optional<TFitResult>& BestReached() const { return Best; }

    TFitProblem Problem = TFitProblem::Other;
    long long Count = 0; // the count or point number the problem names

private:
    std::optional<TFitResult> Best;
};

// The classic simple extraction, used as the refinement's start: Rsh from
// the slope near short circuit, Jph from the short-circuit current, Rs from
// the slope near open circuit, n and Jo from a straight line through the
// logarithm of the diode current. S and T as given. Checks the points like
// FitCurve and throws EFitError for the same reasons.
TCellParameters SimpleExtraction(std::span<const TIVPoint> points, const TFitConditions& conditions);

// Limits of the refinement.
struct TFitOptions {
    // Curve evaluations (one model current per point each) before the fit
    // gives up; a healthy fit needs a few tens.
    int MaxCurveEvaluations = 400;
    // Read before the extraction and at every evaluation of the model's
    // curve: once it holds true, FitCurve throws EFitStopped. A window sets it for a fit running on
    // another thread whose result nobody waits for any more.
    const std::atomic<bool>* Stop = nullptr;
};

// A fit ended early because TFitOptions::Stop was set; no result.
class EFitStopped : public Exception {
public:
    ORISELLE_EXCEPTION_NAME(EFitStopped)
    EFitStopped() : Exception("the fit was stopped before it finished") {}
};

// Least-squares fit of the exact model's current to the points, started from
// SimpleExtraction. Throws EFitError for a curve that cannot be fitted and
// for a fit that does not converge (carrying the best point reached).
TFitResult FitCurve(std::span<const TIVPoint> points, const TFitConditions& conditions,
                    const TFitOptions& options = {});

// One fitted parameter as every output lists it (the command line's lines
// and JSON, the lab's boxes, report and clipboard).
struct TFittedRow {
    std::string_view Name;  // "Jo", "Jph", "Rs", "Rsh" or "n"
    std::string_view Unit;  // "A/cm²", "A/cm²", "Ω", "Ω" or "" for n
    std::size_t Box;        // its index in ParameterNames: the window's box
    double Value;           // in the unit above
    std::string Text;       // Value's shortest round-trip text, with the separator asked for
    double StandardError;   // in the unit above; +infinity where the points do not determine it
    std::string StandardErrorText;  // StandardError's round-trip text, or UnboundedErrorText for +infinity
};

// How every output words a standard error the points do not bound.
inline constexpr std::string_view UnboundedErrorText = "unbounded";

// Returns the five fitted parameters in box order (Jo, Jph, Rs, Rsh, n), their
// texts written with this decimal separator. Throws nothing but std::bad_alloc.
std::array<TFittedRow, 5> FittedRows(const TFitResult& fit, char separator = '.');
