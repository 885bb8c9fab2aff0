// Random parameter sets from every region of the double range, and their
// description in failure messages. Shared by the tests that run whole
// calculations on random sets.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "core/cell_model.h"

// The most model evaluations the fast search may make in one sweep of any
// set: about 1 % of a plain scan's single run from the start current to the
// ceiling (10,600,001 members).
inline constexpr std::uint64_t SweepEvaluationLimit = 100000;

enum class TRegion { Realistic, Zero, Negative, Tiny, Subnormal, Large, Huge, Limit };

// Draws parameter sets. Each set first picks how often its fields leave the
// realistic range, so that some sets are wholly realistic, most have one or
// two odd fields, and some are odd throughout. An odd field is zero of
// either sign, the realistic value negated, tiny, subnormal, large, huge or
// at a limit of the double range, with a random sign.
class TParameterDraw {
public:
    explicit TParameterDraw(std::uint64_t seed) : Random(seed) {}

    TCellParameters Next()
    {
        static const double OddShare[] = {0.0, 0.1, 0.25, 0.5, 1.0};
        OddChance = OddShare[std::uniform_int_distribution<std::size_t>(0, std::size(OddShare) - 1)(Random)];
        return Fields();
    }

    // A set with every field in its realistic range.
    TCellParameters NextRealistic()
    {
        OddChance = 0;
        return Fields();
    }

private:
    TCellParameters Fields()
    {
        TCellParameters p;
        p.S = Field(LogUniform(-1.5, 0.5));
        p.Jo = Field(LogUniform(-17, -6));
        p.Jph = Field(Uniform(0, 0.03));
        p.Rs = Field(LogUniform(-2, 3.5));
        p.Rsh = Field(LogUniform(0, 6));
        p.n = Field(Uniform(0.5, 3));
        p.T = Field(Uniform(150, 450));
        return p;
    }

    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(Random); }
    double LogUniform(double lo, double hi) { return std::pow(10.0, Uniform(lo, hi)); }
    double Sign() { return Uniform(0, 1) < 0.5 ? -1.0 : 1.0; }

    double Field(double realistic)
    {
        if (Uniform(0, 1) >= OddChance)
            return realistic;
        const auto region = static_cast<TRegion>(std::uniform_int_distribution<int>(1, 7)(Random));
        switch (region) {
        case TRegion::Zero:
            return Sign() * 0.0;
        case TRegion::Negative:
            return -realistic;
        case TRegion::Tiny:  // small enough that 1/x or exp(x/…) leaves the range
            return Sign() * LogUniform(-307, -4);
        case TRegion::Subnormal: {
            const auto units = std::uniform_int_distribution<std::uint64_t>(1, (std::uint64_t{1} << 52) - 1)(Random);
            return Sign() * std::numeric_limits<double>::denorm_min() * static_cast<double>(units);
        }
        case TRegion::Large:  // currents that leave the chart, or its 64-bit pixel range
            return Sign() * LogUniform(1, 20);
        case TRegion::Huge:   // products that overflow
            return Sign() * LogUniform(20, 308);
        case TRegion::Limit: {
            static const double Limits[] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                                            std::numeric_limits<double>::denorm_min(), 1.0};
            return Sign() * Limits[std::uniform_int_distribution<std::size_t>(0, std::size(Limits) - 1)(Random)];
        }
        case TRegion::Realistic:
            break;
        }
        return realistic;
    }

    std::mt19937_64 Random;
    double OddChance = 0;
};

// The set as it can be typed back, every value to the last bit.
inline std::string Describe(const TCellParameters& p)
{
    char text[256];
    std::snprintf(text, sizeof text, "S=%.17g Jo=%.17g Jph=%.17g Rs=%.17g Rsh=%.17g n=%.17g T=%.17g", p.S, p.Jo, p.Jph,
                  p.Rs, p.Rsh, p.n, p.T);
    return text;
}
