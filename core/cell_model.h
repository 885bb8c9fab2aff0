// The single-diode model of a solar cell and the search that solves it for
// the current at one terminal voltage.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>

#include "core/cell.h"
#include "core/trial_steps.h"

struct TSearchMember;  // fast_search.h

// Where the fast search saw d = trial − model cross −tolerance at the last
// voltages (A). Each crossing is written twice, Kept places apart, so the
// newest Kept always lie side by side, newest first, from Latest(): recording
// one is two stores, not a shift of the whole history.
struct TCrossingHistory {
    static constexpr int Kept = 5;
    double Ring[2 * Kept] = {};
    int Newest = 0;  // index of the newest in Ring, below Kept
    int Seen = 0;    // crossings recorded since the last reset, up to Kept

    void Record(double crossing)
    {
        Newest = Newest == 0 ? Kept - 1 : Newest - 1;
        Ring[Newest] = crossing;
        Ring[Newest + Kept] = crossing;
        if (Seen < Kept)
            ++Seen;
    }
    // Records crossings[0] to crossings[Count − 1], in that order.
    template <int Count>
    void Record(const double* crossings)
    {
        static_assert(Count <= Kept);
        const int count = Count;
        Newest = Newest >= count ? Newest - count : Newest + Kept - count;
#pragma GCC unroll Kept
        for (int i = 0; i < count; ++i) {
            const int at = Newest + i < Kept ? Newest + i : Newest + i - Kept;
            Ring[at] = crossings[count - 1 - i];
            Ring[at + Kept] = crossings[count - 1 - i];
        }
        Seen = Seen + count < Kept ? Seen + count : Kept;
    }
    const double* Latest() const { return Ring + Newest; }
};

// The current search.
inline constexpr double SearchStartCurrent = -0.006; // A, trial current at the start
inline constexpr double SearchCeiling = 0.1;         // A, inclusive upper bound of the trial current
inline constexpr double SearchStep = 1e-8;           // A, added after each miss
inline constexpr double SearchTolerance = 1e-6;      // A, strict bound on |trial - model|

// Limits of the model's exponential: at or above ExpOverflowArgument it is
// +infinity (a value, not a failure); at or below ExpUnderflowArgument it is 0.
inline constexpr double ExpOverflowArgument = 709.7822265625;
inline constexpr double ExpUnderflowArgument = -708.39599609375;

// exp(a) with the model's range limits. Never throws. Inline: it sits in
// every model evaluation.
inline double ModelExp(double a)
{
    if (a >= ExpOverflowArgument)
        return HUGE_VAL;
    if (a <= ExpUnderflowArgument)
        return 0.0;
    return std::exp(a);
}

// Model current in A for terminal voltage V (volt) and trial current I (A):
// ((exp(q·Vd/(n·k·T)) − 1)·SaturationCurrent + Vd/Rsh) − Jph·S with
// Vd = V − Rs·I, every named quantity rounded to double as it is formed.
// Throws EZeroDivide, EOverflow or EInvalidOp where the arithmetic fails.
double ModelCurrent(const TCellParameters& parameters, double SaturationCurrent, double V, double I);

// How FindCurrent walks the trial current. Both give bit-identical results
// and failures; Scan is the plain upward scan, kept as the reference, Fast
// jumps over runs of steps where that is provably exact and scans plainly
// elsewhere.
enum class TSearchMethod { Scan, Fast };

// The upward scan of a trial current for one calculation. It keeps its
// position from one voltage to the next, so FindCurrent must be called with
// increasing voltages.
class TCurrentSearch {
public:
    // Throws EOverflow when Jo·S overflows.
    explicit TCurrentSearch(const TCellParameters& parameters, TSearchMethod method = TSearchMethod::Fast);

    // Model current in A that the scan settles on for voltage V (volt): the
    // value of the last model evaluation. Advances the trial current; throws
    // the failures of ModelCurrent.
    double FindCurrent(double V)
    {
        // A voltage that the monotone search solved ahead (fast_search.cpp).
        if (BlockNext < BlockCount && Block.V[BlockNext] == V) [[likely]] {
            Trial = Block.T[BlockNext];
            Model = Block.Model[BlockNext++];
            return Model;
        }
        return Method == TSearchMethod::Fast ? FastFind(V) : Scan(V);
    }

    // For a caller that walks the sweep's voltages in order: the model
    // currents (A) of the voltages from V on that the search has solved
    // together (V first, at least V; the next ones as the sweep adds them),
    // as FindCurrent would give them one by one, and the search stands after
    // the last. The span lasts until the next call.
    std::span<const double> FindCurrents(double V);

    double TrialCurrent() const { return Trial; }
    double SaturationCurrent() const { return Saturation; }
    bool Exhausted() const { return !(Trial <= SearchCeiling); }
    // Model evaluations made so far, including one that failed. The fast
    // search solves sweep voltages a block ahead, so this may include
    // evaluations for voltages not asked for yet.
    std::uint64_t Evaluations() const { return EvaluationCount; }

private:
    double Evaluate(double V, double I);
    double Scan(double V);
    // The fast search, in fast_search.cpp.
    double FastFind(double V);
    double MonotoneFind(double V);
    double MonotoneSearch(double V);
    void SolveBlock(double V);
    void RecordCrossingBelow(double T, double d);
    double MemberTrial(double T0, std::uint64_t k);
    double RangeFind(double V);
    TSearchMember Member(double V, double T0, std::uint64_t k);
    bool Settle(double V, const TSearchMember& member);
    bool Resolve(double V, double T0, const TSearchMember& from, const TSearchMember& to);

    TCellParameters Parameters;
    TSearchMethod Method;
    bool FiniteInputs;       // every input is a finite number
    bool Monotone;           // the fast search may rely on monotone, failure-free evaluations
    double MemberWobble = 0; // A, most the model current can rise from one member to the next when Monotone
    double Saturation;       // Jo·S, A
    double Photo;            // Jph·S, A
    double Trial = SearchStartCurrent;
    double Model = 0;        // result of the last evaluation, A
    std::uint64_t EvaluationCount = 0;
    double GrowthPerMember = 0;    // last seen growth of trial − model from one member to the next, A
    TCrossingHistory Crossings;
    // Sweep voltages solved ahead by the monotone search, served in turn.
    static constexpr int BlockSize = 64;
    struct TBlock {
        double V[BlockSize];      // the voltages
        double T[BlockSize];      // A, the trial current the scan stops at
        double Model[BlockSize];  // A, the model current there
    } Block;
    int BlockCount = 0, BlockNext = 0;
    TRegularRun Run{1, 0, 0, 0};   // the run of trial currents the monotone search last jumped into; empty at first
};
