// The least-squares refinement of the simple extraction against the exact
// model, and the standard errors at its optimum.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include <Eigen/Dense>
#include <unsupported/Eigen/LevenbergMarquardt>

#include "core/exact.h"
#include "fit/curve.h"
#include "text/cell_texts.h"
#include "text/units.h"

namespace {

// The refinement works on x = (ln Jo, Jph, ln Rs, ln Rsh, n). Jo and Rsh
// span many decades between cells and Rs three or more, so their logarithms
// make equal relative steps equally easy, keep the three positive whatever
// step is tried, and the Jacobian columns ∂I/∂ln p = p·∂I/∂p well scaled.
// Jph and n vary little and stay linear.
enum : int { XJo, XJph, XRs, XRsh, Xn, XCount };

using TVector = Eigen::VectorXd;
using TJacobian = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>;

TVector ToSearchSpace(const TCellParameters& p)
{
    TVector x(XCount);
    x[XJo] = std::log(p.Jo);
    x[XJph] = p.Jph;
    x[XRs] = std::log(p.Rs);
    x[XRsh] = std::log(p.Rsh);
    x[Xn] = p.n;
    return x;
}

TCellParameters FromSearchSpace(const TVector& x, const TFitConditions& conditions)
{
    TCellParameters p;
    p.S = conditions.S;
    p.T = conditions.T;
    p.Jo = std::exp(x[XJo]);
    p.Jph = x[XJph];
    p.Rs = std::exp(x[XRs]);
    p.Rsh = std::exp(x[XRsh]);
    p.n = x[Xn];
    return p;
}

// The fit runs on the curve with its currents in units of CurrentUnit, a
// power of two near the short-circuit current (so the scaling is exact), and
// an area of 1: every current, resistance·current and Jacobian column is
// then of order one whatever the cell's size or the file's unit, and the
// result is carried back to the given S exactly but for the final division.
struct TCurrentScale {
    double CurrentUnit;  // A
    double S;            // cm², the area the result is for

    TCellParameters ToCell(const TCellParameters& scaled, double T) const
    {
        return {S, scaled.Jo * CurrentUnit / S, scaled.Jph * CurrentUnit / S, scaled.Rs / CurrentUnit,
                scaled.Rsh / CurrentUnit, scaled.n, T};
    }
    TFittedValues ToCell(const TFittedValues& scaled) const
    {
        return {scaled.Jo * CurrentUnit / S, scaled.Jph * CurrentUnit / S, scaled.Rs / CurrentUnit,
                scaled.Rsh / CurrentUnit, scaled.n};
    }
};

// Residual of a trial the model cannot evaluate (parameters outside its
// domain, or an arithmetic failure): finite but far larger than any real
// residual, so the step is refused and a shorter one tried.
constexpr double RefusedResidual = 1e100;

// The residuals model − measured current and their Jacobian for
// Eigen's Levenberg–Marquardt.
struct TCurveFunctor : Eigen::DenseFunctor<double> {
    TCurveFunctor(const std::vector<TIVPoint>& points, const TFitConditions& conditions, const TCurrentScale& scale)
        : DenseFunctor<double>(XCount, static_cast<int>(points.size())), Points(points), Conditions(conditions),
          Scale(scale), Voltages(VoltagesOf(points))
    {
    }

    static std::vector<double> VoltagesOf(const std::vector<TIVPoint>& points)
    {
        std::vector<double> voltages;
        voltages.reserve(points.size());
        for (const TIVPoint& point : points)
            voltages.push_back(point.V);
        return voltages;
    }

    // Model currents at x; false when the model cannot give all of them.
    bool Currents(const TVector& x, std::vector<double>& currents) const
    {
        // A stopped fit ends at its next curve, not only between steps.
        if (Stop && Stop->load(std::memory_order_relaxed))
            throw EFitStopped();
        const TCellParameters p = FromSearchSpace(x, Conditions);
        currents.resize(Points.size());
        try {
            // Only cells the exact model computes in the caller's units too:
            // a shunt the noise drives towards infinity stops at the edge.
            CheckModelDomain(Scale.ToCell(p, Conditions.T));
            ExactCurrents(p, Voltages, currents);
            for (double current : currents)
                if (!std::isfinite(current))
                    return false;
        } catch (const Exception&) {
            return false;
        }
        return true;
    }

