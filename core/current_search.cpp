#include "core/current_search.h"

TCurrentSearch::TCurrentSearch(const TCellParameters& p, const TVoltageGrid& grid, TSearchMethod method)
    : Parameters(p), Saturation(::SaturationCurrent(p))
{
    if (method == TSearchMethod::Fast)
        Fast.emplace(p, Saturation, grid);
}

std::span<const double> TCurrentSearch::FindCurrents(double V)
{
    if (Fast)
        return Fast->FindCurrents(V);
    ScanCurrent(Parameters, Saturation, V, Plain);
    return {&Plain.Model, 1};
}
