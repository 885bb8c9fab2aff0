// The lab's shaded module: one module of cells in substrings, each cell at
// its own irradiance, drawn as the grid it is built as. Plain C++, so the
// array page's calculation and geometry are tested without a window.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/array.h"
#include "core/errors.h"
#include "core/module.h"

struct TShadedModule {
    TModuleParameters Module;                 // the whole module at reference conditions
    std::vector<int> Substrings{20, 20, 20};  // cells of each substring, in series order
    int Rows = 10;                            // cells per column of the drawing
    TBreakdown Breakdown;
    TBypassDiode Bypass;
    double Tc = 25;        // cell temperature of every cell, °C
    std::vector<double> G;  // irradiance of each cell in series order, W/m²
};

// A 60-cell crystalline-silicon module of about 250 W in three substrings of
// twenty cells, every cell in full sun at 25 °C.
TShadedModule DefaultShadedModule();

// The array description of the module: each cell's parameters translated to
// its irradiance and the module's temperature. Throws EOutsideModel for an
// irradiance the translation refuses (negative or not finite).
TArrayDescription DescribeShadedModule(const TShadedModule& module);

// One cell's parameters in that description, translated the same way.
TDiodeParameters ShadedCellParameters(const TShadedModule& module, std::size_t cell);

// Where a cell is drawn: columns of Rows cells, the first going down, the
// next up, and so on, as the cells are wired in a module.
struct TGridPosition {
    int Column, Row;
};
TGridPosition CellPosition(const TShadedModule& module, std::size_t cell);
int GridColumns(const TShadedModule& module);

// The cell drawn at (column, row), if any.
std::optional<std::size_t> CellAt(const TShadedModule& module, int column, int row);

// The substring a cell belongs to.
std::size_t SubstringOf(const TShadedModule& module, std::size_t cell);

// The most cells the page draws and solves live: a 156-cell half-cut module
// fits twice over, with cells still large enough to point at.
inline constexpr int MaxShadedCells = 400;

// Cells per column of the drawing for these substrings: the largest count
// from 4 to 12 that divides every substring, so each substring fills whole
// columns (10 for 20, 20, 20; 12 for 24, 24, 24); failing that, a module of
// up to 12 cells in one column, else the largest count from 4 to 12 that
// divides the cells, else 10.
int GridRows(const std::vector<int>& substrings);

// The input of the shading page at fault, and what is wrong with it. The
// page words each problem itself; the message (what()) is the English one.
enum class TShadingInput { Module, Substrings, Temperature };
enum class TShadingProblem {
    NoCounts,         // the substrings box holds no count
    NotACount,        // Text is not a whole number of cells
    MissingCount,     // a comma without a count on one side
    BelowOne,         // a substring of 0 cells
    TooManyCells,     // Count cells, more than MaxShadedCells
    CellsDiffer,      // the substrings hold Count cells, the module Expected
    ParallelStrings,  // the module has Np = Count strings in parallel
    NotANumber,       // Text is not a number of this decimal separator
    OutsideModel,     // the module's translation refuses the temperature
};

class EShadingInput : public Exception {
public:
    ORISELLE_EXCEPTION_NAME(EShadingInput)
    EShadingInput(TShadingInput input, TShadingProblem problem, const std::string& message, std::string text = {},
                  long long count = 0, long long expected = 0)
        : Exception(message), Input(input), Problem(problem), Text(std::move(text)), Count(count),
          Expected(expected) {}

    TShadingInput Input;
    TShadingProblem Problem;
    // The text at fault, the module's box ("Ns", "Np"), or for OutsideModel
    // the translation's own message.
    std::string Text;
    long long Count, Expected;
};

// Returns the cell counts of the substrings box: whole numbers separated by
// commas, blanks or both ("20, 20, 20", "20 20 20"); integers take no
// decimal separator, so a comma always separates. Throws EShadingInput
// (Substrings) for no count, a text that is not a whole number, a comma
// without a count on both sides, a count of 0, or more than MaxShadedCells
// cells in all.
std::vector<int> ReadSubstrings(std::string_view text);

// Returns the cell temperature (°C) of the temperature box's text. Throws
// EShadingInput (Temperature, NotANumber) when ParseNumber refuses it.
double ReadCellTemperature(std::string_view text, char separator);

// Throws EShadingInput (Module) for a module the page cannot draw: Np not
// 1 or Ns above MaxShadedCells; EOutsideModel for one outside its domain.
void CheckModuleForShading(const TModuleParameters& module);

// Returns the shaded module of a module's cells in these substrings at cell
// temperature Tc (°C), drawn in GridRows(substrings) rows. Each cell keeps
// its irradiance from previous when the module has as many cells as
// previous, otherwise every cell starts in full sun (1000 W/m²). Throws
// what CheckModuleForShading throws, and EShadingInput naming the
// substrings (holding other than Ns cells) or the temperature (refused by
// TranslateToCondition at full sun or at a kept irradiance).
TShadedModule ArrangeShadedModule(const TModuleParameters& module, const std::vector<int>& substrings, double Tc,
                                  const TShadedModule& previous);
