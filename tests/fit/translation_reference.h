// The correction procedures evaluated in quad precision (__float128) from
// the same doubles, straight from their equations: the reference the
// double-double evaluation is measured against.
#pragma once

#include <quadmath.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "fit/translation.h"

using quad = __float128;

struct TQuadPoint {
    quad V, I;
    // The sum of the magnitudes of the terms that make V and I: the scale
    // against which cancellation is measured.
    quad VScale = 0, IScale = 0;
};

inline std::vector<TCurvePoint> SortedByVoltage(std::span<const TCurvePoint> points)
{
    std::vector<TCurvePoint> sorted(points.begin(), points.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const TCurvePoint& a, const TCurvePoint& b) { return a.V < b.V; });
    return sorted;
}

// Isc by the equation of the straight line through the neighbours of 0 V.
inline std::optional<quad> QuadShortCircuitCurrent(std::span<const TCurvePoint> points)
{
    const auto s = SortedByVoltage(points);
    for (std::size_t k = 0; k < s.size(); ++k) {
        if (s[k].V == 0)
            return quad(s[k].I);
        if (s[k].V > 0) {
            if (k == 0)
                return std::nullopt;
            const quad x0 = s[k - 1].V, y0 = s[k - 1].I, x1 = s[k].V, y1 = s[k].I;
            return y0 + (0 - x0) * (y1 - y0) / (x1 - x0);
        }
    }
    return std::nullopt;
}

inline std::optional<quad> QuadOpenCircuitVoltage(std::span<const TCurvePoint> points)
{
    const auto s = SortedByVoltage(points);
    for (std::size_t k = 0; k < s.size(); ++k) {
        if (s[k].I == 0)
            return quad(s[k].V);
        if (s[k].I < 0) {
            if (k == 0)
                return std::nullopt;
            const quad x0 = s[k - 1].I, y0 = s[k - 1].V, x1 = s[k].I, y1 = s[k].V;
            return y0 + (0 - x0) * (y1 - y0) / (x1 - x0);
        }
    }
    return std::nullopt;
}

// The procedure's equations in quad, with Isc1 and Voc1 as given.
inline std::vector<TQuadPoint> QuadTranslate(std::span<const TCurvePoint> points, TOperatingCondition from,
                                             TOperatingCondition to, TTranslationProcedure procedure,
                                             const TTranslationCoefficients& c, TCurveEnds ends)
{
    const quad G1 = from.G, G2 = to.G, T1 = from.Tc, T2 = to.Tc, dT = T2 - T1;
    const quad Isc1 = ends.Isc, Voc1 = ends.Voc;
    std::vector<TQuadPoint> out;
    for (const TCurvePoint& p : points) {
        const quad V1 = p.V, I1 = p.I;
        switch (procedure) {
        case TTranslationProcedure::One: {
            const quad I2 = I1 + Isc1 * (G2 / G1 - 1) + quad(c.Alpha) * dT;
            const quad V2 = V1 - quad(c.Rs) * (I2 - I1) - quad(c.Kappa) * I2 * dT + quad(c.Beta) * dT;
            out.push_back({V2, I2,
                           fabsq(V1) + fabsq(quad(c.Rs) * (I2 - I1)) + fabsq(quad(c.Kappa) * I2 * dT) +
                               fabsq(quad(c.Beta) * dT),
                           fabsq(I1) + fabsq(Isc1 * (G2 / G1 - 1)) + fabsq(quad(c.Alpha) * dT)});
            break;
        }
        case TTranslationProcedure::Two2009:
        case TTranslationProcedure::Two2021: {
            const quad I2 = I1 * (1 + quad(c.AlphaRelative) * dT) * G2 / G1;
            quad irradiance;
            if (procedure == TTranslationProcedure::Two2009) {
                irradiance = quad(c.A) * logq(G2 / G1);
            } else {
                auto f = [&](quad G) {
                    const quad L = logq(quad(1000) / G);
                    return 1 + quad(c.B1) * L + quad(c.B2) * L * L;
                };
                irradiance = f(G1) / f(G2) - 1;
            }
            const quad V2 = V1 + Voc1 * (quad(c.BetaRelative) * dT + irradiance) - quad(c.Rs) * (I2 - I1) -
                            quad(c.Kappa) * I2 * dT;
            out.push_back({V2, I2,
                           fabsq(V1) + fabsq(Voc1 * quad(c.BetaRelative) * dT) + fabsq(Voc1 * irradiance) +
                               fabsq(quad(c.Rs) * (I2 - I1)) + fabsq(quad(c.Kappa) * I2 * dT),
                           fabsq(I2)});
            break;
        }
        case TTranslationProcedure::Four: {
            const quad Ip = I1 + Isc1 * (G2 / G1 - 1);
            const quad Vp = V1 - quad(c.Rs) * (Ip - I1);
            const quad I2 = Ip + quad(c.Alpha) * dT;
            const quad V2 = Vp + dT / (T1 + quad(273.15)) * (Vp - quad(c.Epsilon) * quad(c.Ns));
            out.push_back({V2, I2,
                           fabsq(V1) + fabsq(quad(c.Rs) * (Ip - I1)) +
                               fabsq(dT / (T1 + quad(273.15))) * (fabsq(Vp) + fabsq(quad(c.Epsilon) * quad(c.Ns))),
                           fabsq(I1) + fabsq(Isc1 * (G2 / G1 - 1)) + fabsq(quad(c.Alpha) * dT)});
            break;
        }
        }
    }
    return out;
}

