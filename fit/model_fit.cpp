#include "fit/model_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>

#include <Eigen/Dense>

#include "core/exact.h"
#include "core/pvsyst.h"
#include "core/task_pool.h"
#include "fit/translation.h"
#include "fit/curve.h"

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The fitted quantities of either form. The log-scale ones are fitted as
// their logarithm.
enum TVar { VIL, VI0, VRs, VRsh, Va, VAlpha, VEg, VRsh0, VRshExp, VGamma, VMuGamma, VarCount };

struct TVarInfo {
    std::string_view Name, Unit;
    bool Log;
    double Low, High;  // bounds of the fitted quantity (its logarithm for a log-scale one)
};

constexpr TVarInfo VarInfo[VarCount] = {
    {"IL_ref", "A", true, -700, 700},
    {"I0_ref", "A", true, -700, 700},
    {"Rs", "Ω", false, 0, Infinity},
    {"Rsh_ref", "Ω", true, -700, 700},
    {"a_ref", "V", true, -700, 700},
    {"alpha_sc", "A/K", false, -Infinity, Infinity},
    {"EgRef", "eV", false, 0.2, 5},
    {"Rsh_0", "Ω", true, -700, 700},
    {"Rsh_exp", "", true, std::log(1e-3), std::log(200.0)},
    {"gamma_ref", "", true, -700, 700},
    {"mu_gamma", "1/K", false, -0.05, 0.05},
};

double Get(const TModuleParameters& m, int v)
{
    switch (v) {
    case VIL: return m.IL_ref;
    case VI0: return m.I0_ref;
    case VRs: return m.Rs;
    case VRsh: return m.Rsh_ref;
    case Va: return m.a_ref;
    case VAlpha: return m.AlphaIsc;
    case VEg: return m.EgRef;
    case VRsh0: return m.Pvsyst.RshZero;
    case VRshExp: return m.Pvsyst.RshExp;
    case VGamma: return m.Pvsyst.GammaRef;
    default: return m.Pvsyst.MuGamma;
    }
}

void Set(TModuleParameters& m, int v, double value)
{
    switch (v) {
    case VIL: m.IL_ref = value; break;
    case VI0: m.I0_ref = value; break;
    case VRs: m.Rs = value; break;
    case VRsh: m.Rsh_ref = value; break;
    case Va: m.a_ref = value; break;
    case VAlpha: m.AlphaIsc = value; break;
    case VEg: m.EgRef = value; break;
    case VRsh0: m.Pvsyst.RshZero = value; break;
    case VRshExp: m.Pvsyst.RshExp = value; break;
    case VGamma: m.Pvsyst.GammaRef = value; break;
    default: m.Pvsyst.MuGamma = value; break;
    }
}

// The quantities of each form in the order the outputs list them.
std::vector<int> FormVars(TModelForm form)
{
    if (form == TModelForm::DeSoto)
        return {VIL, VI0, VRs, VRsh, Va, VAlpha, VEg};
    return {VIL, VI0, VRs, VRsh, VRsh0, VRshExp, VGamma, VMuGamma, VAlpha};
}

// One curve that entered the fit.
struct TFitCurve {
    std::size_t Index;  // in the input
    TOperatingCondition Condition;
    std::vector<double> V, I;  // generator convention
    double Isc;                // the per-curve fit's, the residuals' unit
    TModuleFitResult Own;      // the per-curve fit
};

using TMatrix = Eigen::MatrixXd;
using TVector = Eigen::VectorXd;

// The derivatives of the five translated parameters (IL, I0, Rs, Rsh, a) by
// each fitted quantity (by its logarithm for a log-scale one).
using TTranslationJacobian = Eigen::Matrix<double, 5, Eigen::Dynamic>;

