// What the exact solvers' fast paths share: a solution settled by a
// Newton step whose exponential is carried over from the step before, and
// the grid of anchors such a step starts from.
#pragma once

#include <cmath>

// Where Newton's step has moved the exponential's argument from x0 to x1 by
// a tiny d, exp(x1) = exp(x0)·exp(d), the second factor a short series: far
// cheaper than exp itself, and at most about an ulp from it. The series
// holds for |d| ≤ CarryLimit.
inline constexpr double CarryLimit = 1e-3;

// exp(d) − 1 for |d| ≤ CarryLimit by its Taylor series, cut where the next
// term falls below 1e-21 relative. T is a double or a pair of them.
template <class T>
T Expm1Series(T d)
{
    return d * (1 + d * (1.0 / 2 + d * (1.0 / 6 + d * (1.0 / 24 + d * (1.0 / 120)))));
}

// The index of the grid point nearest x (in grid steps), without a call to
// the library: adding 1.5·2^52 leaves no fraction to round. NaN where
// |x| ≥ 2^51, beyond the grids' reach.
inline double NearestGridIndex(double x)
{
    constexpr double Shift = 0x1.8p52;
    return std::fabs(x) < 0x1p51 ? (x + Shift) - Shift : NAN;
}
