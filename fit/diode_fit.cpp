// The least-squares optimum of the single-diode model for a measured curve,
//
//   I = IL − I0·(exp((V + I·Rs)/a) − 1) − (V + I·Rs)/Rsh   (generator convention),
//
// found without guessed scales in two stages.
//
// The search for the basin. For fixed Rs and a, the model written at the
// measured points, with the measured current inside the exponential, is
// linear in IL, I0 and 1/Rsh. Its residual, divided by ∂F/∂I =
// 1 + Rs·(diode + shunt conductance), is to first order the residual in
// current the fit minimises. So a grid over (Rs, a) that covers every
// curve a diode can give, with a weighted linear least-squares solve inside
// (I0 > 0 and 1/Rsh ≥ 0 kept by trying the subsets), maps the whole
// objective cheaply; its lowest valleys are where the optimum can lie.
//
// The optimum. From the best few valleys, Levenberg–Marquardt on the exact
// model's current, with Rs ≥ 0, 1/Rsh ≥ 0 and IL ≥ 0 kept as bounds (a
// parameter at its bound leaves the step while the gradient presses on it),
// stops only where the Gauss–Newton step could lower the sum of squares by
// no more than a relative 1e-12: the optimum's own test, not a step count.
// The lowest of these is the fit.
//
// Everything runs on the curve in units of its own largest voltage and
// current, so a curve given in other units, or per cell instead of per
// module, takes the same path to the same optimum.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <Eigen/Dense>

#include "core/exact.h"
#include "fit/curve.h"

