// Double-double arithmetic: a value carried as the unevaluated sum Hi + Lo of
// two doubles (about 106 bits), built from error-free transformations:
// Knuth's two-sum and Dekker's split product. The build assumes no fused
// multiply-add, so products are split. Used where a short formula must come
// out within an ulp of its exact value even when its terms cancel.
#pragma once

#include <cmath>

struct TDoubleDouble {
    double Hi = 0;
    double Lo = 0;
};

namespace double_double_detail {

// s = a + b and its rounding error, for |a| ≥ |b| or a = 0.
inline TDoubleDouble FastTwoSum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

inline void Split(double a, double& hi, double& lo)
{
    constexpr double Splitter = 134217729.0;  // 2^27 + 1
    const double c = Splitter * a;
    hi = c - (c - a);
    lo = a - hi;
}

}  // namespace double_double_detail

// a + b exactly.
inline TDoubleDouble TwoSum(double a, double b)
{
    const double s = a + b;
    const double bVirtual = s - a;
    return {s, (a - (s - bVirtual)) + (b - bVirtual)};
}

// a·b exactly, unless the split leaves the double range (|a| or |b| above
// about 1e300), where the error term is dropped.
inline TDoubleDouble TwoProduct(double a, double b)
{
    const double p = a * b;
    double aHi, aLo, bHi, bLo;
    double_double_detail::Split(a, aHi, aLo);
    double_double_detail::Split(b, bHi, bLo);
    const double error = ((aHi * bHi - p) + aHi * bLo + aLo * bHi) + aLo * bLo;
    return {p, std::isfinite(error) ? error : 0.0};
}

inline TDoubleDouble operator+(TDoubleDouble a, TDoubleDouble b)
{
    using double_double_detail::FastTwoSum;
    TDoubleDouble s = TwoSum(a.Hi, b.Hi);
    const TDoubleDouble t = TwoSum(a.Lo, b.Lo);
    s = FastTwoSum(s.Hi, s.Lo + t.Hi);
    return FastTwoSum(s.Hi, s.Lo + t.Lo);
}

inline TDoubleDouble operator-(TDoubleDouble a) { return {-a.Hi, -a.Lo}; }
inline TDoubleDouble operator-(TDoubleDouble a, TDoubleDouble b) { return a + -b; }

inline TDoubleDouble operator*(TDoubleDouble a, TDoubleDouble b)
{
    const TDoubleDouble p = TwoProduct(a.Hi, b.Hi);
    return double_double_detail::FastTwoSum(p.Hi, p.Lo + (a.Hi * b.Lo + a.Lo * b.Hi));
}

inline TDoubleDouble operator/(TDoubleDouble a, TDoubleDouble b)
{
    // Long division: each quotient digit's remainder formed exactly.
    const double q1 = a.Hi / b.Hi;
    TDoubleDouble r = a - TDoubleDouble{q1} * b;
    const double q2 = r.Hi / b.Hi;
    r = r - TDoubleDouble{q2} * b;
    const double q3 = r.Hi / b.Hi;
    return TDoubleDouble{q1} + TDoubleDouble{q2} + TDoubleDouble{q3};
}

// The double nearest the value (within half an ulp, up to the 2^-106 the
// pair carries).
inline double Rounded(TDoubleDouble a) { return a.Hi + a.Lo; }
