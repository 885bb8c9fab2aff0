// The least-squares refinement of the simple extraction against the exact
// model, and the standard errors at its optimum.
#include <charconv>
#include <cmath>
#include <limits>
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

// Residual of a trial the model cannot evaluate (parameters outside its
// domain, or an arithmetic failure): finite but far larger than any real
// residual, so the step is refused and a shorter one tried.
constexpr double RefusedResidual = 1e100;

// The residuals model − measured current and their Jacobian for
// Eigen's Levenberg–Marquardt.
struct TCurveFunctor : Eigen::DenseFunctor<double> {
    TCurveFunctor(const std::vector<TIVPoint>& points, const TFitConditions& conditions)
        : DenseFunctor<double>(XCount, static_cast<int>(points.size())), Points(points), Conditions(conditions)
    {
    }

    // Model currents at x; false when the model cannot give all of them.
    bool Currents(const TVector& x, std::vector<double>& currents) const
    {
        const TCellParameters p = FromSearchSpace(x, Conditions);
        currents.resize(Points.size());
        try {
            for (std::size_t k = 0; k < Points.size(); ++k) {
                currents[k] = ExactCurrent(p, Points[k].V);
                if (!std::isfinite(currents[k]))
                    return false;
            }
        } catch (const Exception&) {
            return false;
        }
        return true;
    }

    int operator()(const TVector& x, TVector& residuals) const
    {
        std::vector<double> currents;
        if (!Currents(x, currents)) {
            residuals.setConstant(RefusedResidual);
            return 0;
        }
        for (std::size_t k = 0; k < Points.size(); ++k)
            residuals[static_cast<Eigen::Index>(k)] = currents[k] - Points[k].I;
        return 0;
    }

    int df(const TVector& x, TJacobian& jacobian) const
    {
        const TCellParameters p = FromSearchSpace(x, Conditions);
        std::vector<double> currents;
        if (!Currents(x, currents))
            return -1;  // only accepted points get here, so this cannot happen
        for (std::size_t k = 0; k < Points.size(); ++k) {
            const TCurrentSensitivity d = CurrentSensitivity(p, Points[k].V, currents[k]);
            const auto row = static_cast<Eigen::Index>(k);
            jacobian(row, XJo) = d.dJo * p.Jo;
            jacobian(row, XJph) = d.dJph;
            jacobian(row, XRs) = d.dRs * p.Rs;
            jacobian(row, XRsh) = d.dRsh * p.Rsh;
            jacobian(row, Xn) = d.dn;
        }
        return 0;
    }

    const std::vector<TIVPoint>& Points;
    TFitConditions Conditions;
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
        sigma[j] = std::sqrt(variance * sum);
    }
    return {p.Jo * sigma[XJo], sigma[XJph], p.Rs * sigma[XRs], p.Rsh * sigma[XRsh], sigma[Xn]};
}

}  // namespace

TFitResult FitCurve(std::span<const TIVPoint> points, const TFitConditions& conditions, const TFitOptions& options)
{
    const TPreparedCurve curve = PrepareCurve(points, conditions);
    const TCellParameters start = ExtractParameters(curve, conditions);

    TCurveFunctor functor(curve.Points, conditions);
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

    TFitResult result;
    result.Parameters = FromSearchSpace(x, conditions);
    result.Points = static_cast<int>(curve.Points.size());
    result.Iterations = static_cast<int>(solver.njev());
    result.Converged = settled || (status != Running && solver.info() == Eigen::Success);

    TVector residuals(static_cast<Eigen::Index>(curve.Points.size()));
    functor(x, residuals);
    const double ssr = residuals.squaredNorm();
    result.ResidualRms = std::sqrt(ssr / static_cast<double>(residuals.size()));
    TJacobian jacobian(residuals.size(), XCount);
    if (functor.df(x, jacobian) == 0)
        result.StandardError = StandardErrors(jacobian, ssr, result.Parameters);
    else
        result.StandardError = {INFINITY, INFINITY, INFINITY, INFINITY, INFINITY};

    if (!result.Converged) {
        const std::string why = status == TooManyFunctionEvaluation
                                    ? "did not converge within " + std::to_string(solver.nfev()) + " curve evaluations"
                                    : "stopped without converging (Levenberg–Marquardt status " +
                                          std::to_string(status) + ")";
        throw EFitError(TFitProblem::NotConverged, 0, "the fit " + why + "; the best point reached has a residual RMS of " +
                            MessageNumber(result.ResidualRms) + " A",
                        result);
    }
    return result;
}

std::array<TFittedRow, 5> FittedRows(const TFitResult& fit, char separator)
{
    const TCellParameters& p = fit.Parameters;
    const TFittedValues& e = fit.StandardError;
    const auto row = [separator](std::size_t box, double value, double error) {
        return TFittedRow{ParameterNames[box], ParameterUnits[box], box, value, RoundTripText(value, separator), error};
    };
    return {row(1, p.Jo, e.Jo), row(2, p.Jph, e.Jph), row(3, p.Rs, e.Rs), row(4, p.Rsh, e.Rsh), row(5, p.n, e.n)};
}