// With tiedShunt, Rsh_0 is held at HeldRshZeroRatio·Rsh_ref and moves with it.
TTranslationJacobian TranslationJacobian(const TModuleParameters& m, const TDiodeParameters& d, TOperatingCondition c,
                                         std::span<const int> vars, bool tiedShunt)
{
    const double g = c.G / ReferenceIrradiance;
    const double dT = c.Tc - ReferenceCellTemperature;
    const double Tk = CellKelvin(c.Tc);
    TTranslationJacobian J = TTranslationJacobian::Zero(5, static_cast<Eigen::Index>(vars.size()));
    const bool pvsyst = m.Model == TModuleModel::Pvsyst;
    const double gamma = m.Pvsyst.GammaRef + m.Pvsyst.MuGamma * dT;
    // ∂ln I0/∂γ in the PVsyst form.
    const double dLogI0dGamma =
        pvsyst ? -m.EgRef / (BoltzmannEV * gamma * gamma) * (1 / ReferenceKelvin - 1 / Tk) : 0;
    // The PVsyst shunt: Rsh = base·(1 − Eg) + Rsh_0·Eg, Eg = e^(−x·g).
    const double x = m.Pvsyst.RshExp, R0 = m.Pvsyst.RshZero, e = std::exp(-x), Eg = std::exp(-x * g);
    const double base = (m.Rsh_ref - R0 * e) / (1 - e);
    const bool baseOn = base > 0;
    for (std::size_t k = 0; k < vars.size(); ++k) {
        const auto j = static_cast<Eigen::Index>(k);
        switch (vars[k]) {
        case VIL: J(0, j) = g * m.IL_ref; break;
        case VI0: J(1, j) = d.I0; break;
        case VRs: J(2, j) = 1; break;
        case VRsh:
            if (!pvsyst)
                J(3, j) = d.Rsh;
            else
                J(3, j) = ((baseOn ? (1 - Eg) / (1 - e) : 0) +
                           (tiedShunt ? HeldRshZeroRatio * ((baseOn ? (1 - Eg) * (-e / (1 - e)) : 0) + Eg) : 0)) *
                          m.Rsh_ref;
            break;
        case Va: J(4, j) = d.a; break;
        case VAlpha: J(0, j) = g * dT * (pvsyst ? 1 : 1 - m.Adjust / 100); break;
        case VEg:
            J(1, j) = d.I0 * (1 / (BoltzmannEV * ReferenceKelvin) - (1 + m.dEgdT * dT) / (BoltzmannEV * Tk));
            break;
        case VRsh0: J(3, j) = ((baseOn ? (1 - Eg) * (-e / (1 - e)) : 0) + Eg) * R0; break;
        case VRshExp: {
            const double dBase = baseOn ? e * (R0 - m.Rsh_ref) / ((1 - e) * (1 - e)) : 0;
            J(3, j) = ((1 - Eg) * dBase - (R0 - std::max(base, 0.0)) * g * Eg) * x;
            break;
        }
        case VGamma:
            J(1, j) = d.I0 * dLogI0dGamma * m.Pvsyst.GammaRef;
            J(4, j) = d.a / gamma * m.Pvsyst.GammaRef;
            break;
        case VMuGamma:
            J(1, j) = d.I0 * dLogI0dGamma * dT;
            J(4, j) = d.a / gamma * dT;
            break;
        default: break;
        }
    }
    return J;
}

TDiodeParameters Translate(const TModuleParameters& m, TOperatingCondition c)
{
    return m.Model == TModuleModel::Pvsyst ? TranslatePvsyst(m, c) : TranslateToCondition(m, c);
}

// One curve's share of the normal equations.
struct TCurveTerms {
    bool Ok = false;
    double S = 0;  // Σ r²/N
    TMatrix A, B;  // Σ j·jᵀ/N, Σ r²·j·jᵀ/N²
    TVector Gr;    // Σ j·r/N
};

TCurveTerms CurveTerms(const TModuleParameters& m, const TFitCurve& curve, std::span<const int> vars, bool tiedShunt,
                       bool jacobian)
{
    TCurveTerms t;
    const auto nv = static_cast<Eigen::Index>(vars.size());
    TDiodeParameters d;
    std::vector<double> I(curve.V.size());
    try {
        d = Translate(m, curve.Condition);
        ExactCurve(d, curve.V, I);
    } catch (const Exception&) {
        return t;  // outside the model: the step that led here is refused
    }
    const double weight = 1.0 / static_cast<double>(curve.V.size());
    TTranslationJacobian T;
    if (jacobian) {
        T = TranslationJacobian(m, d, curve.Condition, vars, tiedShunt);
        t.A = TMatrix::Zero(nv, nv);
        t.B = TMatrix::Zero(nv, nv);
        t.Gr = TVector::Zero(nv);
    }
    const double gsh = std::isinf(d.Rsh) ? 0 : 1 / d.Rsh;
    const double logI0 = std::log(d.I0);
    Eigen::Matrix<double, 5, 1> dI;
    for (std::size_t k = 0; k < I.size(); ++k) {
        const double r = (I[k] - curve.I[k]) / curve.Isc;
        if (!std::isfinite(r))
            return TCurveTerms{};
        t.S += weight * r * r;
        if (!jacobian)
            continue;
        // Implicit differentiation of F(I) = IL − I0·(e^x − 1) − Vd/Rsh − I = 0,
        // Vd = V + I·Rs, x = Vd/a.
        const double Vd = curve.V[k] + I[k] * d.Rs;
        const double E = std::exp(logI0 + Vd / d.a);  // I0·e^x
        const double D = 1 + d.Rs * (E / d.a + gsh);   // −∂F/∂I
        dI(0) = 1 / D;
        dI(1) = -(E / d.I0 - 1) / D;
        dI(2) = -(E / d.a + gsh) * I[k] / D;
        dI(3) = Vd * gsh * gsh / D;
        dI(4) = E * Vd / (d.a * d.a) / D;
        const TVector j = (T.transpose() * dI) / curve.Isc;
        if (!j.allFinite())
            return TCurveTerms{};
        t.A.noalias() += weight * j * j.transpose();
        t.B.noalias() += weight * weight * r * r * j * j.transpose();
        t.Gr.noalias() += weight * r * j;
    }
    t.Ok = true;
    return t;
}