namespace {

// The parameters in the search: IL, v0, Rs, 1/Rsh and a in the curve's own
// units, with I0 = exp(−v0/a): v0 is the diode voltage at which the diode
// carries the unit current, a voltage near Voc, which unlike ln I0 hardly
// moves when a does.
enum : int { PIL, PV0, PRs, PGsh, PA, PCount };
using TVector5 = Eigen::Matrix<double, PCount, 1>;
using TMatrix5 = Eigen::Matrix<double, PCount, PCount>;
using TJacobian = Eigen::Matrix<double, Eigen::Dynamic, PCount>;

struct TScaledCurve {
    std::vector<double> V, I;  // in units of Vu and Iu, generator convention, rising V
    double Vu, Iu;             // V, A
};

TScaledCurve ScaledCurve(const TPreparedCurve& curve)
{
    TScaledCurve s;
    s.Vu = 0;
    s.Iu = 0;
    for (const TIVPoint& p : curve.Points) {
        s.Vu = std::max(s.Vu, std::fabs(p.V));
        s.Iu = std::max(s.Iu, std::fabs(p.I));
    }
    for (const TIVPoint& p : curve.Points) {
        s.V.push_back(p.V / s.Vu);
        s.I.push_back(-p.I / s.Iu);
    }
    return s;
}

TDiodeParameters DiodeOf(const TVector5& x)
{
    return {x[PIL], std::exp(-x[PV0] / x[PA]), x[PRs], x[PGsh] > 0 ? 1.0 / x[PGsh] : INFINITY, x[PA]};
}

// ---- The map of the objective over (Rs, a).

// a in units of the largest voltage: from a diode that turns on within a
// 300th of the curve to one as straight as a resistor across it.
constexpr double LeastGridA = 3e-3, GreatestGridA = 1.5;
constexpr int GridACount = 28;
// Rs in units of Vu/Iu: 0, then geometric up to the resistance of the whole curve.
constexpr double LeastGridRs = 1e-3, GreatestGridRs = 1.0;
constexpr int GridRsCount = 16;  // including 0

struct TGridPoint {
    double Value = INFINITY;  // weighted sum of squares
    TVector5 Start;
};

// Weighted least squares for i ≈ IL − c·e − g·vd over the subsets that keep
// c > 0 and g ≥ 0; the weighted sum of squares, or infinity when no subset
// has a diode.
struct TLinearSums {
    Eigen::Matrix3d N = Eigen::Matrix3d::Zero();
    Eigen::Vector3d b = Eigen::Vector3d::Zero();
    double ii = 0;
};

struct TLinearSolution {
    double Value = INFINITY;
    double IL = 0, c = 0, g = 0;
};

TLinearSolution SolveLinear(const TLinearSums& s)
{
    TLinearSolution best;
    // Columns 1, e, vd with coefficients IL, −c, −g.
    {
        const Eigen::Vector3d x = s.N.ldlt().solve(s.b);
        if (x.allFinite() && x[1] < 0 && x[2] <= 0) {
            best.Value = s.ii - x.dot(s.b);
            best.IL = x[0];
            best.c = -x[1];
            best.g = -x[2];
            return best;
        }
    }
    const Eigen::Matrix2d N = s.N.topLeftCorner<2, 2>();
    const Eigen::Vector2d b = s.b.head<2>();
    const Eigen::Vector2d x = N.ldlt().solve(b);
    if (x.allFinite() && x[1] < 0) {
        best.Value = s.ii - x.dot(b);
        best.IL = x[0];
        best.c = -x[1];
        best.g = 0;
    }
    return best;
}

TGridPoint GridPoint(const TScaledCurve& curve, double Rs, double a, std::vector<double>& vd, std::vector<double>& e)
{
    const std::size_t m = curve.V.size();
    double vdMax = -INFINITY;
    for (std::size_t k = 0; k < m; ++k) {
        vd[k] = curve.V[k] + curve.I[k] * Rs;
        vdMax = std::max(vdMax, vd[k]);
    }
    // exp((vd − vdMax)/a) keeps the column within the number range; the
    // coefficient c = I0·exp(vdMax/a) takes the rest.
    const double offset = std::exp(-vdMax / a);
    for (std::size_t k = 0; k < m; ++k)
        e[k] = std::exp((vd[k] - vdMax) / a);
    TLinearSolution solution;
    for (int pass = 0; pass < (Rs > 0 ? 2 : 1); ++pass) {
        TLinearSums s;
        for (std::size_t k = 0; k < m; ++k) {
            // The second pass weighs each residual by 1/(∂F/∂I) at the first
            // pass's parameters: the residual in current, to first order.
            const double w = pass == 0 ? 1.0 : 1.0 / (1.0 + Rs * (solution.c / a * e[k] + solution.g));
            const double w2 = w * w;
            const Eigen::Vector3d column(1.0, e[k] - offset, vd[k]);
            s.N.noalias() += w2 * column * column.transpose();
            s.b += w2 * curve.I[k] * column;
            s.ii += w2 * curve.I[k] * curve.I[k];
        }
        solution = SolveLinear(s);
        if (!std::isfinite(solution.Value))
            return {};
    }
    TGridPoint point;
    point.Value = solution.Value;
    point.Start << std::max(solution.IL, 0.0), vdMax - a * std::log(solution.c), Rs, solution.g, a;
    return point;
}

// The grid's local minima, lowest first.
std::vector<TGridPoint> GridValleys(const TScaledCurve& curve)
{
    std::array<double, GridRsCount> rs{};
    for (int k = 1; k < GridRsCount; ++k)
        rs[static_cast<std::size_t>(k)] =
            LeastGridRs * std::pow(GreatestGridRs / LeastGridRs, double(k - 1) / double(GridRsCount - 2));
    std::vector<TGridPoint> grid(static_cast<std::size_t>(GridRsCount * GridACount));
    std::vector<double> vd(curve.V.size()), e(curve.V.size());
    for (int j = 0; j < GridACount; ++j) {
        const double a = LeastGridA * std::pow(GreatestGridA / LeastGridA, double(j) / double(GridACount - 1));
        for (int k = 0; k < GridRsCount; ++k)
            grid[static_cast<std::size_t>(j * GridRsCount + k)] = GridPoint(curve, rs[static_cast<std::size_t>(k)], a, vd, e);
    }
    std::vector<TGridPoint> valleys;
    for (int j = 0; j < GridACount; ++j)
        for (int k = 0; k < GridRsCount; ++k) {
            const TGridPoint& here = grid[static_cast<std::size_t>(j * GridRsCount + k)];
            if (!std::isfinite(here.Value))
                continue;
            bool lowest = true;
            for (int dj = -1; dj <= 1 && lowest; ++dj)
                for (int dk = -1; dk <= 1; ++dk) {
                    const int jj = j + dj, kk = k + dk;
                    if ((dj == 0 && dk == 0) || jj < 0 || jj >= GridACount || kk < 0 || kk >= GridRsCount)
                        continue;
                    if (grid[static_cast<std::size_t>(jj * GridRsCount + kk)].Value < here.Value) {
                        lowest = false;
                        break;
                    }
                }
            if (lowest)
                valleys.push_back(here);
        }
    std::sort(valleys.begin(), valleys.end(), [](const TGridPoint& x, const TGridPoint& y) { return x.Value < y.Value; });
    return valleys;
}

// ---- Levenberg–Marquardt on the exact model.

struct TProblem {
    const TScaledCurve& Curve;
    const std::atomic<bool>* Stop;
    int Evaluations = 0;

