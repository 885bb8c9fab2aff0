// exp and log on four doubles at once, for the places that solve many cells
// side by side. GCC vector types, built without contraction: each lane gets
// the bits a lone double gets (the double overloads run the same code on
// one lane), so a value depends neither on its lane nor on the width of the
// registers the code was built for. Everything here is inlined into its
// caller, so that a caller built for wider registers (a target clone) gets
// them throughout. Both are within about an ulp of the true value over the
// whole double range, with the C library's results at the edges: exp
// overflows to +infinity and underflows through the subnormals to 0, log
// gives −infinity at 0 and NaN below it.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

inline constexpr int LaneCount = 4;

typedef double TLanes __attribute__((vector_size(8 * LaneCount)));
typedef std::int64_t TLaneMask __attribute__((vector_size(8 * LaneCount)));  // all bits set where a comparison holds
typedef std::uint64_t TUnsignedLanes __attribute__((vector_size(8 * LaneCount)));

[[gnu::always_inline]] inline TLanes Lanes(double x) { return TLanes{} + x; }

// yes where m is set, no elsewhere.
[[gnu::always_inline]] inline TLanes Select(TLaneMask m, TLanes yes, TLanes no) { return (TLanes)(((TLaneMask)yes & m) | ((TLaneMask)no & ~m)); }

// |x| lane by lane: the sign bit cleared.
[[gnu::always_inline]] inline TLanes Abs(TLanes x) { return (TLanes)((TLaneMask)x & INT64_MAX); }

[[gnu::always_inline]] inline bool Any(TLaneMask m)
{
    std::int64_t any = 0;
    for (int i = 0; i < LaneCount; ++i)
        any |= m[i];
    return any != 0;
}

namespace lane_math_detail {

// ln 2 split so that k·Ln2Hi is exact for |k| < 2^20: Ln2Hi is ln 2 cut to
// 32 significant bits, Ln2Lo the double nearest to ln 2 − Ln2Hi.
inline constexpr double Ln2Hi = 0x1.62e42feep-1;
inline constexpr double Ln2Lo = 0x1.a39ef35793c76p-33;
inline constexpr double InvLn2 = 0x1.71547652b82fep0;
// Adding and subtracting 1.5·2^52 rounds a double below 2^51 to an integer
// (to nearest, ties to even), which then sits in the low bits.
inline constexpr double RoundingShift = 0x1.8p52;

// 2^k for an integer −1022 ≤ k ≤ 1023, built from its exponent bits: k +
// 1.5·2^52 holds k in its low bits. Only operations SSE2 has on 64-bit
// lanes (add, subtract, shift left) are used.
[[gnu::always_inline]] inline TLanes PowerOfTwo(TLanes k)
{
    return (TLanes)(((TLaneMask)(k + RoundingShift) - (TLaneMask)Lanes(RoundingShift) + 1023) << 52);
}

}  // namespace lane_math_detail

// e^x lane by lane.
[[gnu::always_inline]] inline TLanes LaneExp(TLanes x)
{
    using namespace lane_math_detail;
    // Beyond ±746 the result is 0 or infinite either way; clamping keeps k
    // small enough for the two-step scaling below. NaN is put back last.
    const TLanes clamped = Select(x > 746.0, Lanes(746.0), Select(x < -746.0, Lanes(-746.0), x));
    // x = k·ln 2 + r with |r| ≤ ln 2 / 2.
    const TLanes k = (clamped * InvLn2 + RoundingShift) - RoundingShift;
    const TLanes r = (clamped - k * Ln2Hi) - k * Ln2Lo;
    // e^r by its Taylor series to r^13 (the first term left out is below
    // 5e-18 of the sum for |r| ≤ 0.35): 1 + r + r²·p, p summed in Estrin's
    // pairs, so that the chain of dependent operations stays short.
    const TLanes r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const TLanes q0 = 1.0 / 2 + (1.0 / 6) * r, q1 = 1.0 / 24 + (1.0 / 120) * r;
    const TLanes q2 = 1.0 / 720 + (1.0 / 5040) * r, q3 = 1.0 / 40320 + (1.0 / 362880) * r;
    const TLanes q4 = 1.0 / 3628800 + (1.0 / 39916800) * r, q5 = 1.0 / 479001600 + (1.0 / 6227020800) * r;
    const TLanes p = ((q0 + q1 * r2) + (q2 + q3 * r2) * r4) + (q4 + q5 * r2) * r8;
    // 1 + r + r²·p: the small part summed first, then the 1.
    const TLanes expR = 1.0 + (r + r2 * p);
    // 2^k in two factors, each a normal double for −1076 ≤ k ≤ 1076: the
    // product rounds once, also where the result is subnormal or overflows.
    const TLanes half = (k * 0.5 + RoundingShift) - RoundingShift;
    const TLanes result = expR * PowerOfTwo(half) * PowerOfTwo(k - half);
    return Select(x != x, x, result);
}

