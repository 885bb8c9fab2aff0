/*
 * Builds the model of a partly shaded module whose cells form one series string, folded into a
 * grid for drawing. Text for the substrings and the temperature is parsed and checked, then
 * combined with the module's parameters and the previous state into a new arrangement. A cell's
 * index along the string is the shared key: it selects its irradiance in G, its grid position and
 * its substring. For a calculation, each cell's diode parameters are derived from the module's at
 * that cell's own irradiance and the common temperature. Input errors are thrown as EShadingInput
 * naming the box concerned.
 */
#include "lab/array_model.h"

#include <algorithm>
#include <numeric>

#include "text/number_text.h"
#include "text/safe_text.h"

namespace {

[[noreturn]] void FailSubstrings(TShadingProblem problem, const std::string& what, std::string text = {},
                                 long long count = 0)
{
    throw EShadingInput(TShadingInput::Substrings, problem, "the substrings box: " + what, std::move(text), count);
}

// A line break is not a blank here, so it becomes part of a count and is refused as not a number.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

TShadedModule DefaultShadedModule()
{
    TShadedModule m;
    m.Module = {};
    m.Module.IL_ref = 9.0;
    m.Module.I0_ref = 5e-11;
    m.Module.Rs = 0.24;
    m.Module.Rsh_ref = 360;
    m.Module.a_ref = 1.65;
    m.Module.AlphaIsc = 0.0045;
    m.Module.Ns = 60;
    // One irradiance per cell, so the length has to agree with Ns above.
    m.G.assign(60, 1000.0);
    return m;
}

TArrayDescription DescribeShadedModule(const TShadedModule& module)
{
    TArrayDescription d;
    d.Layout = {module.Substrings, 1, 1};
    d.Breakdown = module.Breakdown;
    d.Bypass = module.Bypass;
    d.Cells.reserve(module.G.size());
    // Cells are appended in the order of G, so index k means the same cell in the description and
    // in the module.
    for (std::size_t k = 0; k < module.G.size(); ++k)
        d.Cells.push_back(ShadedCellParameters(module, k));
    return d;
}

TDiodeParameters ShadedCellParameters(const TShadedModule& module, std::size_t cell)
{
    // The module is first reduced to one cell, then moved to that cell's condition; at() throws
    // for an index beyond G.
    return TranslateToCondition(CellOfModule(module.Module), {module.G.at(cell), module.Tc});
}

int GridColumns(const TShadedModule& module)
{
    const auto cells = static_cast<int>(module.G.size());
    // Division rounded up, so a partly filled last column counts: 62 cells in 10 rows give 71 / 10
    // = 7 columns. Rows must be at least 1.
    return (cells + module.Rows - 1) / module.Rows;
}

TGridPosition CellPosition(const TShadedModule& module, std::size_t cell)
{
    const int index = static_cast<int>(cell);
    const int column = index / module.Rows, step = index % module.Rows;
    // The string runs down even columns and up odd ones, so consecutive cells stay neighbours.
    // With 10 rows, cell 9 is at column 0, row 9, and cell 10 beside it at column 1, row 9.
    return {column, column % 2 == 0 ? step : module.Rows - 1 - step};
}

std::optional<std::size_t> CellAt(const TShadedModule& module, int column, int row)
{
    // Negative coordinates are refused before the index is cast to an unsigned type.
    if (column < 0 || row < 0 || row >= module.Rows || column >= GridColumns(module))
        return std::nullopt;
    // The inverse of CellPosition: the same reversal of odd columns turns a row back into a step
    // along the string.
    const int step = column % 2 == 0 ? row : module.Rows - 1 - row;
    const auto cell = static_cast<std::size_t>(column * module.Rows + step);
    // The last column may be only partly filled: with 62 cells in 10 rows, column 6, row 2 gives
    // index 62, which is no cell.
    if (cell >= module.G.size())
        return std::nullopt;
    return cell;
}

std::size_t SubstringOf(const TShadedModule& module, std::size_t cell)
{
    std::size_t first = 0;
    for (std::size_t k = 0; k < module.Substrings.size(); ++k) {
        // first becomes the index just past substring k. For 20, 20, 20, cell 20 is not below 20
        // but is below 40, so it belongs to substring 1.
        first += static_cast<std::size_t>(module.Substrings[k]);
        if (cell < first)
            return k;
    }
    return module.Substrings.size() - 1;
}

int GridRows(const std::vector<int>& substrings)
{
    const auto largestDivisor = [](int n) {
        // Counting down prefers the tallest grid that divides evenly.
        for (int rows = 12; rows >= 4; --rows)
            if (n % rows == 0)
                return rows;
        return 0;
    };
    int common = 0, cells = 0;
    for (int n : substrings) {
        // gcd(0, n) is n, so the first count seeds the divisor.
        common = std::gcd(common, n);
        cells += n;
    }
    // A divisor common to all substrings lets each fill whole columns: 20, 20, 20 gives 10 rows
    // and two columns apiece.
    if (const int rows = largestDivisor(common))
        return rows;
    if (cells <= 12)
        return std::max(cells, 1);
    // Failing that, at least the grid is a full rectangle: 20 and 22 share only 2, but their 42
    // cells fit 7 rows by 6 columns.
    if (const int rows = largestDivisor(cells))
        return rows;
    return 10;
}

std::vector<int> ReadSubstrings(std::string_view text)
{
    std::vector<int> counts;
    long long cells = 0;
    // Starting as true refuses a leading comma as well as a doubled one. Blanks leave it alone, so
    // they may surround a comma or separate counts by themselves.
    bool commaPending = true;  // at the start, or after a comma: a count must follow
    bool afterComma = false;
    std::size_t k = 0;
    while (k < text.size()) {
        const char c = text[k];
        if (IsBlank(c)) {
            ++k;
            continue;
        }
        if (c == ',') {
            if (commaPending)
                FailSubstrings(TShadingProblem::MissingCount, "a comma needs a count on either side");
            commaPending = afterComma = true;
            ++k;
            continue;
        }
        // One count: everything up to the next blank or comma.
        const std::size_t end = std::min(text.find_first_of(" \t,", k), text.size());
        const std::string_view word = text.substr(k, end - k);
        // A minus sign before digits is a count below 1, not a stray character.
        const bool negative = word.size() > 1 && word[0] == '-';
        long long n = 0;
        for (char digit : negative ? word.substr(1) : word) {
            if (digit < '0' || digit > '9')
                FailSubstrings(TShadingProblem::NotACount,
                               "\"" + ShortenedField(word) + "\" is not a whole number of cells",
                               std::string(word));
            // Counted no further than one past the limit, so no digits overflow.
            n = std::min<long long>(n * 10 + (digit - '0'), MaxShadedCells + 1LL);
        }
        if (negative || n < 1)
            FailSubstrings(TShadingProblem::BelowOne, "a substring needs at least 1 cell, not " + std::string(word),
                           std::string(word));
        // Both terms are already capped, so the sum cannot overflow, and the count reported on
        // failure is one past the limit, not the true total.
        cells = std::min<long long>(cells + n, MaxShadedCells + 1LL);
        if (cells > MaxShadedCells)
            FailSubstrings(TShadingProblem::TooManyCells,
                           "more than " + std::to_string(MaxShadedCells) + " cells in all", {}, cells);
        counts.push_back(static_cast<int>(n));
        commaPending = afterComma = false;
        k = end;
    }
    if (counts.empty())
        FailSubstrings(afterComma ? TShadingProblem::MissingCount : TShadingProblem::NoCounts,
                       afterComma ? "a comma needs a count on either side"
                                  : "give the cells of each substring, as \"20, 20, 20\"");
    // Catches a comma left at the end, as in "20, 20,", which the loop accepts because it cannot
    // yet know that no count follows.
    if (afterComma)
        FailSubstrings(TShadingProblem::MissingCount, "a comma needs a count on either side");
    return counts;
}

double ReadCellTemperature(std::string_view text, char separator)
{
    try {
        return ParseNumber(text, separator);
    } catch (const Exception&) {
        // Not a number, or one beyond the double range: no temperature either way.
        throw EShadingInput(TShadingInput::Temperature, TShadingProblem::NotANumber,
                            "the temperature box: \"" + ShortenedField(text) + "\" is not a number",
                            std::string(text));
    }
}

void CheckModuleForShading(const TModuleParameters& module)
{
    CheckModuleDomain(module);
    // One string of cells is what the grid draws; parallel strings would
    // share a drawn cell's shade between cells that are apart.
    if (module.Np != 1)
        throw EShadingInput(TShadingInput::Module, TShadingProblem::ParallelStrings,
                            "the Np box: the page draws one string of cells, so Np must be 1, not " +
                                std::to_string(module.Np),
                            "Np", module.Np);
    if (module.Ns > MaxShadedCells)
        throw EShadingInput(TShadingInput::Module, TShadingProblem::TooManyCells,
                            "the Ns box: " + std::to_string(module.Ns) + " cells are more than the " +
                                std::to_string(MaxShadedCells) + " the page draws",
                            "Ns", module.Ns);
}

TShadedModule ArrangeShadedModule(const TModuleParameters& module, const std::vector<int>& substrings, double Tc,
                                  const TShadedModule& previous)
{
    CheckModuleForShading(module);
    // The 0LL start makes the sum run in long long, so large counts do not overflow int.
    const long long cells = std::accumulate(substrings.begin(), substrings.end(), 0LL);
    if (cells != module.Ns)
        throw EShadingInput(TShadingInput::Substrings, TShadingProblem::CellsDiffer,
                            "the substrings box: the substrings hold " + std::to_string(cells) +
                                " cells, the module has Ns = " + std::to_string(module.Ns),
                            {}, cells, module.Ns);

    // Starting from the previous state keeps what is not set below, such as the breakdown and
    // bypass settings.
    TShadedModule shaded = previous;
    shaded.Module = module;
    shaded.Substrings = substrings;
    shaded.Rows = GridRows(substrings);
    shaded.Tc = Tc;
    // With the same number of cells the shade painted so far survives, even if the substrings were
    // redivided; otherwise the indices no longer match and every cell returns to full sun.
    if (shaded.G.size() != static_cast<std::size_t>(module.Ns))
        shaded.G.assign(static_cast<std::size_t>(module.Ns), ReferenceIrradiance);
    // Every cell translated now, at full sun and at each irradiance kept, so
    // that a temperature the translation refuses is refused here and not at
    // the next touch of a cell.
    try {
        // The results here are discarded; only a refusal counts. Full sun is tried separately
        // because no cell may be at it now, though one can be set to it later.
        TranslateToCondition(CellOfModule(module), {ReferenceIrradiance, Tc});
        for (std::size_t k = 0; k < shaded.G.size(); ++k)
            ShadedCellParameters(shaded, k);
    } catch (const EOutsideModel& e) {
        throw EShadingInput(TShadingInput::Temperature, TShadingProblem::OutsideModel,
                            std::string("the temperature box: ") + e.what(), e.what());
    }
    return shaded;
}
