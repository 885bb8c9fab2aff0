#include "core/trial_steps.h"

#include <bit>
#include <cmath>

namespace {

// A stretch of the sequence from T on in which each addition adds the same
// exact increment.
struct TRun {
    double Increment;     // exact value of (T + s) − T on the stretch
    std::uint64_t Steps;  // additions that stay on the stretch; 0 if none
};

constexpr std::int64_t Two52 = std::int64_t{1} << 52;
constexpr std::int64_t Two53 = std::int64_t{1} << 53;

TRun RegularRun(double T, double s)
{
    const auto bits = std::bit_cast<std::uint64_t>(T);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    // Zero, subnormal and tiny values (whose spacing would be subnormal),
    // infinities and NaN: single steps.
    if (biased <= 52 || biased == 0x7FF)
        return {0, 0};
    const double u = std::bit_cast<double>(static_cast<std::uint64_t>(biased - 52) << 52);  // spacing of the binade
    const double units = s / u;  // exact: u is a power of two
    const double whole = std::floor(units);
    if (units - whole == 0.5)
        return {0, 0};  // a tie: the rounding depends on T's last bit
    const double r = units - whole < 0.5 ? whole : whole + 1;  // increment in units of u
    // Written so that a NaN or infinity (s/u beyond the double range) also bails out.
    if (!(r >= 1 && r < static_cast<double>(Two52)))
        return {0, 0};
    const auto ri = static_cast<std::int64_t>(r);
    const auto t = static_cast<std::int64_t>((bits & (Two52 - 1)) | Two52);  // |T| / u, in [2^52, 2^53)
    std::int64_t steps;
    if (T > 0) {
        // Growing magnitude: after each step the exact sum must stay below
        // the binade's top, which holds while T_j + increment ≤ 2^(e+1) − u.
        steps = (Two53 - 1 - t) / ri;
    } else {
        // Shrinking magnitude: the exact |T_j| − s must stay at or above 2^e,
        // which holds while |T_j| − increment ≥ 2^e + u.
        steps = (t - Two52 - 1) / ri;
    }
    if (steps <= 0)
        return {0, 0};
    return {r * u, static_cast<std::uint64_t>(steps)};
}

}  // namespace

TRegularRun RegularRunFrom(double T, double s)
{
    const TRun run = RegularRun(T, s);
    if (run.Steps == 0)
        return {T, 0, 0, T};
    return {T, run.Increment, run.Steps, T + static_cast<double>(run.Steps) * run.Increment};
}

double AdvanceTrial(double T, double s, std::uint64_t k)
{
    while (k > 0) {
        const TRun run = RegularRun(T, s);
        if (run.Steps == 0) {
            const double next = T + s;
            if (next == T)
                return T;  // s is below half a spacing here: the sequence stands still
            T = next;
            --k;
            continue;
        }
        const std::uint64_t j = k < run.Steps ? k : run.Steps;
        // j·increment < 2^53·u is exact, and so is the sum, which lands on
        // the binade's grid.
        T = T + static_cast<double>(j) * run.Increment;
        k -= j;
    }
    return T;
}

std::uint64_t TrialsUpTo(double T, double s, double limit)
{
    std::uint64_t count = 0;
    while (T <= limit) {
        ++count;  // T itself
        const TRun run = RegularRun(T, s);
        if (run.Steps == 0) {
            T = T + s;
            continue;
        }
        const double end = T + static_cast<double>(run.Steps) * run.Increment;
        if (end <= limit) {
            // The whole run fits; its last member is counted as the next T.
            count += run.Steps - 1;
            T = end;
            continue;
        }
        // The limit lies inside the run: count the members T + j·increment
        // ≤ limit for j ≥ 1. Both are on the binade's grid or the limit lies
        // above T's binade, so the quotient of their difference is exact
        // enough to floor; confirm against the exact members.
        auto j = static_cast<std::uint64_t>(std::floor((limit - T) / run.Increment));
        if (j > run.Steps)
            j = run.Steps;
        while (j > 0 && T + static_cast<double>(j) * run.Increment > limit)
            --j;
        while (j < run.Steps && T + static_cast<double>(j + 1) * run.Increment <= limit)
            ++j;
        return count + j;
    }
    return count;
}
