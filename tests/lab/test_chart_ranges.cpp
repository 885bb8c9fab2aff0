// The lab chart's axes and the thinning of large measured curves, without a
// window.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "lab/chart_ranges.h"

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(NiceStep, IsTheSmallestFactorTimesAPowerOfTenAtLeastTheGivenStep)
{
    struct Case {
        double least;
        double step;
    } const cases[] = {
        {0.3, 0.5}, {0.2, 0.2}, {0.21, 0.25}, {0.26, 0.5}, {0.6, 1},  {1, 1},
        {7e-5, 1e-4}, {3e6, 5e6},
        // 0.1 + 0.1 is not 0.2 in binary; still a nice 0.2.
        {0.1 + 0.1, 0.2},
        // Nothing to scale: one.
        {0, 1}, {-1, 1}, {Infinity, 1}, {NaN, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.least);
        EXPECT_DOUBLE_EQ(NiceStep(c.least), c.step);
    }
    EXPECT_DOUBLE_EQ(NiceStep(0.13, {1, 1.2, 1.5, 2}), 0.15);
}

TEST(NiceTicks, CoverTheSpanThroughZeroWithHeadroomAbove)
{
    struct Case {
        double low, high;
        int intervals;
        double headroom;
        TAxisTicks ticks;
    } const cases[] = {
        {0, 0.7, 5, 0, {0.2, 0, 4}},
        {-0.1, 0.7, 5, 0.02, {0.2, 1, 4}},
        // High on a tick: no extra interval; with 2 % headroom one more.
        {0, 1, 5, 0, {0.2, 0, 5}},
        {0, 1, 5, 0.02, {0.2, 0, 6}},
        // A span that does not reach 0 is widened to it.
        {0.5, 2, 4, 0, {0.5, 0, 4}},
        {-3, -1, 5, 0, {1, 3, 1}},
        // Nothing to span: one interval above 0.
        {0, 0, 5, 0, {1, 0, 1}},
        {0, Infinity, 5, 0, {1, 0, 1}},
        {NaN, 1, 5, 0, {1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << " … " << c.high);
        const TAxisTicks ticks = NiceTicks(c.low, c.high, c.intervals, c.headroom);
        EXPECT_DOUBLE_EQ(ticks.Step, c.ticks.Step);
        EXPECT_EQ(ticks.Below, c.ticks.Below);
        EXPECT_EQ(ticks.Above, c.ticks.Above);
    }
}

TEST(AutomaticRanges, ShareTheZeroLineOfCurrentAndPowerAndClipThePastVocPart)
{
    struct Case {
        const char* name;
        TChartExtent extent;
        TAxisTicks voltage, current, power;
    } const cases[] = {
        // Delivering: the steep part past Voc is cut at a quarter of Isc and
        // of Pmax, so −2 A and −1 W do not squash the curve.
        {"lit cell", {0.63, -2, 0.35, -1, 0.2}, {0.2, 0, 4}, {0.1, 1, 4}, {0.06, 1, 4}},
        // A dark cell delivers nothing: its whole forward current is shown.
        {"dark cell", {0.8, -3, 0, -2.4, 0}, {0.2, 0, 4}, {1, 3, 1}, {0.8, 3, 1}},
        {"nothing drawn", {}, {1, 0, 1}, {1, 0, 1}, {1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TChartRanges ranges = AutomaticRanges(c.extent);
        const std::pair<TAxisTicks, TAxisTicks> axes[] = {
            {ranges.Voltage, c.voltage}, {ranges.Current, c.current}, {ranges.Power, c.power}};
        for (const auto& [got, want] : axes) {
            EXPECT_DOUBLE_EQ(got.Step, want.Step);
            EXPECT_EQ(got.Below, want.Below);
            EXPECT_EQ(got.Above, want.Above);
        }
        EXPECT_EQ(ranges.Power.TickCount(), ranges.Current.TickCount());
    }
}

TEST(ThinForDisplay, KeepsSmallCurvesAndSpreadsTheLimitOverLargeOnesEndsIncluded)
{
    struct Case {
        std::size_t count, limit;
        std::vector<double> voltages; // the points' V is their index
    } const cases[] = {
        {5, 5, {0, 1, 2, 3, 4}},
        {3, 10, {0, 1, 2}},
        {10, 4, {0, 3, 6, 9}},
        {10, 3, {0, 4, 9}},
        {7, 3, {0, 3, 6}},
        {0, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " points, limit " << c.limit);
        std::vector<TIVPoint> points;
        for (std::size_t k = 0; k < c.count; ++k)
            points.push_back({static_cast<double>(k), -static_cast<double>(k)});
        std::vector<double> kept;
        for (const TIVPoint& point : ThinForDisplay(points, c.limit))
            kept.push_back(point.V);
        EXPECT_EQ(kept, c.voltages);
    }
    // A million points become the display limit.
    const std::vector<TIVPoint> many(1'000'000, TIVPoint{0.5, -1});
    EXPECT_EQ(ThinForDisplay(many).size(), LabDisplayedPoints);
}

}  // namespace
