// A substring: cells in series (each with breakdown, breakdown_cell.h) with
// a bypass diode across them, at a given string current. Identical cells
// are solved once: a substring is its distinct cells and how many of each.
#pragma once

#include <cmath>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "core/array.h"
#include "core/breakdown_cell_solver.h"
#include "core/root_finders.h"

using TComposition = std::vector<std::pair<int, int>>;  // (id, how many), ids ascending

// A distinct substring of an array: its cells and where its bypass diode
// takes over.
struct TSubstringModel {
    TComposition Cells;
    bool KneeReady = false;
    double Knee = std::numeric_limits<double>::infinity();         // string current beyond which the bypass conducts, A
    double ShortCircuit = std::numeric_limits<double>::quiet_NaN();  // the cells' current at zero voltage, A (diode bypass)
};

// A distinct cell of a substring inside a string, with how many there are
// and where its last solve ended.
struct TStringEntry {
    int Cell, Count;
    TWarmCell Warm;
};

// A substring at one string current I.
struct TSubstringState {
    TValueSlope V;      // substring voltage (V), dV/dI (Ω) and, where known, its bend
    bool Conducting;    // I beyond the knee: the bypass diode carries the string
    double CellsI;      // the cells' current, A (the bypass diode carries I − CellsI)
};

// The physics of an array's substrings: its distinct cells, its breakdown
// term and its bypass diode. The cells' warm starts in the entries handed
// in are where each solve starts and what it updates.
class TSubstringPhysics {
public:
    TSubstringPhysics(const std::vector<TCellModel>& cells, double breakdownFraction, const TBypassDiode& bypass)
        : Cells(cells), BreakdownFraction(breakdownFraction), Bypass(bypass)
    {
    }

    // The cells' voltage sum at current I and its derivatives; −infinity
    // where a cell blocks.
    TValueSlope CellsVoltage(std::span<TStringEntry> entries, double I) const;

    // The current at which the cells reach voltage V; scale is the size of
    // the currents (tolerances and first steps).
    double CellsCurrent(std::span<TStringEntry> entries, double V, double scale) const;

    // Works out the substring's knee once.
    void PrepareKnee(TSubstringModel& sub, std::span<TStringEntry> entries, double scale) const;

    // The substring at string current I, its knee prepared. The cells'
    // current is worked out only where cellsCurrent asks for it (else I).
    TSubstringState SubstringAt(const TSubstringModel& sub, std::span<TStringEntry> entries, double I,
                                bool cellsCurrent, double scale) const;

private:
    struct TDiodeSubstring {
        double Ic, V, dVdI;
    };
    TDiodeSubstring DiodeSubstring(const TSubstringModel& sub, std::span<TStringEntry> entries, double I) const;

    const std::vector<TCellModel>& Cells;
    double BreakdownFraction;
    TBypassDiode Bypass;
};
