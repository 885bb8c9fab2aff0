// The lab's shaded module: one module of cells in substrings, each cell at
// its own irradiance, drawn as the grid it is built as. Plain C++, so the
// array page's calculation and geometry are tested without a window.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/array.h"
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