// Procedure 3 in quad with Isc1 and Isc2 as given: the pairs curve 1's
// points find, in their order, with nothing for the unpaired.
inline std::vector<TQuadPoint> QuadInterpolate(const TConditionedCurve& c1, const TConditionedCurve& c2, double Isc1,
                                               double Isc2, double factor)
{
    const auto s = SortedByVoltage(c2.Points);
    const quad a = factor, offset = quad(Isc2) - quad(Isc1);
    std::vector<TQuadPoint> out;
    for (const TCurvePoint& p : c1.Points) {
        const quad I2 = quad(p.I) + offset;
        for (std::size_t k = 0; k + 1 < s.size(); ++k) {
            const quad du = I2 - s[k].I, dw = I2 - s[k + 1].I;
            quad V2;
            if (du == 0)
                V2 = s[k].V;
            else if (dw == 0)
                V2 = s[k + 1].V;
            else if ((du > 0) != (dw > 0))
                V2 = quad(s[k].V) + du * (quad(s[k + 1].V) - s[k].V) / (quad(s[k + 1].I) - s[k].I);
            else
                continue;
            out.push_back({quad(p.V) + a * (V2 - p.V), quad(p.I) + a * offset,
                           fabsq(quad(p.V)) + fabsq(a * V2) + fabsq(a * quad(p.V)),
                           fabsq(quad(p.I)) + fabsq(a * offset)});
            break;
        }
    }
    return out;
}

// The spacing of doubles at x (the smallest subnormal at 0).
inline double UlpAt(quad x)
{
    const double d = std::fabs(double(x));
    if (d == 0)
        return std::numeric_limits<double>::denorm_min();
    return std::nextafter(d, HUGE_VAL) - d;
}

// |actual − exact| in ulps of the exact value.
inline double UlpError(double actual, quad exact)
{
    return double(fabsq(quad(actual) - exact)) / UlpAt(exact);
}

// The double-double promise: |actual − exact| in units of one ulp of the
// exact value plus 2^-100 of the terms' scale (the pair's own precision,
// which shows only where the terms cancel to below 2^-47 of their size),
// plus two ulps of a term holding a rounded logarithm.
inline double PromiseError(double actual, quad exact, quad scale, double logTerm = 0)
{
    const quad unit = quad(UlpAt(exact)) + scale * quad(std::ldexp(1.0, -100)) + (logTerm > 0 ? 2 * quad(UlpAt(logTerm)) : quad(0));
    return double(fabsq(quad(actual) - exact) / unit);
}
