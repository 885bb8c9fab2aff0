// An independent reference for the fit: the single-diode model solved in
// long double by bracketed Newton steps, and its least-squares optimum
// sought by a long-double Levenberg–Marquardt from many random starts in
// other variables (ln I0, ln a, Rs = s², 1/Rsh = t²: the bounds hold by
// construction). Slow and simple on purpose: it shares no code and no start
// with the fit it checks.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "core/diode.h"
#include "fit/fit.h"

namespace fit_test {

using Real = long double;

struct TReferenceDiode {
    Real IL, I0, Rs, G, a;  // G = 1/Rsh
};

// The generator-convention current at V, to long double's last bits.
inline Real ReferenceCurrent(const TReferenceDiode& d, Real V)
{
    const auto f = [&](Real I) {
        const Real vd = V + I * d.Rs;
        return d.IL - d.I0 * std::expm1(vd / d.a) - vd * d.G - I;
    };
    // f falls with I: widen a bracket [lo, hi] with f(lo) > 0 > f(hi).
    Real lo = std::min<Real>(0, d.IL) - 1, hi = d.IL + d.I0 + 1;
    for (int k = 0; k < 4000 && !(f(lo) > 0); ++k)
        lo = 2 * lo - 1;
    for (int k = 0; k < 4000 && !(f(hi) < 0); ++k)
        hi = 2 * hi + 1;
    Real I = std::clamp<Real>(d.IL - V * d.G, lo, hi);
    for (int k = 0; k < 400; ++k) {
        const Real value = f(I);
        if (value == 0)
            return I;
        (value > 0 ? lo : hi) = I;
        const Real vd = V + I * d.Rs;
        const Real slope = -d.I0 * std::exp(vd / d.a) / d.a * d.Rs - d.G * d.Rs - 1;
        Real next = I - value / slope;
        if (!(next > lo && next < hi))
            next = (lo + hi) / 2;
        if (std::fabs(next - I) <= 1e-18L * (std::fabs(I) + 1e-300L) || hi - lo <= 1e-18L * std::fabs(I))
            return next;
        I = next;
    }
    return I;
}

// Sum of squared residuals (model − measured, generator convention).
inline Real ReferenceSquares(const TReferenceDiode& d, std::span<const TIVPoint> points)
{
    Real sum = 0;
    for (const TIVPoint& p : points) {
        const Real r = ReferenceCurrent(d, p.V) + p.I;
        sum += r * r;
    }
    return sum;
}

struct TReferenceOptimum {
    TReferenceDiode Diode;
    Real Rms;  // A
};

namespace detail {

// y = (IL, ln I0, s, t, ln a) with Rs = s², G = t².
inline TReferenceDiode FromY(const std::array<Real, 5>& y)
{
    return {y[0], std::exp(y[1]), y[2] * y[2], y[3] * y[3], std::exp(y[4])};
}

inline bool SolveDamped(std::array<std::array<Real, 5>, 5> A, std::array<Real, 5> b, std::array<Real, 5>& x)
{
    for (int c = 0; c < 5; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 5; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[pivot][c]))
                pivot = r;
        if (A[pivot][c] == 0)
            return false;
        std::swap(A[c], A[pivot]);
        std::swap(b[c], b[pivot]);
        for (int r = c + 1; r < 5; ++r) {
            const Real factor = A[r][c] / A[c][c];
            for (int k = c; k < 5; ++k)
                A[r][k] -= factor * A[c][k];
            b[r] -= factor * b[c];
        }
    }
    for (int c = 4; c >= 0; --c) {
        Real sum = b[c];
        for (int k = c + 1; k < 5; ++k)
            sum -= A[c][k] * x[k];
        x[c] = sum / A[c][c];
    }
    return true;
}

