// The choice between the plain scan and the fast search for one
// calculation.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/cell_model.h"
#include "core/fast_search.h"

// How a calculation walks the trial current. Both give bit-identical results
// and failures; Scan is the plain upward scan, kept as the reference, Fast
// jumps over runs of steps where that is provably exact and scans plainly
// elsewhere.
enum class TSearchMethod { Scan, Fast };

// The current search of one calculation over a grid of voltages, asked in
// increasing order.
class TCurrentSearch {
public:
    // Throws EOverflow when Jo·S overflows.
    TCurrentSearch(const TCellParameters& parameters, const TVoltageGrid& grid,
                   TSearchMethod method = TSearchMethod::Fast);

    // Model current in A that the scan settles on for voltage V (volt).
    double FindCurrent(double V)
    {
        return Fast ? Fast->FindCurrent(V) : ScanCurrent(Parameters, Saturation, V, Plain);
    }

    // The currents of the grid voltages from V on solved together, V first
    // (TFastSearch::FindCurrents); the plain scan hands over V's alone.
    std::span<const double> FindCurrents(double V);

    TScanPosition Position() const { return Fast ? Fast->Position() : Plain; }
    double TrialCurrent() const { return Position().Trial; }
    bool Exhausted() const { return ScanExhausted(Position()); }
    double SaturationCurrent() const { return Saturation; }
    // Model evaluations made so far, including one that failed. The fast
    // search solves grid voltages a block ahead, so this may include
    // evaluations for voltages not asked for yet.
    std::uint64_t Evaluations() const { return Position().Evaluations; }

private:
    TCellParameters Parameters;
    double Saturation;             // Jo·S, A
    TScanPosition Plain;           // the plain scan's position, when it searches
    std::optional<TFastSearch> Fast;
};