// The sum over curves, in curve order (the same bits on any thread count).
struct TTotals {
    bool Ok = false;
    double S = 0;
    TMatrix A, B;
    TVector Gr;
};

class TJointProblem {
public:
    TJointProblem(std::span<const TFitCurve> curves, std::vector<int> vars, TModuleParameters base, unsigned threads,
                  const std::atomic<bool>* stop)
        : Curves(curves), Vars(std::move(vars)), Base(std::move(base)), Stop(stop), Terms(curves.size())
    {
        TiedShunt = Base.Model == TModuleModel::Pvsyst && std::find(Vars.begin(), Vars.end(), VRsh0) == Vars.end();
        if (threads > 1)
            Pool = std::make_unique<TTaskPool>(threads - 1);
    }

    TModuleParameters Module(const TVector& x) const
    {
        TModuleParameters m = Base;
        for (std::size_t k = 0; k < Vars.size(); ++k) {
            const double v = x(static_cast<Eigen::Index>(k));
            Set(m, Vars[k], VarInfo[Vars[k]].Log ? std::exp(v) : v);
        }
        if (TiedShunt)
            m.Pvsyst.RshZero = HeldRshZeroRatio * m.Rsh_ref;
        return m;
    }

    TTotals Evaluate(const TVector& x, bool jacobian)
    {
        if (Stop && Stop->load())
            throw EFitStopped();
        const TModuleParameters m = Module(x);
        const auto work = [&](std::size_t c) { Terms[c] = CurveTerms(m, Curves[c], Vars, TiedShunt, jacobian); };
        if (Pool)
            Pool->Run(Curves.size(), work);
        else
            for (std::size_t c = 0; c < Curves.size(); ++c)
                work(c);
        TTotals total;
        const auto nv = static_cast<Eigen::Index>(Vars.size());
        if (jacobian) {
            total.A = TMatrix::Zero(nv, nv);
            total.B = TMatrix::Zero(nv, nv);
            total.Gr = TVector::Zero(nv);
        }
        for (const TCurveTerms& t : Terms) {
            if (!t.Ok)
                return TTotals{};
            total.S += t.S;
            if (jacobian) {
                total.A += t.A;
                total.B += t.B;
                total.Gr += t.Gr;
            }
        }
        total.Ok = std::isfinite(total.S);
        return total;
    }

    std::span<const int> Variables() const { return Vars; }

private:
    std::span<const TFitCurve> Curves;
    std::vector<int> Vars;
    TModuleParameters Base;
    const std::atomic<bool>* Stop;
    std::vector<TCurveTerms> Terms;
    std::unique_ptr<TTaskPool> Pool;
    bool TiedShunt = false;  // Rsh_0 held at HeldRshZeroRatio·Rsh_ref
};

struct TJointFit {
    TVector X;
    TTotals At;  // with the Jacobian
    int Iterations = 0;
    bool Converged = false;
};

