// Two doubles in one SSE2 register, for the places where the core works on
// two points at once (the fast search's common case, the exact curve's
// compensated step). GCC vector types: the operators apply the scalar
// operation lane by lane, and the core is built without contraction, so a
// pair gives bit for bit what two scalar evaluations would.
#pragma once

#include <cstdint>
#include <cstring>

typedef double TPair __attribute__((vector_size(16)));
typedef std::int64_t TPairMask __attribute__((vector_size(16)));  // all bits set where a comparison holds

// x in both lanes.
inline TPair Pair(double x) { return TPair{x, x}; }

inline TPair Load(const double* p)
{
    TPair r;
    std::memcpy(&r, p, sizeof r);
    return r;
}

inline void Store(double* p, TPair x) { std::memcpy(p, &x, sizeof x); }

// |x| lane by lane: the sign bit cleared.
inline TPair Abs(TPair x) { return (TPair)((TPairMask)x & INT64_MAX); }

// True when the comparison held in both lanes.
inline bool Both(TPairMask m) { return (m[0] & m[1]) != 0; }

// yes where m is set, no elsewhere.
inline TPair Select(TPairMask m, TPair yes, TPair no) { return (TPair)(((TPairMask)yes & m) | ((TPairMask)no & ~m)); }

// The same for one lane, so a template written for both reads alike.
inline double Select(bool m, double yes, double no) { return m ? yes : no; }