    // The model currents at x into LastCurrents, kept for a Jacobian asked
    // at the same x next (the solver asks for it at each accepted step).
    bool CurrentsAt(const TVector& x) const
    {
        if (LastX.size() == x.size() && LastX == x)
            return LastAccepted;
        LastAccepted = Currents(x, LastCurrents);
        LastX = x;
        return LastAccepted;
    }

    int operator()(const TVector& x, TVector& residuals) const
    {
        // Always computed again here: a stopped fit ends at its next curve.
        LastX.resize(0);
        if (!CurrentsAt(x)) {
            residuals.setConstant(RefusedResidual);
            return 0;
        }
        for (std::size_t k = 0; k < Points.size(); ++k)
            residuals[static_cast<Eigen::Index>(k)] = LastCurrents[k] - Points[k].I;
        return 0;
    }

    int df(const TVector& x, TJacobian& jacobian) const
    {
        const TCellParameters p = FromSearchSpace(x, Conditions);
        if (!CurrentsAt(x))
            return -1;  // only accepted points get here, so this cannot happen
        // In blocks, so that a curve of a million points needs no second
        // array of its size.
        constexpr std::size_t Block = 4096;
        SensitivityBlock.resize(std::min(Block, Points.size()));
        for (std::size_t first = 0; first < Points.size(); first += Block) {
            const std::size_t count = std::min(Block, Points.size() - first);
            const std::span<TCurrentSensitivity> block(SensitivityBlock.data(), count);
            CurrentSensitivities(p, std::span<const double>(Voltages).subspan(first, count),
                                 std::span<const double>(LastCurrents).subspan(first, count), block);
            for (std::size_t j = 0; j < count; ++j) {
                const TCurrentSensitivity& d = block[j];
                const auto row = static_cast<Eigen::Index>(first + j);
                jacobian(row, XJo) = d.dJo * p.Jo;
                jacobian(row, XJph) = d.dJph;
                jacobian(row, XRs) = d.dRs * p.Rs;
                jacobian(row, XRsh) = d.dRsh * p.Rsh;
                jacobian(row, Xn) = d.dn;
            }
        }
        return 0;
    }

