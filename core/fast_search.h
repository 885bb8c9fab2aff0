// The fast current search: finds the trial current at which the plain scan
// (ScanCurrent in cell_model.h) would stop or fail, with few model
// evaluations, bit for bit. It owns all of its state; the scan knows
// nothing of it.
#pragma once

#include <cstdint>
#include <span>

#include "core/cell_model.h"
#include "core/model_arithmetic.h"
#include "core/trial_steps.h"

// The voltages a caller will ask for, in order: Start, then Start + Step
// added repeatedly while at most End (V). The search solves such voltages
// ahead in blocks; any other voltage is searched on its own.
struct TVoltageGrid {
    double Start;
    double Step;
    double End;
};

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

// One member of the trial sequence of a voltage with its model terms,
// computed without checks.
struct TSearchMember {
    std::uint64_t k;  // additions of the step since the voltage's first trial current
    double T;         // A, trial current
    TModelTerms terms;
};

// True when, for every voltage of the grid and every trial current from the
// start to the ceiling, no model evaluation can fail and trial − model never
// falls from one member to the next by more than the wobble (A) it sets: the
// condition of the monotone search.
bool CertifiesMonotoneSweep(const TCellParameters& parameters, double saturation, const TVoltageGrid& grid,
                            double& wobble);

// True when no member between `from` and `to` (both included, same voltage,
// from.T < to.T) can make the plain scan stop or fail.
bool RangeIsClear(const TCellParameters& parameters, double saturation, double photo, const TSearchMember& from,
                  const TSearchMember& to);

// The fast search of one calculation, in fast_search.cpp. Two searches share
// the work: the monotone search, for parameter sets whose every evaluation
// on the grid is certified failure-free and whose trial − model never falls
// from one member to the next, and the range search for every other set.
// Both give exactly the plain scan's currents, positions and failures.
class TFastSearch {
public:
    // `saturation` is Jo·S in A, as SaturationCurrent gives it.
    TFastSearch(const TCellParameters& parameters, double saturation, const TVoltageGrid& grid);

    // As ScanCurrent from the same position: the model current in A at V.
    double FindCurrent(double V)
    {
        // A voltage that the monotone search solved ahead.
        if (BlockNext < BlockCount && Block.V[BlockNext] == V) [[likely]] {
            Trial = Block.T[BlockNext];
            Model = Block.Model[BlockNext++];
            return Model;
        }
        return Find(V);
    }

    // For a caller that walks the grid's voltages in order: the model
    // currents (A) of the voltages from V on that the search has solved
    // together (V first, at least V), as FindCurrent would give them one by
    // one, and the search stands after the last. The span lasts until the
    // next call.
    std::span<const double> FindCurrents(double V);

    // Where the search stands, as the plain scan would after the same
    // voltages; the evaluations may include some for voltages solved ahead
    // and not asked for yet.
    TScanPosition Position() const { return {Trial, Model, EvaluationCount}; }

private:
    double Find(double V);
    double Scan(double V);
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
    TVoltageGrid Grid;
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
    // Grid voltages solved ahead by the monotone search, served in turn.
    static constexpr int BlockSize = 64;
    struct TBlock {
        double V[BlockSize];      // the voltages
        double T[BlockSize];      // A, the trial current the scan stops at
        double Model[BlockSize];  // A, the model current there
    } Block;
    int BlockCount = 0, BlockNext = 0;
    TRegularRun Run{1, 0, 0, 0};   // the run of trial currents the monotone search last jumped into; empty at first
};