// Bounded Levenberg–Marquardt with Marquardt's scaling. Stops when a
// Gauss–Newton step over the free quantities could gain no more than a
// relative 1e-13 of the objective.
TJointFit LevenbergMarquardt(TJointProblem& problem, TVector x, int maxIterations)
{
    const auto vars = problem.Variables();
    const auto nv = static_cast<Eigen::Index>(vars.size());
    TVector low(nv), high(nv);
    for (Eigen::Index k = 0; k < nv; ++k) {
        low(k) = VarInfo[vars[static_cast<std::size_t>(k)]].Low;
        high(k) = VarInfo[vars[static_cast<std::size_t>(k)]].High;
        x(k) = std::clamp(x(k), low(k), high(k));
    }
    TJointFit fit;
    TTotals at = problem.Evaluate(x, true);
    if (!at.Ok)
        throw EFitError(TFitProblem::OutsideModel, 0,
                        "the start of the joint fit lies outside the model at some curve's condition");
    double lambda = 1e-3;
    for (fit.Iterations = 1; fit.Iterations <= maxIterations; ++fit.Iterations) {
        // Quantities held at a bound by the gradient are left out of the step.
        std::vector<Eigen::Index> free;
        for (Eigen::Index k = 0; k < nv; ++k) {
            const bool atLow = x(k) <= low(k) && at.Gr(k) > 0;
            const bool atHigh = x(k) >= high(k) && at.Gr(k) < 0;
            if (!atLow && !atHigh)
                free.push_back(k);
        }
        const auto nf = static_cast<Eigen::Index>(free.size());
        TMatrix A(nf, nf);
        TVector g(nf);
        for (Eigen::Index i = 0; i < nf; ++i) {
            g(i) = at.Gr(free[static_cast<std::size_t>(i)]);
            for (Eigen::Index j = 0; j < nf; ++j)
                A(i, j) = at.A(free[static_cast<std::size_t>(i)], free[static_cast<std::size_t>(j)]);
        }
        TVector diag = A.diagonal();
        const double top = diag.maxCoeff();
        for (Eigen::Index i = 0; i < nf; ++i)
            diag(i) = std::max(diag(i), top * 1e-15);
        // The Gauss–Newton gain decides convergence.
        const TVector gn = (A + 1e-15 * TMatrix(diag.asDiagonal())).ldlt().solve(-g);
        const double gain = -g.dot(gn);
        if (nf == 0 || !(gain > 1e-13 * at.S + 1e-300)) {
            fit.Converged = true;
            break;
        }
        bool accepted = false;
        for (int tries = 0; tries < 30 && !accepted; ++tries) {
            const TVector step = (A + lambda * TMatrix(diag.asDiagonal())).ldlt().solve(-g);
            TVector trial = x;
            for (Eigen::Index i = 0; i < nf; ++i) {
                const Eigen::Index k = free[static_cast<std::size_t>(i)];
                trial(k) = std::clamp(x(k) + step(i), low(k), high(k));
            }
            const TTotals next = problem.Evaluate(trial, true);
            if (next.Ok && next.S < at.S) {
                x = trial;
                at = next;
                lambda = std::max(lambda / 3, 1e-12);
                accepted = true;
            } else {
                lambda *= 4;
            }
        }
        if (!accepted) {
            // No step lowers the objective any more: the optimum within the
            // objective's rounding.
            fit.Converged = true;
            break;
        }
    }
    fit.X = x;
    fit.At = at;
    return fit;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return NaN;
    const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

// Least squares y ≈ c0 + c1·t.
std::pair<double, double> Line(std::span<const double> t, std::span<const double> y)
{
    const double n = static_cast<double>(t.size());
    const double mt = std::accumulate(t.begin(), t.end(), 0.0) / n;
    const double my = std::accumulate(y.begin(), y.end(), 0.0) / n;
    double stt = 0, sty = 0;
    for (std::size_t k = 0; k < t.size(); ++k) {
        stt += (t[k] - mt) * (t[k] - mt);
        sty += (t[k] - mt) * (y[k] - my);
    }
    const double slope = stt > 0 ? sty / stt : 0;
    return {my - slope * mt, slope};
}

std::string Lines(const TCurveRecord& curve)
{
    return "lines " + std::to_string(curve.FirstLine) + "–" + std::to_string(curve.LastLine) + ": ";
}

// Why the curve cannot enter, or nothing.
std::optional<std::string> ConditionProblem(const TCurveRecord& curve)
{
    if (!curve.Problem.empty())
        return curve.Problem;
    if (std::isnan(curve.G))
        return Lines(curve) + "no irradiance G: the joint fit needs each curve's condition";
    if (std::isnan(curve.Tc))
        return Lines(curve) + "no cell temperature Tc: the joint fit needs each curve's condition";
    if (!(curve.G > 0 && curve.G <= MaximumIrradiance))
        return Lines(curve) + "the irradiance G must be above 0 and at most " + MessageNumber(MaximumIrradiance) +
               " W/m², not " + MessageNumber(curve.G);
    if (!std::isfinite(curve.Tc) || !(curve.Tc > -ZeroCelsius))
        return Lines(curve) + "the cell temperature must be a finite number of °C above −273.15, not " +
               MessageNumber(curve.Tc);
    if (curve.Points.size() < static_cast<std::size_t>(FitMinimumPoints))
        return Lines(curve) + "too few points (" + std::to_string(curve.Points.size()) + "; at least " +
               std::to_string(FitMinimumPoints) + " are needed)";
    return std::nullopt;
}

// The start: each reference parameter regressed from the per-curve fits.
TModuleParameters StartModule(std::span<const TFitCurve> curves, const TModelFitOptions& options, bool temperatureSpread)
{
    TModuleParameters m{};
    m.Ns = options.Ns;
    m.EgRef = options.EgRef;
    m.dEgdT = options.dEgdT;
    m.Adjust = 0;
    m.Model = options.Form == TModelForm::Pvsyst ? TModuleModel::Pvsyst : TModuleModel::DeSoto;
    const std::size_t n = curves.size();
    std::vector<double> dT(n), ilRef(n), rs(n), tk(n);
    for (std::size_t c = 0; c < n; ++c) {
        const TFitCurve& curve = curves[c];
        dT[c] = curve.Condition.Tc - ReferenceCellTemperature;
        tk[c] = CellKelvin(curve.Condition.Tc);
        ilRef[c] = curve.Own.Parameters.IL * ReferenceIrradiance / curve.Condition.G;
        rs[c] = curve.Own.Parameters.Rs;
    }
    if (temperatureSpread) {
        const auto [il, alpha] = Line(dT, ilRef);
        m.IL_ref = il;
        m.AlphaIsc = alpha;
    } else {
        m.IL_ref = Median(ilRef);
        m.AlphaIsc = HeldAlphaIscShare * m.IL_ref;
        for (std::size_t c = 0; c < n; ++c)
            ilRef[c] -= m.AlphaIsc * dT[c];
        m.IL_ref = Median(ilRef);
    }
    if (!(m.IL_ref > 0))
        m.IL_ref = Median(ilRef) > 0 ? Median(ilRef) : 1;
    m.Rs = std::max(Median(rs), 0.0);

    // The ideality: a_ref (De Soto) or γ against temperature (PVsyst).
    std::vector<double> a(n);
    const double perCell = options.Ns * BoltzmannEV;
    if (options.Form == TModelForm::DeSoto) {
        for (std::size_t c = 0; c < n; ++c)
            a[c] = curves[c].Own.Parameters.a * ReferenceKelvin / tk[c];
        m.a_ref = Median(a);
    } else {
        std::vector<double> gamma(n);
        for (std::size_t c = 0; c < n; ++c)
            gamma[c] = curves[c].Own.Parameters.a / (perCell * tk[c]);
        if (temperatureSpread) {
            const auto [g0, mu] = Line(dT, gamma);
            m.Pvsyst.GammaRef = g0;
            m.Pvsyst.MuGamma = std::clamp(mu, VarInfo[VMuGamma].Low, VarInfo[VMuGamma].High);
        } else {
            m.Pvsyst.GammaRef = Median(gamma);
            m.Pvsyst.MuGamma = 0;
        }
        if (!(m.Pvsyst.GammaRef > 0))
            m.Pvsyst.GammaRef = Median(gamma);
    }

    // The shunt at 1000 W/m², from the brighter half of the curves.
    std::vector<double> rsh;
    const double gMid = Median([&] {
        std::vector<double> g(n);
        for (std::size_t c = 0; c < n; ++c)
            g[c] = curves[c].Condition.G;
        return g;
    }());
    for (const TFitCurve& curve : curves)
        if (std::isfinite(curve.Own.Parameters.Rsh) && (curve.Condition.G >= gMid || options.Form == TModelForm::DeSoto))
            rsh.push_back(curve.Own.Parameters.Rsh * curve.Condition.G / ReferenceIrradiance);
    // Without any shunt in sight: a shunt passing 0.01 % of IL_ref at a_ref·40.
    const double noShunt = 40 * (m.a_ref > 0 ? m.a_ref : perCell * ReferenceKelvin) / (1e-4 * m.IL_ref);
    m.Rsh_ref = rsh.empty() ? noShunt : Median(rsh);
    if (options.Form == TModelForm::Pvsyst) {
        m.Rsh_ref = std::min(m.Rsh_ref, noShunt);
        m.Pvsyst.RshZero = HeldRshZeroRatio * m.Rsh_ref;
        m.Pvsyst.RshExp = HeldRshExp;
    }

    // I0 from each curve's open circuit at the start's ideality and shunt,
    // taken back to 25 °C; for the De Soto form with a line in the bandgap.
    std::vector<double> logI0(n), u(n);
    for (std::size_t c = 0; c < n; ++c) {
        const TModuleFitValues& p = curves[c].Own.Parameters;
        TModuleParameters probe = m;
        probe.I0_ref = 1;
        const TDiodeParameters d = Translate(probe, curves[c].Condition);  // I0 here is the factor I0/I0_ref
        const double Voc = ExactFigures(curves[c].Own.Diode()).Voc;
        const double gsh = std::isinf(d.Rsh) ? 0 : 1 / d.Rsh;
        const double diode = std::max(p.IL - Voc * gsh, 1e-3 * p.IL);
        logI0[c] = std::log(diode) - std::log(std::expm1(Voc / d.a)) - std::log(d.I0);
        if (options.Form == TModelForm::DeSoto)
            u[c] = 1 / (BoltzmannEV * ReferenceKelvin) - (1 + m.dEgdT * dT[c]) / (BoltzmannEV * tk[c]);
    }
    if (options.Form == TModelForm::DeSoto && temperatureSpread) {
        // ln I0(Tc) = ln I0_ref|Eg + Eg·u: the factor above was taken at
        // options.EgRef, so the line's slope is the bandgap's change.
        const auto [c0, dEg] = Line(u, logI0);
        const double eg = m.EgRef + dEg;
        if (eg > 0.5 && eg < 2.5) {
            m.EgRef = eg;
            m.I0_ref = std::exp(c0);  // u = 0 at 25 °C
        } else {
            m.I0_ref = std::exp(Median(logI0));
        }
    } else {
        m.I0_ref = std::exp(Median(logI0));
    }
    return m;
}

// The relative errors of one curve's figures, %.
TCurveModelError CurveError(const TModuleParameters& module, const TCurveRecord& record, TOperatingCondition c)
{
    std::vector<TCurvePoint> points(record.Points.size());
    for (std::size_t k = 0; k < points.size(); ++k)
        points[k] = {record.Points[k].V, -record.Points[k].I};
    const TCurveFigures measured = CurveFigures(points);
    TCurveModelError e{record.Name, c.G, c.Tc, NaN, NaN, NaN};
    try {
        const TDiodeFigures model = ExactFigures(Translate(module, c));
        const auto relative = [](double m, double x) {
            return std::isfinite(x) && x > 0 ? (m - x) / x * 100 : NaN;
        };
        e.Pmax = relative(model.Pmax, measured.Pmax);
        e.Voc = relative(model.Voc, measured.Voc);
        e.Isc = relative(model.Isc, measured.Isc);
    } catch (const Exception&) {
    }
    return e;
}

struct TErrorSums {
    int N = 0;
    double Sum = 0, Squares = 0;
    void Add(double x)
    {
        if (!std::isfinite(x))
            return;
        ++N;
        Sum += x;
        Squares += x * x;
    }
    TFigureError Result() const
    {
        if (N == 0)
            return {};
        return {N, std::sqrt(Squares / N), Sum / N};
    }
};

TModelErrorRow ErrorRow(std::span<const TCurveModelError> errors, double low, double high, bool byG)
{
    TErrorSums p, v, i;
    for (const TCurveModelError& e : errors) {
        const double x = byG ? e.G : e.Tc;
        if (x < low || x >= high)
            continue;
        p.Add(e.Pmax);
        v.Add(e.Voc);
        i.Add(e.Isc);
    }
    return {low, high, p.Result(), v.Result(), i.Result()};
}

TModelErrorTable ErrorTable(std::span<const TCurveModelError> errors)
{
    TModelErrorTable table;
    table.Overall = ErrorRow(errors, -Infinity, Infinity, true);
    for (double low = 0; low < 1000; low += 200) {
        const TModelErrorRow row = ErrorRow(errors, low, low + 200, true);
        if (row.Pmax.Curves + row.Voc.Curves + row.Isc.Curves > 0)
            table.ByIrradiance.push_back(row);
    }
    if (const TModelErrorRow row = ErrorRow(errors, 1000, Infinity, true); row.Pmax.Curves + row.Voc.Curves + row.Isc.Curves > 0)
        table.ByIrradiance.push_back(row);
    double lowT = Infinity, highT = -Infinity;
    for (const TCurveModelError& e : errors) {
        lowT = std::min(lowT, e.Tc);
        highT = std::max(highT, e.Tc);
    }
    if (std::isfinite(lowT))
        for (double low = std::floor(lowT / 10) * 10; low <= highT; low += 10) {
            const TModelErrorRow row = ErrorRow(errors, low, low + 10, false);
            if (row.Pmax.Curves + row.Voc.Curves + row.Isc.Curves > 0)
                table.ByTemperature.push_back(row);
        }
    return table;
}

}  // namespace