    const std::vector<TIVPoint>& Points;
    TFitConditions Conditions;
    TCurrentScale Scale;
    std::vector<double> Voltages;  // the points' voltages, in their order
    const std::atomic<bool>* Stop = nullptr;  // TFitOptions::Stop
    // Storage kept from call to call: a large curve's arrays are not made
    // anew at every step.
    mutable TVector LastX;
    mutable bool LastAccepted = false;
    mutable std::vector<double> LastCurrents;
    mutable std::vector<TCurrentSensitivity> SensitivityBlock;
};

// Standard errors from the covariance σ²·(JᵀJ)⁻¹ with σ² = SSR/(m − 5),
// taken in the search space and carried back to the parameters by the
// first-order rule: for p = exp(x), σp = p·σx. A direction the points do
// not determine (a zero singular value) gives an infinite error.
TFittedValues StandardErrors(const TJacobian& jacobian, double ssr, const TCellParameters& p)
{
    const double variance = ssr / static_cast<double>(jacobian.rows() - XCount);
    const Eigen::JacobiSVD<TJacobian> svd(jacobian, Eigen::ComputeThinV);
    const TVector& singular = svd.singularValues();
    const double smallest = singular[0] * static_cast<double>(jacobian.rows()) * std::numeric_limits<double>::epsilon();
    TVector inverseSquares(XCount);
    for (int k = 0; k < XCount; ++k)
        inverseSquares[k] = singular[k] > smallest ? 1.0 / (singular[k] * singular[k]) : INFINITY;
    TVector sigma(XCount);
    for (int j = 0; j < XCount; ++j) {
        double sum = 0;
        for (int k = 0; k < XCount; ++k) {
            const double vjk = svd.matrixV()(j, k);
            sum += vjk == 0 ? 0 : vjk * vjk * inverseSquares[k];
        }
        // Undetermined is unbounded also where the points fit exactly
        // (variance 0): 0·∞ would be no number at all.
        sigma[j] = std::isinf(sum) ? INFINITY : std::sqrt(variance * sum);
    }
    return {p.Jo * sigma[XJo], sigma[XJph], p.Rs * sigma[XRs], p.Rsh * sigma[XRsh], sigma[Xn]};
}

std::string ParameterList(const TCellParameters& p)
{
    return "Jo " + MessageNumber(p.Jo) + " A/cm², Jph " + MessageNumber(p.Jph) + " A/cm², Rs " + MessageNumber(p.Rs) +
           " Ω, Rsh " + MessageNumber(p.Rsh) + " Ω, n " + MessageNumber(p.n);
}

// Throws EFitError (OutsideModel) when the exact model refuses the cell or
// cannot give its current at every voltage of the curve; what says which
// cell it is ("the start", "the fitted cell").
void RequireComputable(const TCellParameters& p, const std::vector<TIVPoint>& points, const std::string& what)
{
    try {
        std::vector<double> currents(points.size());
        ExactCurrents(p, TCurveFunctor::VoltagesOf(points), currents);
    } catch (const Exception& failure) {
        throw EFitError(TFitProblem::OutsideModel, 0,
                        what + " (" + ParameterList(p) + ") that the exact model does not compute: " +
                            failure.what());
    }
}

// A fitted density that S has taken below the numbers held to full
// precision (or beyond the largest) is no result: it names S.
void RequireFullPrecision(const char* name, double value, double S)
{
    if (value == 0 || (std::isfinite(value) && std::fabs(value) >= std::numeric_limits<double>::min()))
        return;
    throw EFitError(TFitProblem::BadArea, 0,
                    "with the area S = " + MessageNumber(S) + " cm² the fitted " + name + " would be " +
                        MessageNumber(value) + " A/cm², beyond the range of numbers held to full precision; "
                        "S is the cell's area in cm²");
}

// Why the refinement stopped, in words.
std::string StopReason(Eigen::LevenbergMarquardtSpace::Status status, Eigen::Index evaluations)
{
    using namespace Eigen::LevenbergMarquardtSpace;
    switch (status) {
    case TooManyFunctionEvaluation:
        return "did not converge within " + std::to_string(evaluations) + " curve evaluations";
    case ImproperInputParameters:
        return "stopped where the model's derivatives are no longer finite numbers";
    case UserAsked:
        return "stopped where the model's derivatives cannot be computed";
    default:
        return "stopped without converging";
    }
}

}  // namespace

