#include "lab/array_model.h"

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
    for (std::size_t k = 0; k < module.G.size(); ++k)
        d.Cells.push_back(ShadedCellParameters(module, k));
    return d;
}

TDiodeParameters ShadedCellParameters(const TShadedModule& module, std::size_t cell)
{
    return TranslateToCondition(CellOfModule(module.Module), {module.G.at(cell), module.Tc});
}

int GridColumns(const TShadedModule& module)
{
    const auto cells = static_cast<int>(module.G.size());
    return (cells + module.Rows - 1) / module.Rows;
}

TGridPosition CellPosition(const TShadedModule& module, std::size_t cell)
{
    const int index = static_cast<int>(cell);
    const int column = index / module.Rows, step = index % module.Rows;
    return {column, column % 2 == 0 ? step : module.Rows - 1 - step};
}

std::optional<std::size_t> CellAt(const TShadedModule& module, int column, int row)
{
    if (column < 0 || row < 0 || row >= module.Rows || column >= GridColumns(module))
        return std::nullopt;
    const int step = column % 2 == 0 ? row : module.Rows - 1 - row;
    const auto cell = static_cast<std::size_t>(column * module.Rows + step);
    if (cell >= module.G.size())
        return std::nullopt;
    return cell;
}

std::size_t SubstringOf(const TShadedModule& module, std::size_t cell)
{
    std::size_t first = 0;
    for (std::size_t k = 0; k < module.Substrings.size(); ++k) {
        first += static_cast<std::size_t>(module.Substrings[k]);
        if (cell < first)
            return k;
    }
    return module.Substrings.size() - 1;
}