// ln x lane by lane.
[[gnu::always_inline]] inline TLanes LaneLog(TLanes x)
{
    using namespace lane_math_detail;
    // Subnormals are scaled into the normal range first.
    const TLaneMask tiny = x < 0x1p-1022;
    const TLanes scaled = Select(tiny, x * 0x1p54, x);
    const TLaneMask bits = (TLaneMask)scaled;
    // The biased exponent as a double: its 11 bits put into the mantissa of
    // 2^52, which is then taken away.
    const TLaneMask biased = (TLaneMask)((TUnsignedLanes)bits >> 52) & 0x7ff;
    TLanes e = (TLanes)(biased | (TLaneMask)Lanes(0x1p52)) - (0x1p52 + 1023);
    e = Select(tiny, e - 54.0, e);
    // The mantissa m in [1, 2); above √2 it is halved, so m in [√½, √2).
    TLanes m = (TLanes)((bits & 0x000fffffffffffffLL) | 0x3ff0000000000000LL);
    const TLaneMask high = m > 0x1.6a09e667f3bcdp0;
    m = Select(high, m * 0.5, m);
    e = Select(high, e + 1.0, e);
    // ln(1 + f) = f − (f²/2 − s·(f²/2 + R)), s = f/(2 + f), with
    // R = 2s²/3 + 2s⁴/5 + … + 2s²²/23 (= 2·atanh(s)/s − 2 to 1e-18), in
    // Estrin's pairs as in LaneExp: f is exact and the correction is below
    // f²/2, so the rounding stays within about an ulp.
    const TLanes f = m - 1.0;  // exact for m in [½, 2]
    const TLanes s = f / (2.0 + f);
    const TLanes z = s * s;
    const TLanes z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    const TLanes q0 = 2.0 / 3 + (2.0 / 5) * z, q1 = 2.0 / 7 + (2.0 / 9) * z;
    const TLanes q2 = 2.0 / 11 + (2.0 / 13) * z, q3 = 2.0 / 15 + (2.0 / 17) * z;
    const TLanes q4 = 2.0 / 19 + (2.0 / 21) * z, q5 = Lanes(2.0 / 23);
    const TLanes R = z * (((q0 + q1 * z2) + (q2 + q3 * z2) * z4) + (q4 + q5 * z2) * z8);
    const TLanes halfSquare = 0.5 * f * f;
    const TLanes result = e * Ln2Hi - ((halfSquare - (s * (halfSquare + R) + e * Ln2Lo)) - f);
    // 0 gives −infinity, +infinity itself, below 0 and NaN give NaN.
    const double inf = __builtin_inf();
    return Select(x == 0.0, Lanes(-inf), Select(x == inf, x, Select(x > 0.0, result, Lanes(__builtin_nan("")))));
}

// The same on one double: the bits it gets as a lane.
inline double LaneExp(double x) { return LaneExp(Lanes(x))[0]; }
inline double LaneLog(double x) { return LaneLog(Lanes(x))[0]; }

[[gnu::always_inline]] inline TLanes LoadLanes(const double* p)
{
    TLanes r;
    std::memcpy(&r, p, sizeof r);
    return r;
}

// The lanes from LaneCount values, read one by one into registers.
template <std::size_t... K>
[[gnu::always_inline]] inline TLanes GatherAt(const double* values, std::index_sequence<K...>)
{
    return TLanes{values[K]...};
}
[[gnu::always_inline]] inline TLanes Gather(const double* values) { return GatherAt(values, std::make_index_sequence<LaneCount>{}); }

// A field of LaneCount structures, the same way.
template <class T, std::size_t... K>
[[gnu::always_inline]] inline TLanes GatherAt(const T* const* items, double T::*field, std::index_sequence<K...>)
{
    return TLanes{(items[K]->*field)...};
}
template <class T>
[[gnu::always_inline]] inline TLanes Gather(const T* const* items, double T::*field)
{
    return GatherAt(items, field, std::make_index_sequence<LaneCount>{});
}

// 0, 1, … in the lanes.
template <std::size_t... K>
[[gnu::always_inline]] inline TLanes LaneIndicesAt(std::index_sequence<K...>)
{
    return TLanes{static_cast<double>(K)...};
}
[[gnu::always_inline]] inline TLanes LaneIndices() { return LaneIndicesAt(std::make_index_sequence<LaneCount>{}); }
