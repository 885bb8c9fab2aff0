// A string of an array: its modules' substrings in series at one current,
// solved for its current at a given array voltage. What a solve works on and
// updates (the cells' warm starts, the last point) is apart from the points
// already solved, which the string's runs read side by side: a run on a
// worker thread solves on a plain copy of the first.
#pragma once

#include <cstddef>
#include <limits>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "core/root_finders.h"
#include "core/substring.h"

// A distinct substring in a string, how many times it stands there, and
// where its cells lie among the string's entries.
struct TStringSub {
    int Sub, Count;
    std::size_t First, Size;
};

// A solved point of a string at an array voltage.
struct TStringPoint {
    double I, dIdV;  // A, A/V
    double d2IdV2;   // A/V², NaN where the string's bend is not known
};

// Where the string's last solve ended: the current and its first three
// derivatives over the voltage, the next solve's start.
struct TLastSolve {
    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    double I = NaN, V = NaN, dIdV = NaN, d2IdV2 = NaN, d3IdV3 = NaN;
};

// What a solve of the string reads and updates.
struct TStringModel {
    std::vector<TStringSub> Subs;
    std::vector<TStringEntry> Entries;  // its substrings' distinct cells, with their warm starts
    double Scale = 1;  // the largest photocurrent of its cells, A: tolerances and steps
    bool Ready = false;
    double Voc = TLastSolve::NaN;
    std::vector<std::pair<double, double>> Knees;  // (current A, string voltage V), one per conducting threshold
    TLastSolve Last;
};

// The string's solved points, which its runs read while they solve.
struct TSolvedPoints {
    std::map<double, TStringPoint> Points;  // solved currents by array voltage
    std::map<double, TStringPoint> Seed;    // the points of the string it replaced, for first guesses
};

struct TString {
    TStringModel Model;
    TSolvedPoints Solved;
};

// The string's current at an array voltage with dV/dI and d²V/dI² there.
struct TStringSolution {
    double I, Slope, Curvature;
    double Third = TLastSolve::NaN;  // d³V/dI³ where known
};

// The cells of one substring entry of the string.
inline std::span<TStringEntry> EntriesOf(TStringModel& string, const TStringSub& entry)
{
    return {string.Entries.data() + entry.First, entry.Size};
}

// The physics of an array's strings over its substrings.
class TStringPhysics {
public:
    TStringPhysics(const TSubstringPhysics& substrings, std::vector<TSubstringModel>& subs, TBypassKind bypass)
        : Substrings(substrings), Subs(subs), Bypass(bypass)
    {
    }

    // The string's voltage at current I with its derivatives; its
    // substrings' knees prepared, so that strings are solved side by side
    // without writing anything they share.
    TValueSlope StringVoltage(TStringModel& string, double I) const;

    // Works out the string's knees and open circuit once (its substrings'
    // knees too, where not yet known), keeping both as solved points.
    void PrepareString(TString& string) const;

    // The string's current at array voltage V, starting from the string's
    // last solve or the solved points around V.
    TStringSolution SolveString(TStringModel& string, const TSolvedPoints& solved, double V) const;

    // The string's current at voltage V and its slope dI/dV, solved once.
    TStringPoint StringCurrent(TString& string, double V) const;

    // Keeps the string's solved point at array voltage V; it also starts
    // the next solve.
    static TStringPoint Remember(TString& string, double V, const TStringSolution& solution);

private:
    const TSubstringPhysics& Substrings;
    std::vector<TSubstringModel>& Subs;
    TBypassKind Bypass;
};
