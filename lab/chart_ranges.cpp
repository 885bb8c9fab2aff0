#include "lab/chart_ranges.h"

#include <algorithm>
#include <cmath>

double NiceStep(double least, std::initializer_list<double> factors)
{
    if (!(least > 0) || !std::isfinite(least))
        return 1;
    const double decade = std::pow(10.0, std::floor(std::log10(least)));
    // The tolerance keeps a least that is already nice (0.2 computed as
    // 0.20000000000000004) from moving up a factor.
    for (double factor : factors)
        if (factor * decade >= least * (1 - 1e-12))
            return factor * decade;
    return 10 * decade;
}

TAxisTicks NiceTicks(double low, double high, int intervals, double headroom)
{
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
    if (!(high - low > 0) || !std::isfinite(high - low))
        return {};
    const double step = NiceStep((high - low) / intervals);
    return {step, static_cast<int>(std::ceil(-low / step - 1e-9)),
            std::max(1, static_cast<int>(std::ceil(high * (1 + headroom) / step - 1e-9)))};
}

TChartRanges AutomaticRanges(TChartExtent extent)
{
    // Past Voc the current turns steeply; a little of it is enough to see
    // the crossing without squashing the delivering part. A cell without
    // photocurrent delivers nothing: all of it is shown.
    if (extent.IMax > 0)
        extent.IMin = std::max(extent.IMin, -0.25 * extent.IMax);
    if (extent.PMax > 0)
        extent.PMin = std::max(extent.PMin, -0.25 * extent.PMax);
    TChartRanges ranges;
    ranges.Voltage = NiceTicks(0, extent.VMax, 5, 0);
    ranges.Current = NiceTicks(extent.IMin, extent.IMax, 5, 0.02);
    // The power axis takes the current's tick counts below and above 0, so
    // the zero lines coincide, with finer steps of its own.
    const TAxisTicks& current = ranges.Current;
    const double powerStep = NiceStep(std::max(extent.PMax * 1.02 / current.Above,
                                               current.Below > 0 ? -extent.PMin / current.Below : 0.0),
                                      {1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6, 8});
    ranges.Power = {powerStep, current.Below, current.Above};
    return ranges;
}

std::vector<TIVPoint> ThinForDisplay(std::span<const TIVPoint> points, std::size_t limit)
{
    if (points.size() <= limit || limit < 2)
        return {points.begin(), points.end()};
    std::vector<TIVPoint> shown;
    shown.reserve(limit);
    // Index k·(n − 1)/(limit − 1), rounded down, in integers: exact for any
    // n, with the first and the last point among them.
    const std::size_t last = points.size() - 1;
    for (std::size_t k = 0; k < limit; ++k)
        shown.push_back(points[k * last / (limit - 1)]);
    return shown;
}
