// Exact jumps along the trial current's sequence T, T + s, (T + s) + s, …
// where every addition of the step s is rounded to double. Within one binade
// (all values sharing one exponent, so one spacing u) adding s always adds
// the same multiple of u, unless s/u ends in exactly one half (a tie, whose
// rounding depends on the last bit); so k such additions equal one addition
// of k times that increment, which is exact. Near a binade boundary, at zero
// and in a tie binade the walk takes single additions.
#pragma once

#include <cstdint>

// The k-th member of the sequence starting at T with step s > 0: the value
// of k repeated roundings T = T + s, computed in O(binades crossed).
double AdvanceTrial(double T, double s, std::uint64_t k);

// How many members of the sequence starting at T (T itself counted as the
// 0th) are at most limit; 0 when T > limit.
std::uint64_t TrialsUpTo(double T, double s, double limit);

// A stretch of the sequence on which every addition of the step adds the
// same exact increment: its members are First + j·Increment for j from 0 to
// Steps, each sum exact. Steps is 0 where single additions are needed.
struct TRegularRun {
    double First;
    double Increment;
    std::uint64_t Steps;
    double Last;  // First + Steps·Increment
};

// The run of the sequence with step s > 0 that starts at T.
TRegularRun RegularRunFrom(double T, double s);

// Member k of the sequence from T0 when T0 and that member both lie on
// `run` (T0 a member of the same sequence): one multiplication and one
// addition, exact. Returns false, leaving T alone, when they do not.
inline bool JumpWithinRun(const TRegularRun& run, double T0, std::uint64_t k, double& T)
{
    // k ≤ Steps keeps k·Increment exact, and then so is the sum up to Last.
    if (!(k <= run.Steps && T0 >= run.First))
        return false;
    const double jumped = T0 + static_cast<double>(k) * run.Increment;
    if (!(jumped <= run.Last))
        return false;
    T = jumped;
    return true;
}
