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
