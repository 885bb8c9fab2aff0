// Roots of one-variable functions for the array's solver: a bracketed
// Newton (Halley where the function knows its bend) for falling functions,
// and Brent's method where only values are known.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace root_finders_detail {
inline constexpr double Epsilon = DBL_EPSILON;
inline constexpr double Infinity = std::numeric_limits<double>::infinity();
inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace root_finders_detail

// A function's value at a point with its slope, and its second and third
// derivatives where known.
struct TValueSlope {
    double Value, Slope;
    double Curvature = std::numeric_limits<double>::quiet_NaN();  // the second derivative where known
    double Third = std::numeric_limits<double>::quiet_NaN();      // the third derivative where known
};

// Returns x with fn(x).Value = target, for fn falling in x. lo and hi bound
// the root (either may be infinite), x is the first guess and scale the size
// of x (tolerances and first steps). Newton inside the bracket, bisection
// when it leaves it or stalls; converged when the step left over, judged by
// the curvature seen between the last two slopes, is below an ulp. smooth(x,
// y) says that fn has no kink between x and y: the curvature seen on one side
// of a kink says nothing about the other.
//
// A start outside the bracket (or NaN) is replaced by one inside it. A
// value that is NaN ends the search with NaN, for the caller to refuse:
// iterating on it would only repeat it. bracket, where given, receives the
// last points seen either side of the root with their values.
struct TRootBracket {
    double Lo = -std::numeric_limits<double>::infinity(), Hi = std::numeric_limits<double>::infinity();
    double ValueLo = std::numeric_limits<double>::quiet_NaN(), ValueHi = std::numeric_limits<double>::quiet_NaN();
};

template <class Fn, class Smooth>
double SolveFalling(Fn&& fn, double target, double lo, double hi, double x, double scale, Smooth&& smooth,
                    TRootBracket* bracket = nullptr)
{
    using namespace root_finders_detail;
    double previousX = NaN, previousSlope = NaN;
    double dxOld = Infinity;
    double step = scale;
    TRootBracket seen{lo, hi};
    if (!(x >= lo && x <= hi) || !std::isfinite(x)) {
        if (std::isfinite(lo) && std::isfinite(hi))
            x = lo + (hi - lo) / 2;
        else if (std::isfinite(lo))
            x = lo + scale;
        else if (std::isfinite(hi))
            x = hi - scale;
        else
            x = 0;
    }
    struct TReport {
        TRootBracket& Seen;
        TRootBracket* Out;
        ~TReport()
        {
            if (Out)
                *Out = Seen;
        }
    } report{seen, bracket};
    for (int k = 0; k < 400; ++k) {
        const TValueSlope s = fn(x);
        const double r = s.Value - target;
        if (std::isnan(r))
            return NaN;
        if (r == 0)
            return x;
        if (r > 0) {
            lo = x;
            seen.Lo = x;
            seen.ValueLo = s.Value;
        } else {
            hi = x;
            seen.Hi = x;
            seen.ValueHi = s.Value;
        }
        double dx = -r / s.Slope;
        // Halley's step where the function knows its bend and the step is
        // a small one: one evaluation then often suffices.
        bool halley = false;
        if (std::isfinite(s.Curvature) && std::isfinite(s.Third) && smooth(x, x + dx)) {
            const double bend = dx * s.Curvature / (2 * s.Slope);
            if (std::abs(bend) < 0.1) {
                dx /= 1 + bend;
                halley = true;
            }
        }
        const double next = x + dx;
        const double tolerance = Epsilon * std::max(std::abs(x), scale);
        // At the root already: a step below an ulp may not move x, so it is
        // not judged by the bracket. The step is only as good as the slope,
        // though: next to a leap (a cell that blocks within an ulp of x) the
        // slope is vast and the step tiny while the root lies far off. The
        // slope is trusted where the function's bend, or the slope seen at
        // the last point, says it holds well beyond the step; else the point
        // just beyond the step must lie across the root. Either way the
        // answer stays inside the bracket.
        if (std::abs(dx) <= 2 * tolerance && std::isfinite(x)) {
            const double beyond = x + std::copysign(2 * tolerance, dx);
            const bool bendKnown = std::isfinite(s.Curvature) && smooth(x, beyond);
            const bool slopeHolds =
                bendKnown ? std::abs(s.Curvature / s.Slope) * 4 * tolerance < 0.5
                          : std::isfinite(previousX) && previousX != x && smooth(previousX, beyond) &&
                                std::abs(s.Slope - previousSlope) < 0.5 * std::abs(s.Slope);
            if (slopeHolds || !(beyond > lo && beyond < hi))
                return std::clamp(next, lo, hi);
            const TValueSlope b = fn(beyond);
            const double rb = b.Value - target;
            if (std::isnan(rb))
                return NaN;
            if (rb == 0)
                return beyond;
            if ((rb > 0) != (r > 0)) {
                (rb > 0 ? seen.Lo : seen.Hi) = beyond;
                (rb > 0 ? seen.ValueLo : seen.ValueHi) = b.Value;
                return std::clamp(next, std::min(x, beyond), std::max(x, beyond));
            }
            // The root is farther: the point beyond is on x's side, and the
            // step, now outside the bracket, gives way to bisection or a
            // growing step.
            (r > 0 ? lo : hi) = beyond;
            (r > 0 ? seen.Lo : seen.Hi) = beyond;
            (r > 0 ? seen.ValueLo : seen.ValueHi) = b.Value;
        }
        if (std::isfinite(dx) && next > lo && next < hi && std::abs(dx) < 0.75 * dxOld) {
            // The error left after the step is about (f''/2f')·dx²: f'' as
            // the function gives it, else as seen between the last two slopes.
            // Both are local: the derivatives at x, or the mean bend over the
            // last step, can be far smaller than the bend within this step
            // (a cell leaving reverse bias, where a shunt's straight line
            // meets the diode's exponential; a bypass diode taking over). So
            // the bend is taken as at least the one that changes the slope
            // by its own size over a change of x as large as scale: a step
            // is taken unchecked only where it is that small.
            const double leastBend = 1 / scale;
            if (halley && smooth(x, next)) {
                // The error left after Halley's step is about K·|dx|³ with
                // K = c² − f'''/(6f'), c = f''/(2f').
                const double c = std::max(std::abs(s.Curvature / (2 * s.Slope)), leastBend);
                const double K = c * c + std::abs(s.Third / (6 * s.Slope));
                if (2 * K * std::abs(dx) * dx * dx <= 0.25 * tolerance)
                    return next;
            } else if (smooth(x, next)) {
                double curvature = NaN;
                if (std::isfinite(s.Curvature))
                    curvature = std::abs(s.Curvature / s.Slope) / 2;
                else if (std::isfinite(previousX) && previousX != x && smooth(previousX, next))
                    curvature = std::abs((s.Slope - previousSlope) / ((x - previousX) * s.Slope)) / 2;
                if (std::max(curvature, leastBend) * dx * dx <= 0.25 * tolerance)
                    return next;
            }
            previousX = x;
            previousSlope = s.Slope;
            dxOld = std::abs(dx);
            x = next;
            continue;
        }
        previousX = x;
        previousSlope = s.Slope;
        dxOld = Infinity;
        if (std::isfinite(lo) && std::isfinite(hi)) {
            if (hi - lo <= 4 * Epsilon * std::max({std::abs(lo), std::abs(hi), scale}))
                return lo + (hi - lo) / 2;
            x = lo + (hi - lo) / 2;
        } else {
            step = std::max(step * 2, 2 * std::abs(dx) < Infinity ? 2 * std::abs(dx) : step);
            x = std::isfinite(lo) ? lo + step : hi - step;
        }
    }
    return x;
}

