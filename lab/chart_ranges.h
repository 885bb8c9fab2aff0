// The lab chart's axes as pure functions: nice tick steps, the automatic
// ranges for what is drawn, and the thinning of a large measured curve for
// display. Plain C++, no Qt, so a table test checks them without a window.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <vector>

#include "fit/fit.h"

// Ticks of an axis through 0: Below intervals of Step under 0, Above over it.
struct TAxisTicks {
    double Step = 1;
    int Below = 0;
    int Above = 1;

    double Low() const { return -Below * Step; }
    double High() const { return Above * Step; }
    int TickCount() const { return Below + Above + 1; }
};

// The smallest step of at least `least` among the factors times a power of
// ten; 1 for a least that is not a positive finite number.
double NiceStep(double least, std::initializer_list<double> factors = {1, 2, 2.5, 5});

// Ticks covering min(low, 0) … max(high, 0) with about `intervals`
// intervals; headroom is the share left free above high (0.02: 2 %). One
// interval above 0 for an empty or non-finite span.
TAxisTicks NiceTicks(double low, double high, int intervals, double headroom);

// What is drawn, in chart values: the largest voltage (V), the delivered
// current's least and largest value (A) and the power's (W).
struct TChartExtent {
    double VMax = 0;
    double IMin = 0, IMax = 0;
    double PMin = 0, PMax = 0;
};

// The three axes for an extent: voltage from 0 in 5 intervals; current and
// power sharing their tick count so their zero lines coincide, each with a
// step of its own; past Voc a quarter of the delivering range is enough.
struct TChartRanges {
    TAxisTicks Voltage;
    TAxisTicks Current;
    TAxisTicks Power;
};
TChartRanges AutomaticRanges(TChartExtent extent);

// At most this many measured points are drawn; all of them are fitted.
inline constexpr std::size_t LabDisplayedPoints = 2000;

// The points to draw: all when there are at most `limit`, else `limit`
// points evenly spread over the file order, the first and last included.
std::vector<TIVPoint> ThinForDisplay(std::span<const TIVPoint> points, std::size_t limit = LabDisplayedPoints);