    // The model's currents at x; false where the model cannot give them.
    bool Currents(const TVector5& x, std::vector<double>& currents)
    {
        if (Stop && Stop->load(std::memory_order_relaxed))
            throw EFitStopped();
        ++Evaluations;
        currents.resize(Curve.V.size());
        if (!x.allFinite() || !(x[PA] > 0))
            return false;
        try {
            ExactCurve(DiodeOf(x), Curve.V, currents);
        } catch (const Exception&) {
            return false;
        }
        for (double current : currents)
            if (!std::isfinite(current))
                return false;
        return true;
    }

    double SumOfSquares(const std::vector<double>& currents) const
    {
        double sum = 0;
        for (std::size_t k = 0; k < currents.size(); ++k)
            sum += (currents[k] - Curve.I[k]) * (currents[k] - Curve.I[k]);
        return sum;
    }

    // ∂I/∂x at the model's solution: implicit differentiation of
    // F = IL − exp((vd − v0)/a) + exp(−v0/a) − vd·g − I, vd = V + I·Rs.
    void Jacobian(const TVector5& x, const std::vector<double>& currents, TJacobian& J) const
    {
        const double v0 = x[PV0], Rs = x[PRs], g = x[PGsh], a = x[PA];
        const double E0 = std::exp(-v0 / a);
        J.resize(static_cast<Eigen::Index>(currents.size()), PCount);
        for (std::size_t k = 0; k < currents.size(); ++k) {
            const double I = currents[k];
            const double vd = Curve.V[k] + I * Rs;
            const double E = std::exp((vd - v0) / a);
            const double conductance = E / a + g;
            const double slope = 1.0 / (1.0 + Rs * conductance);
            const auto row = static_cast<Eigen::Index>(k);
            J(row, PIL) = slope;
            J(row, PV0) = (E - E0) / a * slope;
            J(row, PRs) = -I * conductance * slope;
            J(row, PGsh) = -vd * slope;
            J(row, PA) = (E * (vd - v0) + E0 * v0) / (a * a) * slope;
        }
    }
};

// Lower bounds: IL, Rs and 1/Rsh; a stays positive by refused steps.
constexpr std::array<double, PCount> LowerBound{0, -INFINITY, 0, 0, 0};

TVector5 Projected(const TVector5& x, const TVector5& from)
{
    TVector5 p = x;
    for (int j = 0; j < PCount; ++j)
        p[j] = std::max(p[j], LowerBound[static_cast<std::size_t>(j)]);
    // a moves at most a factor 4 down in one step: its exponential is steep.
    p[PA] = std::max(p[PA], from[PA] / 4);
    return p;
}

struct TRun {
    TVector5 X;
    double SumOfSquares = INFINITY;
    int Iterations = 0;
    bool Converged = false;
};

// The relative decrease of the sum of squares below which the optimum is
// reached: far below what matters (1e-6 in RMS), far above rounding.
constexpr double OptimumDecrease = 1e-12;

// Gauss–Newton's predicted decrease gᵀA⁺g over the free parameters, the
// pseudo-inverse ignoring directions the points do not determine.
double GaussNewtonDecrease(const TMatrix5& A, const TVector5& g, const std::array<bool, PCount>& free)
{
    TMatrix5 Af = TMatrix5::Zero();
    TVector5 gf = TVector5::Zero();
    TVector5 scale = TVector5::Ones();
    for (int r = 0; r < PCount; ++r)
        if (free[static_cast<std::size_t>(r)] && A(r, r) > 0)
            scale[r] = 1.0 / std::sqrt(A(r, r));
    for (int r = 0; r < PCount; ++r) {
        if (!free[static_cast<std::size_t>(r)])
            continue;
        gf[r] = g[r] * scale[r];
        for (int c = 0; c < PCount; ++c)
            if (free[static_cast<std::size_t>(c)])
                Af(r, c) = A(r, c) * scale[r] * scale[c];
    }
    const Eigen::SelfAdjointEigenSolver<TMatrix5> eigen(Af);
    const TVector5 projections = eigen.eigenvectors().transpose() * gf;
    const double largest = eigen.eigenvalues().maxCoeff();
    double decrease = 0;
    for (int k = 0; k < PCount; ++k)
        if (eigen.eigenvalues()[k] > largest * 1e-14)
            decrease += projections[k] * projections[k] / eigen.eigenvalues()[k];
    return decrease;
}

TRun LevenbergMarquardt(TProblem& problem, const TVector5& start, int budget)
{
    TRun run;
    const double m = static_cast<double>(problem.Curve.V.size());
    // Rounding in the model's currents, of order 1 here, leaves this much.
    const double floor = m * 1e-28;
    std::vector<double> currents, trial;
    if (!problem.Currents(start, currents))
        return run;
    run.X = start;
    run.SumOfSquares = problem.SumOfSquares(currents);
    TJacobian J;
    TVector5 scaleDiagonal = TVector5::Zero();
    double lambda = 1e-3, nu = 2;
    const int first = problem.Evaluations;
    while (problem.Evaluations - first < budget) {
        problem.Jacobian(run.X, currents, J);
        ++run.Iterations;
        TVector5 residualGradient = TVector5::Zero();
        for (Eigen::Index k = 0; k < J.rows(); ++k)
            residualGradient += J.row(k).transpose() * (currents[static_cast<std::size_t>(k)] -
                                                       problem.Curve.I[static_cast<std::size_t>(k)]);
        const TMatrix5 A = J.transpose() * J;
        const TVector5& g = residualGradient;
        scaleDiagonal = scaleDiagonal.cwiseMax(A.diagonal());
        std::array<bool, PCount> free{};
        for (int j = 0; j < PCount; ++j)
            free[static_cast<std::size_t>(j)] =
                !(run.X[j] <= LowerBound[static_cast<std::size_t>(j)] && g[j] > 0);
        if (GaussNewtonDecrease(A, g, free) <= OptimumDecrease * run.SumOfSquares + floor) {
            run.Converged = true;
            return run;
        }
        bool accepted = false;
        while (!accepted && problem.Evaluations - first < budget) {
            TMatrix5 damped = A;
            TVector5 rhs = -g;
            for (int j = 0; j < PCount; ++j) {
                if (!free[static_cast<std::size_t>(j)]) {
                    damped.row(j).setZero();
                    damped.col(j).setZero();
                    damped(j, j) = 1;
                    rhs[j] = 0;
                } else {
                    damped(j, j) += lambda * std::max(scaleDiagonal[j], 1e-300);
                }
            }
            const TVector5 step = damped.ldlt().solve(rhs);
            const TVector5 next = Projected(run.X + step, run.X);
            const TVector5 taken = next - run.X;
            const double predicted = -(2 * g.dot(taken) + taken.dot(A * taken));
            double ratio = -1;
            double value = INFINITY;
            if (taken.allFinite() && problem.Currents(next, trial)) {
                value = problem.SumOfSquares(trial);
                ratio = predicted > 0 ? (run.SumOfSquares - value) / predicted : (value < run.SumOfSquares ? 1 : -1);
            }
            if (ratio > 1e-4) {
                run.X = next;
                run.SumOfSquares = value;
                std::swap(currents, trial);
                lambda *= std::max(1.0 / 3, 1 - std::pow(2 * ratio - 1, 3));
                nu = 2;
                accepted = true;
            } else {
                lambda *= nu;
                nu *= 2;
                if (lambda > 1e20) {
                    // No step lowers the sum any more: rounding has the last
                    // word. An optimum if Gauss–Newton agrees within a looser
                    // bound, which rounding in the Jacobian allows.
                    run.Converged = GaussNewtonDecrease(A, g, free) <= 1e-8 * run.SumOfSquares + floor;
                    return run;
                }
            }
        }
    }
    return run;
}

// How many of the grid's valleys the refinement starts from.
constexpr std::size_t ValleysRefined = 3;

// Standard errors σ of x from σ²·(JᵀJ)⁻¹, σ² = SSR/(m − 5), and the
// covariance itself; a direction the points do not determine gives +infinity.
TMatrix5 Covariance(const TJacobian& J, double ssr)
{
    const double variance = ssr / static_cast<double>(J.rows() - PCount);
    TVector5 scale;
    for (int j = 0; j < PCount; ++j) {
        const double norm = J.col(j).norm();
        scale[j] = norm > 0 ? 1.0 / norm : 1.0;
    }
    const TJacobian scaled = J * scale.asDiagonal();
    const Eigen::JacobiSVD<TJacobian> svd(scaled, Eigen::ComputeThinV);
    const TVector5& singular = svd.singularValues();
    const double smallest =
        singular[0] * static_cast<double>(J.rows()) * std::numeric_limits<double>::epsilon();
    TMatrix5 covariance = TMatrix5::Zero();
    for (int k = 0; k < PCount; ++k) {
        const Eigen::Matrix<double, PCount, 1> v = svd.matrixV().col(k);
        if (singular[k] > smallest) {
            covariance += v * v.transpose() / (singular[k] * singular[k]);
        } else {
            for (int j = 0; j < PCount; ++j)
                if (v[j] != 0)
                    covariance(j, j) = INFINITY;
        }
    }
    covariance = scale.asDiagonal() * covariance * scale.asDiagonal();
    return covariance * variance;
}

double Sigma(double variance) { return std::isinf(variance) || std::isnan(variance) ? INFINITY : std::sqrt(variance); }

// Standard errors of the physical parameters by the first-order rule.
TDiodeParameters PhysicalErrors(const TMatrix5& C, const TVector5& x, const TDiodeParameters& p, const TScaledCurve& s)
{
    TDiodeParameters e;
    e.IL = Sigma(C(PIL, PIL)) * s.Iu;
    // ln I0 = ln Iu − v0/a.
    Eigen::Matrix<double, PCount, 1> d = Eigen::Matrix<double, PCount, 1>::Zero();
    d[PV0] = -1 / x[PA];
    d[PA] = x[PV0] / (x[PA] * x[PA]);
    const bool lnI0Unbounded = std::isinf(C(PV0, PV0)) || std::isinf(C(PA, PA));
    e.I0 = lnI0Unbounded ? INFINITY : p.I0 * Sigma(d.dot(C * d));
    e.Rs = Sigma(C(PRs, PRs)) * s.Vu / s.Iu;
    e.Rsh = x[PGsh] > 0 ? Sigma(C(PGsh, PGsh)) * p.Rsh / x[PGsh] : INFINITY;
    e.a = Sigma(C(PA, PA)) * s.Vu;
    return e;
}

// Below this share of Voc the lowest voltage is as good as short circuit.
constexpr double ExtrapolationShare = 0.01;
// IL with a larger relative standard error is no result.
constexpr double LeastDeterminedIL = 0.1;

}  // namespace