inline Real Refine(std::array<Real, 5>& y, std::span<const TIVPoint> points, int iterations)
{
    const std::size_t m = points.size();
    std::vector<Real> residual(m);
    std::vector<std::array<Real, 5>> J(m);
    const auto evaluate = [&](const std::array<Real, 5>& at, bool jacobian) {
        const TReferenceDiode d = FromY(at);
        Real sum = 0;
        for (std::size_t k = 0; k < m; ++k) {
            const Real V = points[k].V;
            const Real I = ReferenceCurrent(d, V);
            residual[k] = I + points[k].I;
            sum += residual[k] * residual[k];
            if (jacobian) {
                const Real vd = V + I * d.Rs;
                const Real ex = std::exp(vd / d.a);
                const Real denominator = 1 + d.Rs * (d.I0 * ex / d.a + d.G);
                J[k][0] = 1 / denominator;
                J[k][1] = -d.I0 * std::expm1(vd / d.a) / denominator;
                J[k][2] = -I * (d.I0 * ex / d.a + d.G) * 2 * at[2] / denominator;
                J[k][3] = -vd * 2 * at[3] / denominator;
                J[k][4] = d.I0 * ex * vd / d.a / denominator;
            }
        }
        return std::isfinite(sum) ? sum : INFINITY;
    };
    Real value = evaluate(y, true);
    Real lambda = 1e-3L;
    for (int it = 0; it < iterations && std::isfinite(value); ++it) {
        std::array<std::array<Real, 5>, 5> A{};
        std::array<Real, 5> g{};
        for (std::size_t k = 0; k < m; ++k)
            for (int r = 0; r < 5; ++r) {
                g[r] += J[k][r] * residual[k];
                for (int c = 0; c < 5; ++c)
                    A[r][c] += J[k][r] * J[k][c];
            }
        bool improved = false;
        for (int tries = 0; tries < 40 && !improved; ++tries) {
            auto damped = A;
            std::array<Real, 5> b{};
            for (int r = 0; r < 5; ++r) {
                damped[r][r] += lambda * (A[r][r] > 0 ? A[r][r] : 1e-30L);
                b[r] = -g[r];
            }
            std::array<Real, 5> step{};
            if (!SolveDamped(damped, b, step)) {
                lambda *= 10;
                continue;
            }
            std::array<Real, 5> trial = y;
            for (int r = 0; r < 5; ++r)
                trial[r] += step[r];
            const Real trialValue = evaluate(trial, false);
            if (trialValue < value) {
                const Real relative = (value - trialValue) / value;
                y = trial;
                value = evaluate(y, true);
                lambda = std::max<Real>(lambda / 5, 1e-12L);
                improved = true;
                if (relative < 1e-17L)
                    return value;
            } else {
                lambda *= 8;
            }
        }
        if (!improved)
            break;
    }
    return value;
}

}  // namespace detail

// The lowest sum of squares reached from starts random starts (seeded), each
// refined by long-double Levenberg–Marquardt; the best few polished further.
inline TReferenceOptimum ReferenceOptimum(std::span<const TIVPoint> points, int starts = 40, std::uint64_t seed = 1)
{
    double Vmax = 0, Isc = 0, Voc = 0;
    for (const TIVPoint& p : points) {
        Vmax = std::max(Vmax, p.V);
        Isc = std::max(Isc, -p.I);
    }
    for (const TIVPoint& p : points)
        if (p.I < 0)
            Voc = std::max(Voc, p.V);
    if (!(Voc > 0))
        Voc = Vmax;
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    struct TCandidate {
        std::array<Real, 5> y;
        Real value;
    };
    std::vector<TCandidate> candidates;
    for (int s = 0; s < starts; ++s) {
        const Real a = Voc * std::pow(10.0, -2.3 + 2.0 * unit(random));     // 0.005 to 0.5 of Voc
        const Real Rs = s % 5 == 2 || s % 5 == 3 ? 0 : Voc / Isc * 0.3 * unit(random) * unit(random);
        // Starts on either bound and on both: a zero stays zero in these
        // variables, so they search the bound's own face.
        const Real G = s % 5 == 1 || s % 5 == 3 ? 0 : Isc / Voc * std::pow(10.0, -5 + 5 * unit(random));
        const Real IL = Isc * (1 + Rs * G);
        const Real I0 = std::max<Real>(IL - Voc * G, IL * 1e-3L) / std::expm1(Voc / a);
        if (!(I0 > 0) || !std::isfinite(static_cast<double>(std::log(I0))))
            continue;
        std::array<Real, 5> y{IL, std::log(I0), std::sqrt(Rs), std::sqrt(G), std::log(a)};
        const Real value = detail::Refine(y, points, 60);
        candidates.push_back({y, value});
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const TCandidate& x, const TCandidate& y) { return x.value < y.value; });
    TCandidate best{{}, INFINITY};
    for (std::size_t k = 0; k < std::min<std::size_t>(4, candidates.size()); ++k) {
        TCandidate c = candidates[k];
        c.value = detail::Refine(c.y, points, 2000);
        if (c.value < best.value)
            best = c;
    }
    return {detail::FromY(best.y), std::sqrt(best.value / static_cast<Real>(points.size()))};
}

}  // namespace fit_test