TFitResult FitCurve(std::span<const TIVPoint> points, const TFitConditions& conditions, const TFitOptions& options)
{
    const TPreparedCurve measured = PrepareCurve(points, conditions);
    const TCurrentScale scale{std::ldexp(1.0, std::ilogb(measured.Isc)), conditions.S};
    TPreparedCurve curve = measured;
    for (TIVPoint& point : curve.Points)
        point.I /= scale.CurrentUnit;
    curve.Isc /= scale.CurrentUnit;
    curve.ShuntSlope /= scale.CurrentUnit;
    const TFitConditions scaledConditions{1.0, conditions.T};
    if (options.Stop && options.Stop->load(std::memory_order_relaxed))
        throw EFitStopped();
    const TCellParameters start = ExtractParameters(curve, scaledConditions);
    // A start the model cannot compute would leave the refinement nothing to
    // improve on: the reason is the cell the curve describes, said in its
    // own units.
    const std::string startName = "the fit cannot start: the simple extraction from this curve with S " +
                                  MessageNumber(conditions.S) + " cm² and T " + MessageNumber(conditions.T) +
                                  " K gives a cell";
    RequireComputable(scale.ToCell(start, conditions.T), measured.Points, startName);
    RequireComputable(start, curve.Points, startName + ", in units of " + MessageNumber(scale.CurrentUnit) + " A,");

    TCurveFunctor functor(curve.Points, scaledConditions, scale);
    functor.Stop = options.Stop;
    Eigen::LevenbergMarquardt<TCurveFunctor> solver(functor);
    // MINPACK's own tests, tight: on a noiseless curve the sum of squares
    // falls by large factors per step down to rounding, so they do not stop
    // the fit before that.
    solver.setXtol(1e-10);
    solver.setFtol(1e-10);
    solver.setMaxfev(options.MaxCurveEvaluations);
    TVector x = ToSearchSpace(start);
    using namespace Eigen::LevenbergMarquardtSpace;
    Status status = solver.minimizeInit(x);
    // On a noisy curve a parameter the points hardly determine (a weak
    // shunt, a tiny Rs) drifts on towards infinity or zero with ever smaller
    // effect, and the linear model keeps predicting large gains, so MINPACK's
    // tests never end it. The fit has settled once two steps in a row change
    // the model currents by less than SettledShare of the residual norm: a
    // step of at most about SettledShare·√m standard errors in every
    // determined direction.
    constexpr double SettledShare = 1e-4;
    bool settled = false;
    int quietSteps = 0;
    TVector previous = solver.fvec();
    while (status == NotStarted || status == Running) {
        status = solver.minimizeOneStep(x);
        if (status != Running)
            break;
        const double change = (solver.fvec() - previous).norm();
        quietSteps = change <= SettledShare * solver.fvec().norm() ? quietSteps + 1 : 0;
        previous = solver.fvec();
        if (quietSteps == 2) {
            settled = true;
            break;
        }
    }

    const TCellParameters fitted = FromSearchSpace(x, scaledConditions);
    TFitResult result;
    result.Parameters = scale.ToCell(fitted, conditions.T);
    result.Points = static_cast<int>(curve.Points.size());
    result.Iterations = static_cast<int>(solver.njev());
    result.Converged = settled || (status != Running && solver.info() == Eigen::Success);

    // The refinement accepts only steps the model computes, so the point
    // reached has finite residuals.
    TVector residuals(static_cast<Eigen::Index>(curve.Points.size()));
    functor(x, residuals);
    const double ssr = residuals.squaredNorm();
    result.ResidualRms = std::sqrt(ssr / static_cast<double>(residuals.size())) * scale.CurrentUnit;
    TJacobian jacobian(residuals.size(), XCount);
    if (functor.df(x, jacobian) == 0)
        result.StandardError = scale.ToCell(StandardErrors(jacobian, ssr, fitted));
    else
        result.StandardError = {INFINITY, INFINITY, INFINITY, INFINITY, INFINITY};

    if (!result.Converged)
        throw EFitError(TFitProblem::NotConverged, 0,
                        "the fit " + StopReason(status, solver.nfev()) +
                            "; the best point reached has a residual RMS of " + MessageNumber(result.ResidualRms) +
                            " A",
                        result);

    // A success has finite numbers throughout: parameters the exact model
    // computes at full precision, a finite RMS, and standard errors finite
    // or +infinity (a direction the points do not determine; StandardErrors
    // gives no NaN).
    RequireFullPrecision("Jo", result.Parameters.Jo, conditions.S);
    RequireFullPrecision("Jph", result.Parameters.Jph, conditions.S);
    RequireComputable(result.Parameters, measured.Points, "the fitted cell");
    if (!std::isfinite(result.ResidualRms))
        throw EFitError(TFitProblem::OutsideModel, 0, "the fitted cell's residual RMS exceeds the number range");
    return result;
}

std::array<TFittedRow, 5> FittedRows(const TFitResult& fit, char separator)
{
    const TCellParameters& p = fit.Parameters;
    const TFittedValues& e = fit.StandardError;
    const auto row = [separator](std::size_t box, double value, double error) {
        return TFittedRow{ParameterNames[box], ParameterUnits[box], box,   value, RoundTripText(value, separator),
                          error,
                          std::isinf(error) ? std::string(UnboundedErrorText) : RoundTripText(error, separator)};
    };
    return {row(1, p.Jo, e.Jo), row(2, p.Jph, e.Jph), row(3, p.Rs, e.Rs), row(4, p.Rsh, e.Rsh), row(5, p.n, e.n)};
}