std::string DiodeParameterList(const TDiodeParameters& p)
{
    return "IL " + MessageNumber(p.IL) + " A, I0 " + MessageNumber(p.I0) + " A, Rs " + MessageNumber(p.Rs) +
           " Ω, Rsh " + MessageNumber(p.Rsh) + " Ω, a " + MessageNumber(p.a) + " V";
}

TDiodeFit FitDiode(const TPreparedCurve& curve, const TFitOptions& options)
{
    if (options.Stop && options.Stop->load(std::memory_order_relaxed))
        throw EFitStopped();
    const TScaledCurve scaled = ScaledCurve(curve);
    const std::vector<TGridPoint> valleys = GridValleys(scaled);
    TProblem problem{scaled, options.Stop};
    TRun best;
    for (std::size_t k = 0; k < std::min(valleys.size(), ValleysRefined); ++k) {
        const TRun run = LevenbergMarquardt(problem, valleys[k].Start, options.MaxCurveEvaluations);
        if (run.SumOfSquares < best.SumOfSquares || (!best.Converged && run.Converged))
            best = run;
    }
    if (!std::isfinite(best.SumOfSquares))
        throw EFitError(TFitProblem::OutsideModel, 0,
                        "no single-diode curve the exact model computes comes near these points");

    const TDiodeParameters unit = DiodeOf(best.X);
    TDiodeFit fit;
    fit.Parameters = {unit.IL * scaled.Iu, unit.I0 * scaled.Iu, unit.Rs * scaled.Vu / scaled.Iu,
                      unit.Rsh * scaled.Vu / scaled.Iu, unit.a * scaled.Vu};
    fit.Points = static_cast<int>(scaled.V.size());
    fit.Iterations = problem.Evaluations;
    fit.Converged = best.Converged;

    std::vector<double> currents;
    problem.Currents(best.X, currents);
    TJacobian J;
    problem.Jacobian(best.X, currents, J);
    fit.StandardError = PhysicalErrors(Covariance(J, best.SumOfSquares), best.X, fit.Parameters, scaled);

    // The RMS in the caller's units, from the exact model at the parameters
    // as reported.
    std::vector<double> V, I(curve.Points.size());
    for (const TIVPoint& p : curve.Points)
        V.push_back(p.V);
    try {
        ExactCurve(fit.Parameters, V, I);
        fit.Voc = ExactFigures(fit.Parameters).Voc;
    } catch (const Exception& failure) {
        throw EFitError(TFitProblem::OutsideModel, 0,
                        "the fitted parameters (" + DiodeParameterList(fit.Parameters) +
                            ") lie outside what the exact model computes: " + failure.what());
    }
    double ssr = 0;
    for (std::size_t k = 0; k < I.size(); ++k)
        ssr += (I[k] + curve.Points[k].I) * (I[k] + curve.Points[k].I);
    fit.ResidualRms = std::sqrt(ssr / static_cast<double>(I.size()));
    if (!std::isfinite(fit.ResidualRms))
        throw EFitError(TFitProblem::OutsideModel, 0, "the fitted curve's residual RMS exceeds the number range");

    const double lowest = curve.Points.front().V;
    const double share = lowest / fit.Voc;
    if (fit.Voc > 0 && share > ExtrapolationShare) {
        const double relativeError = fit.StandardError.IL / fit.Parameters.IL;
        if (fit.Converged && !(relativeError <= LeastDeterminedIL))
            throw EFitError(TFitProblem::NoShortCircuit, 0,
                            "the points do not determine IL, the short-circuit current: they start at " +
                                MessageNumber(lowest) + " V, " + MessageNumber(100 * share) +
                                " % of Voc, and IL's standard error would be " +
                                (std::isfinite(relativeError) ? MessageNumber(100 * relativeError) + " % of its value"
                                                              : std::string("unbounded")) +
                                "; points nearer 0 V are needed");
        fit.Warnings.push_back({TFitWarningKind::IscExtrapolated, share,
                                "the curve starts at " + MessageNumber(lowest) + " V, " +
                                    MessageNumber(100 * share) +
                                    " % of Voc: Isc is the model's extrapolation from there"});
    }
    return fit;
}