std::string_view ModelFormName(TModelForm form) { return form == TModelForm::Pvsyst ? "pvsyst" : "desoto"; }

TModelFitResult FitModel(std::span<const TCurveRecord> records, const TModelFitOptions& options)
{
    if (!(options.Ns >= 1))
        throw EFitError(TFitProblem::Other, 0,
                        "the number of cells in series must be at least 1, not " + std::to_string(options.Ns));
    const unsigned threads = options.Threads > 0 ? options.Threads : DefaultThreadCount();

    // Each curve alone first: its fit is the start and the unit of its
    // residuals, and a curve without one cannot enter.
    std::vector<std::optional<TFitCurve>> fitted(records.size());
    std::vector<std::string> reasons(records.size());
    TCurveSetFitOptions own;
    own.Ns = options.Ns;
    own.Fit.Stop = options.Stop;
    const auto fitOne = [&](std::size_t k) {
        const TCurveRecord& record = records[k];
        if (const auto problem = ConditionProblem(record)) {
            reasons[k] = *problem;
            return;
        }
        const TCurveSetFit fit = FitCurveRecord(record, own);
        if (!fit.Module) {
            reasons[k] = fit.Failure;
            return;
        }
        TFitCurve curve{k, {record.G, record.Tc}, {}, {}, 0, *fit.Module};
        curve.V.reserve(record.Points.size());
        curve.I.reserve(record.Points.size());
        for (const TIVPoint& p : record.Points) {
            curve.V.push_back(p.V);
            curve.I.push_back(-p.I);
        }
        try {
            curve.Isc = ExactFigures(fit.Module->Diode()).Isc;
        } catch (const Exception&) {
            curve.Isc = 0;
        }
        if (!(curve.Isc > 0)) {
            reasons[k] = Lines(record) + "the curve's own fit has no short-circuit current";
            return;
        }
        fitted[k] = std::move(curve);
    };
    {
        std::unique_ptr<TTaskPool> pool;
        if (threads > 1)
            pool = std::make_unique<TTaskPool>(threads - 1);
        if (pool)
            pool->Run(records.size(), fitOne);
        else
            for (std::size_t k = 0; k < records.size(); ++k)
                fitOne(k);
    }
    if (options.Stop && options.Stop->load())
        throw EFitStopped();

    TModelFitResult result;
    std::vector<TFitCurve> curves;
    for (std::size_t k = 0; k < records.size(); ++k) {
        if (fitted[k])
            curves.push_back(std::move(*fitted[k]));
        else
            result.Excluded.push_back({records[k].Name, reasons[k]});
    }
    if (curves.size() < static_cast<std::size_t>(ModelFitMinimumCurves))
        throw EFitError(TFitProblem::Other, static_cast<long long>(curves.size()),
                        std::to_string(curves.size()) + " of " + std::to_string(records.size()) +
                            " curves can enter the joint fit; at least " + std::to_string(ModelFitMinimumCurves) +
                            " are needed");

    // What the conditions can separate.
    double lowT = Infinity, highT = -Infinity, lowG = Infinity, highG = -Infinity;
    for (const TFitCurve& c : curves) {
        lowT = std::min(lowT, c.Condition.Tc);
        highT = std::max(highT, c.Condition.Tc);
        lowG = std::min(lowG, c.Condition.G);
        highG = std::max(highG, c.Condition.G);
    }
    const bool temperatureSpread = highT - lowT >= ModelFitTemperatureSpread;
    const bool irradianceSpread = highG >= ModelFitIrradianceRatio * lowG;
    const TModuleParameters start = StartModule(curves, options, temperatureSpread);

    std::vector<int> vars;
    std::vector<std::pair<int, std::string>> held;
    const std::string tooNarrowT = "held: the curves span " + MessageNumber(highT - lowT) +
                                   " K of cell temperature, fewer than the " +
                                   MessageNumber(ModelFitTemperatureSpread) + " K that separate it";
    const std::string tooNarrowG = "held: the brightest curve has " + MessageNumber(highG / lowG) +
                                   " times the dimmest's irradiance, less than the " +
                                   MessageNumber(ModelFitIrradianceRatio) + " times that separate it";
    for (const int v : FormVars(options.Form)) {
        const bool needsT = v == VAlpha || v == VEg || v == VMuGamma;
        const bool needsG = v == VRsh0 || v == VRshExp;
        if (needsT && !temperatureSpread) {
            std::string why = tooNarrowT;
            if (v == VAlpha)
                why += "; at " + MessageNumber(HeldAlphaIscShare * 100) + " %/K of the start's IL_ref";
            held.emplace_back(v, why);
        } else if (needsG && !irradianceSpread) {
            held.emplace_back(v, tooNarrowG + (v == VRsh0 ? "; at " + MessageNumber(HeldRshZeroRatio) + " × Rsh_ref"
                                                           : "; at " + MessageNumber(HeldRshExp)));
        } else {
            vars.push_back(v);
        }
    }

    TJointProblem problem(curves, vars, start, threads, options.Stop);
    TVector x(static_cast<Eigen::Index>(vars.size()));
    for (std::size_t k = 0; k < vars.size(); ++k) {
        const double value = Get(start, vars[k]);
        x(static_cast<Eigen::Index>(k)) = VarInfo[vars[k]].Log ? std::log(value) : value;
    }
    if (!x.allFinite())
        throw EFitError(TFitProblem::OutsideModel, 0, "the per-curve fits give no start for the joint fit");
    const TJointFit joint = LevenbergMarquardt(problem, x, options.MaxIterations);
    if (!joint.Converged)
        throw EFitError(TFitProblem::NotConverged, joint.Iterations,
                        "the joint fit did not converge within " + std::to_string(options.MaxIterations) +
                            " iterations");
    result.Module = problem.Module(joint.X);
    result.Iterations = joint.Iterations;
    result.Curves = static_cast<int>(curves.size());
    for (const TFitCurve& c : curves)
        result.Points += static_cast<int>(c.V.size());
    result.ResidualRms = std::sqrt(joint.At.S / static_cast<double>(curves.size()));

    // Covariance A⁻¹·B·A⁻¹ with B = Σ r²·j·jᵀ/N² (the sandwich with each
    // point's own residual, since the weights are not inverse variances
    // and a tracer's voltage noise makes the current's scatter grow toward
    // Voc), widened by m/(m − p) for the fitted quantities; on the scale the
    // quantities were fitted. A direction the curves do not determine
    // leaves its quantities unbounded.
    const auto nv = static_cast<Eigen::Index>(vars.size());
    TVector se = TVector::Constant(nv, Infinity);
    if (nv > 0) {
        const double dof = std::max(1.0, static_cast<double>(result.Points) - static_cast<double>(nv));
        const double widen = static_cast<double>(result.Points) / dof;
        TVector scale = joint.At.A.diagonal().cwiseSqrt();
        for (Eigen::Index k = 0; k < nv; ++k)
            if (!(scale(k) > 0))
                scale(k) = 1;
        const TMatrix As = scale.cwiseInverse().asDiagonal() * joint.At.A * scale.cwiseInverse().asDiagonal();
        const Eigen::SelfAdjointEigenSolver<TMatrix> eig(As);
        const TVector& values = eig.eigenvalues();
        const TMatrix& vectors = eig.eigenvectors();
        const double top = values.maxCoeff();
        TMatrix inverse = TMatrix::Zero(nv, nv);
        std::vector<bool> unbounded(static_cast<std::size_t>(nv), false);
        for (Eigen::Index k = 0; k < nv; ++k) {
            if (values(k) > 1e-14 * top) {
                inverse += vectors.col(k) * vectors.col(k).transpose() / values(k);
            } else {
                for (Eigen::Index i = 0; i < nv; ++i)
                    if (std::abs(vectors(i, k)) > 1e-3)
                        unbounded[static_cast<std::size_t>(i)] = true;
            }
        }
        const TMatrix Ainv = scale.cwiseInverse().asDiagonal() * inverse * scale.cwiseInverse().asDiagonal();
        const TMatrix cov = widen * Ainv * joint.At.B * Ainv;
        for (Eigen::Index k = 0; k < nv; ++k)
            if (!unbounded[static_cast<std::size_t>(k)])
                se(k) = std::sqrt(std::max(cov(k, k), 0.0));
    }
    for (const int v : FormVars(options.Form)) {
        const auto it = std::find(vars.begin(), vars.end(), v);
        const double value = Get(result.Module, v);
        if (it != vars.end()) {
            const double e = se(it - vars.begin());
            result.Parameters.push_back({VarInfo[v].Name, VarInfo[v].Unit, value,
                                         VarInfo[v].Log ? std::abs(value) * e : e, false, {}});
        } else {
            const auto h = std::find_if(held.begin(), held.end(), [v](const auto& p) { return p.first == v; });
            result.Parameters.push_back({VarInfo[v].Name, VarInfo[v].Unit, value, 0, true, h->second});
        }
    }
    if (options.Form == TModelForm::DeSoto) {
        result.Parameters.push_back({"dEgdT", "1/K", result.Module.dEgdT, 0, true,
                                     "held: I0 depends on EgRef and dEgdT only through EgRef·(1 − 298.15 K·dEgdT), "
                                     "so the curves cannot tell them apart; at the cell material's value"});
        result.Parameters.push_back({"Adjust", "%", result.Module.Adjust, 0, true,
                                     "held at 0: it only scales alpha_sc, which is fitted"});
    } else {
        result.Parameters.push_back({"EgRef", "eV", result.Module.EgRef, 0, true,
                                     "held: the PVsyst form's bandgap is a material constant; at the cell material's "
                                     "value"});
    }

    for (const TFitCurve& c : curves)
        result.CurveErrors.push_back(CurveError(result.Module, records[c.Index], c.Condition));
    result.Errors = ErrorTable(result.CurveErrors);
    return result;
}
