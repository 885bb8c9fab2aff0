// Cells in series and in parallel under uneven sun: a cell driven into
// reverse bias (with Bishop's avalanche breakdown term), substrings of cells
// with a bypass diode across each, modules of substrings, strings of modules
// and an array of strings in parallel. Every cell has its own five
// single-diode parameters, so its own irradiance and temperature, and a
// thin-film cell its recombination loss IL·D2MuTau/(NsVbi − Vd).
//
// Where each part lives: one cell with breakdown in breakdown_cell.h, a
// substring and its bypass diode in substring.h, a string in array_string.h,
// the array (what is kept between solves, what runs side by side) here.
//
// How it is solved. Series elements share their current, parallel ones their
// voltage, and every element is monotone: a cell's voltage falls as its
// current rises, so does a substring's and a string's. A cell's voltage at a
// current is one bracketed Newton solve over Vd; a substring adds its cells'
// voltages (identical cells solved once) and its bypass diode limits it; a
// string adds its substrings'; the array's current at a voltage is the sum of
// its strings' currents, each one bracketed Newton solve over the string's
// current with the string's exact voltage and slope. Nothing is read off a
// sampled curve: every point of the array's curve is solved at its voltage.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/breakdown_cell.h"
#include "core/diode.h"
#include "core/errors.h"
#include "core/module.h"

enum class TBypassKind { Clamp, Diode };

// The diode across each substring. A clamp keeps the substring's voltage at
// or above ForwardVoltage and takes whatever current that needs; a diode
// carries I0·(exp(−V/a) − 1) at substring voltage V.
struct TBypassDiode {
    TBypassKind Kind = TBypassKind::Clamp;
    double ForwardVoltage = -0.5;  // clamp voltage, V (< 0)
    double I0 = 0;                 // diode saturation current, A (> 0)
    double a = 0;                  // diode n·k·T/q, V (> 0)
};

// How the cells are wired: each module is its substrings in series, each
// string ModulesPerString modules in series, the array Strings strings in
// parallel.
struct TArrayLayout {
    std::vector<int> Substrings{20, 20, 20};  // cells in each substring of a module
    int ModulesPerString = 1;
    int Strings = 1;
};

struct TArrayDescription {
    TArrayLayout Layout;
    TBreakdown Breakdown;
    TBypassDiode Bypass;
    // Every cell at its own condition: string by string, in a string module
    // by module, in a module substring by substring.
    std::vector<TDiodeParameters> Cells;
};

// A description that cannot be solved. Field names the value at fault in
// the description's own terms ("layout.substrings[1]", "breakdown.Vbr",
// "cells[17].Rsh"), so a reader of a file can map it to its own path.
class EArrayError : public Exception {
public:
    ORISELLE_EXCEPTION_NAME(EArrayError)
    EArrayError(std::string field, const std::string& message)
        : Exception(field + ": " + message), Field(std::move(field)) {}

    std::string Field;
};

// Throws EArrayError naming the first field that is not usable: counts
// below 1 or a cell count that does not match the layout, a breakdown with
// a < 0, Vbr ≥ 0, m ≤ 0, or a and m for which a cell's current would stop
// falling with its voltage, a clamp voltage ≥ 0, a diode's I0 or a not
// positive, non-finite values; EOutsideModel (CheckDiodeDomain) for a cell
// outside the single-diode model, its Parameter named as "cells[17].Rsh",
// and for its recombination loss with D2MuTau < 0, NsVbi not above D2MuTau
// or no shunt.
void CheckArrayDescription(const TArrayDescription& description);

struct TPowerPoint {
    double V, I, P;  // V, A, W
};

// A bypass diode at the global maximum-power point. Positions count from 0.
struct TBypassState {
    int String, Module, Substring;
    bool Conducting;  // the substring is past its knee: the diode carries the string
    double V;         // substring voltage, V
    double I;         // current through the bypass diode, A
};

// A cell at the global maximum-power point: P = V·I is negative where the
// cell dissipates power instead of delivering it.
struct TCellState {
    double V, I, P;  // V, A, W
};

struct THotSpot {
    bool Exists = false;  // some cell works in reverse bias
    std::size_t Cell = 0;  // index into the description's cells
    int String = 0, Module = 0, CellInModule = 0;
    double Power = 0;  // power the cell dissipates, W (> 0)
};

struct TArrayResult {
    // The curve from short circuit to open circuit, voltages ascending, each
    // point solved; the knees and the local maxima are among the points.
    std::vector<double> V, I;  // V, A
    std::vector<double> Knees;  // voltages where a bypass diode switches, ascending, V
    double Isc = 0, Voc = 0;    // A, V
    TPowerPoint Maximum{};      // the global maximum-power point
    std::vector<TPowerPoint> LocalMaxima;  // every local maximum of V·I, ascending voltage, the global one included
    std::vector<TBypassState> Bypasses;    // every substring of every module, at the global maximum
    std::vector<TCellState> Cells;         // every cell at the global maximum, in the description's order
    THotSpot HotSpot;                      // the cell that dissipates most at the global maximum
};

// Solves an array, keeping what it solved for the next call: after one
// cell's change only that cell's string is solved again, and identical cells,
// substrings and strings are solved once.
class TArraySolver {
public:
    // Throws EArrayError for a description CheckArrayDescription refuses.
    explicit TArraySolver(TArrayDescription description);
    ~TArraySolver();
    TArraySolver(TArraySolver&&) noexcept;
    TArraySolver& operator=(TArraySolver&&) noexcept;

    const TArrayDescription& Description() const;

    // Replaces one cell's parameters (index into the description's cells).
    // Throws EArrayError for an index beyond the cells, EOutsideModel naming
    // the cell's parameter for a cell outside the model, leaving the array
    // as it was.
    void SetCell(std::size_t index, const TDiodeParameters& cell);
    // Replaces every cell's parameters. Throws as SetCell does, before
    // anything is changed.
    void SetCells(std::span<const TDiodeParameters> cells);

    // The curve and its figures at the present cells.
    TArrayResult Solve();

    // How many threads solve strings side by side (0: as many as the
    // machine has cores, the default). The result is the same to the last
    // bit for every count.
    void SetThreads(unsigned count);

private:
    struct TState;
    std::unique_ptr<TState> State;
};

// One cell of a module: the module's reference parameters shared out over
// its Ns cells in series (a_ref, Rs, Rsh_ref, Area and a PVsyst module's
// Rsh_0 and d2mutau divided by Ns).
TModuleParameters CellOfModule(const TModuleParameters& module);

// The array's curve and figures; throws EArrayError as CheckArrayDescription.
TArrayResult SolveArray(const TArrayDescription& description);