template <class Fn>
double SolveFalling(Fn&& fn, double target, double lo, double hi, double x, double scale)
{
    return SolveFalling(fn, target, lo, hi, x, scale, [](double, double) { return true; });
}

// Returns the root of fn in [a, b] where fn(a) and fn(b) differ in sign
// (Brent's method: inverse quadratic interpolation, secant, bisection),
// to a bracket of tolerance.
template <class Fn>
double BrentRoot(Fn&& fn, double a, double b, double fa, double fb, double tolerance)
{
    using root_finders_detail::Epsilon;
    double c = a, fc = fa, d = b - a, e = d;
    for (int k = 0; k < 200; ++k) {
        if ((fb > 0) == (fc > 0)) {
            c = a;
            fc = fa;
            d = e = b - a;
        }
        if (std::abs(fc) < std::abs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const double tol = 2 * Epsilon * std::abs(b) + tolerance / 2;
        const double mid = (c - b) / 2;
        if (std::abs(mid) <= tol || fb == 0)
            return b;
        if (std::abs(e) >= tol && std::abs(fa) > std::abs(fb)) {
            double p, q, r;
            const double s = fb / fa;
            if (a == c) {
                p = 2 * mid * s;
                q = 1 - s;
            } else {
                q = fa / fc;
                r = fb / fc;
                p = s * (2 * mid * q * (q - r) - (b - a) * (r - 1));
                q = (q - 1) * (r - 1) * (s - 1);
            }
            if (p > 0)
                q = -q;
            else
                p = -p;
            if (2 * p < std::min(3 * mid * q - std::abs(tol * q), std::abs(e * q))) {
                e = d;
                d = p / q;
            } else {
                d = mid;
                e = d;
            }
        } else {
            d = mid;
            e = d;
        }
        a = b;
        fa = fb;
        b += std::abs(d) > tol ? d : (mid > 0 ? tol : -tol);
        fb = fn(b);
    }
    return b;
}
