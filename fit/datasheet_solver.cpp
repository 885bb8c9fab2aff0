// The datasheet conditions and their damped least-squares solution.
#include "fit/datasheet_solver.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/Dense>

namespace datasheet_solver {

namespace {

constexpr int N = 5;
using TVec = Eigen::Matrix<double, N, 1>;
using TMat = Eigen::Matrix<double, N, N>;

// Unknowns on the solver's scale. IL, Rs and a are of the order of Isc, the
// module's Voc/Isc and Voc; I0 and Rsh span many decades between modules,
// so their logarithms make equal relative steps equally easy and keep both
// positive whatever step is tried.
enum : int { PIL, PI0, PRs, PRsh, Pa };

TVec ToScaled(const TTargets& t, const TUnknowns& x)
{
    TVec p;
    p[PIL] = x.IL / t.Isc;
    p[PI0] = std::log(x.I0 / t.Isc);
    p[PRs] = x.Rs * t.Isc / t.Voc;
    p[PRsh] = std::log(x.Rsh * t.Isc / t.Voc);
    p[Pa] = x.a / t.Voc;
    return p;
}

// The residuals and the Jacobian on the solver's scale. Every diode term
// I0·exp(x) is formed as exp(ln I0 + x), so it stays finite while the two
// factors alone would overflow and underflow. Returns false when a term is
// not finite (a step far outside the model's range).
bool Evaluate(const TTargets& t, const TVec& p, TVec& r, TMat* J)
{
    const double lnIsc = std::log(t.Isc);
    const double IL = p[PIL] * t.Isc;
    const double L = p[PI0] + lnIsc;  // ln I0
    const double I0 = std::exp(L);
    const bool open = t.End == TFamilyEnd::OpenShunt, noSeries = t.End == TFamilyEnd::NoSeries;
    const double Rs = noSeries ? 0.0 : p[PRs] * t.Voc / t.Isc;
    const double G = open ? 0.0 : std::exp(-p[PRsh]) * t.Isc / t.Voc;  // 1/Rsh, S
    const double a = p[Pa] * t.Voc;
    if (!(a > 0))
        return false;

    const double step = DatasheetTemperatureStep;
    const double ratioT = (TrefK + step) / TrefK;
    const double lnTheta = std::log(SaturationRatio(t.Bandgap, step));

    // Condition 1: current Isc at 0 V.
    const double x1 = t.Isc * Rs / a;
    const double D1 = std::exp(L + x1);
    // Condition 2: no current at Voc.
    const double x2 = t.Voc / a;
    const double D2 = std::exp(L + x2);
    // Conditions 3 and 4: Imp at Vmp, and there dP/dV = 0.
    const double Wm = t.Vmp + t.Imp * Rs;
    const double xm = Wm / a;
    const double Dm = std::exp(L + xm);
    const double g = Dm / a + G;  // −dI/dV of the junction, S
    // Condition 5: no current at Voc + β·ΔT at 25 °C + ΔT.
    const double V2 = t.Voc + t.Beta * step;
    const double x5 = V2 / (a * ratioT);
    const double D5 = std::exp(L + lnTheta + x5);
    const double I05 = std::exp(L + lnTheta);

    r[0] = IL - (D1 - I0) - t.Isc * Rs * G - t.Isc;
    r[1] = IL - (D2 - I0) - t.Voc * G;
    r[2] = IL - (Dm - I0) - Wm * G - t.Imp;
    // Imp = Vmp·g/(1 + Rs·g), multiplied out: 1 + Rs·g > 0 for Rs ≥ 0, so
    // the roots are the same and the residual has no pole.
    r[3] = t.Imp + (t.Imp * Rs - t.Vmp) * g;
    // At a family's end the fifth condition gives way to the end's own:
    // the pinned unknown keeps its value (its row of the Jacobian is the
    // unit row, its column elsewhere zero).
    r[4] = t.End == TFamilyEnd::None ? IL + t.Alpha * step - (D5 - I05) - V2 * G : 0.0;
    r /= t.Isc;
    if (!r.allFinite())
        return false;
    if (J == nullptr)
        return true;

    // Derivatives in SI units per unknown: IL, L = ln I0, Rs, S = ln Rsh, a.
    TMat d;
    const double gMinusG = Dm / a;
    d(0, 0) = 1;
    d(0, 1) = -(D1 - I0);
    d(0, 2) = -D1 * t.Isc / a - t.Isc * G;
    d(0, 3) = t.Isc * Rs * G;
    d(0, 4) = D1 * x1 / a;

    d(1, 0) = 1;
    d(1, 1) = -(D2 - I0);
    d(1, 2) = 0;
    d(1, 3) = t.Voc * G;
    d(1, 4) = D2 * x2 / a;

    d(2, 0) = 1;
    d(2, 1) = -(Dm - I0);
    d(2, 2) = -Dm * t.Imp / a - t.Imp * G;
    d(2, 3) = Wm * G;
    d(2, 4) = Dm * xm / a;

    const double lever = t.Imp * Rs - t.Vmp;
    d(3, 0) = 0;
    d(3, 1) = lever * gMinusG;
    d(3, 2) = t.Imp * g + lever * gMinusG * t.Imp / a;
    d(3, 3) = -lever * G;
    d(3, 4) = -lever * gMinusG * (1 + xm) / a;

    d(4, 0) = 1;
    d(4, 1) = -(D5 - I05);
    d(4, 2) = 0;
    d(4, 3) = V2 * G;
    d(4, 4) = D5 * x5 / a;

    // Chain rule to the solver's scale: ∂/∂p = ∂/∂raw · ∂raw/∂p.
    const double scale[N] = {t.Isc, 1.0, t.Voc / t.Isc, 1.0, t.Voc};
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            (*J)(i, j) = d(i, j) * scale[j] / t.Isc;
    if (t.End != TFamilyEnd::None) {
        const int pinned = open ? PRsh : PRs;
        J->row(4).setZero();
        J->col(pinned).setZero();
        (*J)(4, pinned) = 1;
    }
    return J->allFinite();
}

TUnknowns FromScaled(const TTargets& t, const TVec& p)
{
    TUnknowns x{p[PIL] * t.Isc, std::exp(p[PI0]) * t.Isc, p[PRs] * t.Voc / t.Isc,
                std::exp(p[PRsh]) * t.Voc / t.Isc, p[Pa] * t.Voc};
    if (t.End == TFamilyEnd::OpenShunt)
        x.Rsh = std::numeric_limits<double>::infinity();
    if (t.End == TFamilyEnd::NoSeries)
        x.Rs = 0;
    return x;
}

constexpr double RunawayLogShunt = 20.7;  // ln 1e9

// W0(exp(z)) for z > 1: the w with w + ln w = z, by Newton's method from
// the asymptotic z − ln z. Written in z so that exp(z) never overflows.
double LambertWOfExp(double z)
{
    double w = z > 1 ? z - std::log(z) : 1.0;
    for (int i = 0; i < 50; ++i) {
        const double f = w + std::log(w) - z;
        const double next = w - f / (1 + 1 / w);
        const double change = std::fabs(next - w);
        w = next > 0 ? next : w / 2;
        if (change <= 1e-15 * w)
            break;
    }
    return w;
}

}  // namespace

double SaturationRatio(const TBandgap& bandgap, double step)
{
    const double T = TrefK + step;
    const double Eg = bandgap.EgRef * (1 + bandgap.dEgdT * step);
    return std::pow(T / TrefK, 3) * std::exp(bandgap.EgRef / (kBoltzmannEv * TrefK) - Eg / (kBoltzmannEv * T));
}

std::array<double, 5> Residuals(const TTargets& t, const TUnknowns& x)
{
    TVec r;
    std::array<double, 5> out;
    if (!Evaluate(t, ToScaled(t, x), r, nullptr)) {
        out.fill(std::numeric_limits<double>::infinity());
        return out;
    }
    for (int i = 0; i < N; ++i)
        out[static_cast<std::size_t>(i)] = r[i];
    return out;
}

TSolveResult Solve(const TTargets& t, const TUnknowns& start, int maxIterations)
{
    TSolveResult result;
    TUnknowns from = start;
    // The pinned unknown of a family's end: any finite value stands for it.
    if (t.End == TFamilyEnd::OpenShunt || !std::isfinite(from.Rsh))
        from.Rsh = t.Voc / t.Isc;
    if (t.End == TFamilyEnd::NoSeries)
        from.Rs = 0;
    TVec p = ToScaled(t, from);
    p[PRs] = std::max(p[PRs], 0.0);
    TVec r;
    TMat J;
    if (!p.allFinite() || !Evaluate(t, p, r, &J)) {
        result.X = start;
        result.WorstResidual = std::numeric_limits<double>::infinity();
        return result;
    }
    double cost = 0.5 * r.squaredNorm();
    // Levenberg–Marquardt with Marquardt's scaling and Nielsen's update of
    // the damping: far from the solution it takes short gradient-like steps,
    // near it full Newton steps (the system is square, so the solution has
    // zero residual and convergence is quadratic).
    TMat A = J.transpose() * J;
    TVec gradient = J.transpose() * r;
    double mu = 1e-3 * A.diagonal().maxCoeff();
    double nu = 2;
    // Converged: every condition met to a few units of rounding of Isc.
    constexpr double Target = 4e-15;
    int it = 0;
    for (; it < maxIterations; ++it) {
        if (r.cwiseAbs().maxCoeff() <= Target)
            break;
        TVec diag = A.diagonal().cwiseMax(1e-12 * A.diagonal().maxCoeff());
        TMat damped = A;
        damped.diagonal() += mu * diag;
        TVec h = damped.ldlt().solve(-gradient);
        if (!h.allFinite())
            break;
        TVec trial = p + h;
        // Rs ≥ 0: a step across the bound stops on it.
        trial[PRs] = std::max(trial[PRs], 0.0);
        h = trial - p;
        TVec rTrial;
        TMat JTrial;
        bool ok = Evaluate(t, trial, rTrial, &JTrial);
        const double costTrial = ok ? 0.5 * rTrial.squaredNorm() : std::numeric_limits<double>::infinity();
        const double predicted = -(h.dot(gradient) + 0.5 * h.dot(A * h));
        const double rho = predicted > 0 ? (cost - costTrial) / predicted : -1;
        if (ok && costTrial < cost && rho > 0) {
            p = trial;
            r = rTrial;
            J = JTrial;
            cost = costTrial;
            A = J.transpose() * J;
            gradient = J.transpose() * r;
            const double c = 2 * rho - 1;
            mu *= std::max(1.0 / 3.0, 1 - c * c * c);
            nu = 2;
        } else {
            mu *= nu;
            nu *= 2;
            if (!std::isfinite(mu) || mu > 1e300)
                break;
        }
        if (h.norm() <= 1e-16 * (p.norm() + 1e-16) && ok && costTrial >= cost)
            break;
        // A shunt a billion times the module's own scale Voc/Isc conducts
        // nothing the datasheet can show: the iteration is running off
        // towards a negative shunt conductance, where no solution lies.
        if (p[PRsh] > RunawayLogShunt)
            break;
    }
    result.X = FromScaled(t, p);
    result.WorstResidual = r.cwiseAbs().maxCoeff();
    result.Iterations = it;
    result.Converged = result.WorstResidual <= Target * 16;
    result.RsAtBound = p[PRs] == 0;
    return result;
}

namespace {

// Bisection of a function that changes sign on [lo, hi], to a bracket of
// 1e-13 of its start: the members found are polished by Newton's steps.
template <class F>
double Bisect(F f, double lo, double hi)
{
    const bool rising = f(hi) > 0;
    const double width = 1e-13 * (hi - lo);
    for (int it = 0; it < 100 && hi - lo > width; ++it) {
        const double mid = lo + (hi - lo) / 2;
        if (mid <= lo || mid >= hi)
            break;
        ((f(mid) > 0) == rising ? hi : lo) = mid;
    }
    return lo + (hi - lo) / 2;
}

// No shunt: with e2 = Voc/a, e1 = Isc·Rs/a, em = (Vmp + Imp·Rs)/a and
// q = 1 − exp(e1 − e2), conditions 1 and 2 give IL = Isc·(1 − exp(−e2))/q
// and I0 = Isc·exp(−e2)/q, condition 3 reads Isc·(1 − exp(em − e2)) = Imp·q,
// which falls with Rs while e1 < em, and condition 4 is what remains (f4,
// relative to Isc). Rs is solved also where it is negative, so that f4 stays
// continuous in a and its roots are bracketed across the edge of the
// family; the caller keeps the members with Rs ≥ 0.
bool OpenShuntAt(const TTargets& t, double a, TUnknowns& x, double& f4)
{
    const double e2 = t.Voc / a;
    const double RsMax = std::min(t.Vmp / (t.Isc - t.Imp), (t.Voc - t.Vmp) / t.Imp);
    auto f3 = [&](double Rs) {
        const double q = -std::expm1((t.Isc * Rs - t.Voc) / a);
        return -t.Isc * std::expm1((t.Vmp + t.Imp * Rs - t.Voc) / a) - t.Imp * q;
    };
    double RsMin = -t.Voc / t.Isc;
    for (int i = 0; i < 60 && !(f3(RsMin) > 0); ++i)
        RsMin *= 2;
    if (!(f3(RsMin) > 0) || !(f3(RsMax) < 0))
        return false;
    const double Rs = Bisect(f3, RsMin, RsMax);
    const double q = -std::expm1((t.Isc * Rs - t.Voc) / a);
    const double emMinusE2 = (t.Vmp + t.Imp * Rs - t.Voc) / a;
    x = {t.Isc * -std::expm1(-e2) / q, t.Isc * std::exp(-e2) / q, Rs, std::numeric_limits<double>::infinity(), a};
    f4 = ((t.Vmp - t.Imp * Rs) * t.Isc * std::exp(emMinusE2) / (q * a) - t.Imp) / t.Isc;
    return std::isfinite(f4);
}

// No series resistance: IL = Isc; conditions 2 and 3 are linear in
// J = I0·exp(e2) and G = 1/Rsh; condition 4 is what remains. G and J are
// kept also where negative (see above); the caller keeps G ≥ 0, J > 0.
bool NoSeriesAt(const TTargets& t, double a, TUnknowns& x, double& f4)
{
    const double e2 = t.Voc / a, ev = t.Vmp / a;
    const double a11 = -std::expm1(-e2), a12 = t.Voc;
    const double a21 = std::exp(ev - e2) - std::exp(-e2), a22 = t.Vmp;
    const double det = a11 * a22 - a12 * a21;
    const double J = (t.Isc * a22 - a12 * (t.Isc - t.Imp)) / det;
    const double G = (a11 * (t.Isc - t.Imp) - a21 * t.Isc) / det;
    x = {t.Isc, J * std::exp(-e2), 0.0, 1 / G, a};
    f4 = (t.Vmp * (J * std::exp(ev - e2) / a + G) - t.Imp) / t.Isc;
    return std::isfinite(f4) && std::isfinite(J) && std::isfinite(G);
}

bool EndMemberValid(const TTargets& t, const TUnknowns& x)
{
    return t.End == TFamilyEnd::OpenShunt ? x.Rs >= 0 && x.I0 > 0 : x.I0 > 0 && x.Rsh > 0;
}

}  // namespace

std::vector<TUnknowns> FamilyEndMembers(const TTargets& t)
{
    auto at = [&](double a, TUnknowns& x, double& f4) {
        return t.End == TFamilyEnd::OpenShunt ? OpenShuntAt(t, a, x, f4) : NoSeriesAt(t, a, x, f4);
    };
    std::vector<TUnknowns> members;
    constexpr int Points = 64;
    const double lo = t.Voc / 400, ratio = std::pow(400.0, 1.0 / Points);
    double aPrev = 0, fPrev = 0;
    bool havePrev = false;
    for (int i = 0; i <= Points; ++i) {
        const double a = lo * std::pow(ratio, i);
        TUnknowns x{};
        double f = 0;
        const bool ok = at(a, x, f);
        if (ok && havePrev && (f > 0) != (fPrev > 0)) {
            auto g = [&](double aa) {
                TUnknowns xx{};
                double ff = 0;
                return at(aa, xx, ff) ? ff : std::numeric_limits<double>::quiet_NaN();
            };
            const double root = Bisect(g, aPrev, a);
            TUnknowns xr{};
            double fr = 0;
            if (at(root, xr, fr) && EndMemberValid(t, xr))
                members.push_back(xr);
        }
        havePrev = ok;
        aPrev = a;
        fPrev = f;
    }
    return members;
}

double HotOpenCircuit(const TTargets& t, const TUnknowns& x, double step)
{
    const double IL = x.IL + t.Alpha * step;
    const double L = std::log(x.I0 * SaturationRatio(t.Bandgap, step));
    const double a = x.a * (TrefK + step) / TrefK;
    const double G = 1 / x.Rsh;
    double V = t.Voc + t.Beta * step;
    for (int it = 0; it < 100; ++it) {
        const double D = std::exp(L + V / a);
        const double f = IL - (D - std::exp(L)) - V * G;
        const double dV = f / (D / a + G);
        V += dV;
        if (!std::isfinite(V))
            break;
        if (std::fabs(dV) <= 1e-15 * std::fabs(V))
            return V;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

bool MaximumPower(const TUnknowns& x, double V, double I, double& Vm, double& Im)
{
    const double L = std::log(x.I0);
    const double G = 1 / x.Rsh;
    for (int it = 0; it < 100; ++it) {
        const double W = V + I * x.Rs;
        const double D = std::exp(L + W / x.a);
        const double g = D / x.a + G;
        const double f1 = x.IL - (D - x.I0) - W * G - I;
        const double lever = I * x.Rs - V;
        const double f2 = I + lever * g;
        const double dg = D / (x.a * x.a);  // ∂g/∂W
        const double a11 = -g, a12 = -x.Rs * g - 1;
        const double a21 = -g + lever * dg, a22 = 1 + x.Rs * g + lever * x.Rs * dg;
        const double det = a11 * a22 - a12 * a21;
        if (!std::isfinite(det) || det == 0)
            return false;
        const double dV = (-f1 * a22 + f2 * a12) / det;
        const double dI = (-f2 * a11 + f1 * a21) / det;
        V += dV;
        I += dI;
        if (!std::isfinite(V) || !std::isfinite(I))
            return false;
        if (std::fabs(dV) <= 1e-15 * std::fabs(V) && std::fabs(dI) <= 1e-15 * std::fabs(I) + 1e-300) {
            Vm = V;
            Im = I;
            return true;
        }
    }
    Vm = V;
    Im = I;
    return false;
}

double IdealityFromCoefficients(const TTargets& t)
{
    const double T = TrefK;
    const double Eg = t.Bandgap.EgRef;
    const double numerator = t.Beta * T - t.Voc;
    const double denominator = t.Alpha * T / t.Isc - 3 + Eg * t.Bandgap.dEgdT / kBoltzmannEv - Eg / (kBoltzmannEv * T);
    const double a = numerator / denominator;
    return a > 0 && std::isfinite(a) ? a : std::numeric_limits<double>::quiet_NaN();
}

TUnknowns StartFromA(const TTargets& t, double a)
{
    // Near the maximum-power point the diode current of an ideal module
    // follows Isc·exp((V + I·Rs − Voc)/a); with dP/dV = 0 there this gives
    // x = (Vmp + Imp·Rs)/a + 1 as w = W0(exp(Voc/a + 1)), and Rs, Rsh from
    // the two maximum-power conditions.
    const double w = LambertWOfExp(t.Voc / a + 1);
    const double Wm = a * (w - 1);
    double Rs = (Wm - t.Vmp) / t.Imp;
    if (!(Rs >= 0))
        Rs = 0;
    const double shuntCurrent = t.Isc * (1 - 1 / w) - t.Imp;
    double Rsh = shuntCurrent > 0 ? Wm / shuntCurrent : 0;
    // No shunt current left at the maximum-power point, or too much: the
    // approximation does not hold, so start from a shunt far above the
    // module's own scale Voc/Isc.
    if (!(Rsh > 10 * t.Voc / t.Isc) || !std::isfinite(Rsh))
        Rsh = 100 * t.Voc / t.Isc;
    const double IL = (1 + Rs / Rsh) * t.Isc;
    const double I0 = std::max(IL - t.Voc / Rsh, 1e-3 * IL) * std::exp(-t.Voc / a);
    return {IL, I0, Rs, Rsh, a};
}

}  // namespace datasheet_solver
