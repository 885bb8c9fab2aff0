#include "core/sweep.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "core/errors.h"
#include "tests/support/failures.h"
#include "tests/support/printed_value.h"

namespace {

std::vector<TSweepPoint> Collect(const TCellParameters& p)
{
    std::vector<TSweepPoint> points;
    RunSweep(p, [&](const TSweepPoint& point) { points.push_back(point); });
    return points;
}

TEST(Sweep, VoltageSequenceIsAccumulated)
{
    const std::vector<TSweepPoint> points = Collect(DefaultCellParameters);
    ASSERT_EQ(points.size(), 1200u);
    EXPECT_EQ(points[0].V, -0.2);
    EXPECT_EQ(points[199].V, -0.0009999999999998404);
    EXPECT_EQ(points[200].V, 1.5959455978986625e-16);
    EXPECT_EQ(points[201].V, 0.0010000000000001596);
    EXPECT_EQ(points[856].V, 0.6560000000000007);
    EXPECT_EQ(points[1199].V, 0.999000000000001);
    EXPECT_EQ(points[1199].V + SweepStep, 1.0000000000000009);
}

struct ReferenceRow {
    const char* name;
    void (*change)(TCellParameters&);
    std::uint64_t evaluations;
    const char *Isc, *Pmax, *FF, *Efficiency, *Imax, *Roc, *Rsc;
    double Voc, Vmax;  // sweep voltages, exact
};

const ReferenceRow ReferenceRows[] = {
    {"start values", [](TCellParameters&) {}, 3533971,
     "0.00499900000171", "0.00251556017274", "0.767092495293", "5.03112034548", "0.00473740145526",
     "15.1752644490", "50009.9693380", 0.6560000000000007, 0.5310000000000006},
    {"T 350", [](TCellParameters& p) { p.T = 350; }, 2469926,
     "0.00499900000179", "0.00297113905054", "0.776923763702", "5.94227810109", "0.00473865877280",
     "16.0226077527", "50009.9806962", 0.7650000000000008, 0.6270000000000007},
    {"Rsh 1000", [](TCellParameters& p) { p.Rsh = 1000; }, 3538863,
     "0.00495048519971", "0.00224148459431", "0.693385587946", "4.48296918861", "0.00422921621567",
     "15.8984868950", "1009.99897705", 0.6530000000000007, 0.5300000000000006},
    {"n 1.5", [](TCellParameters& p) { p.n = 1.5; }, 690737,
     "0.00499900000187", "0.00388138697037", "0.789057601951", "7.76277394074", "0.00474497184642",
     "17.7633298416", "50009.9904883", 0.984000000000001, 0.8180000000000008},
    {"Rs 100", [](TCellParameters& p) { p.Rs = 100; }, 931266,
     "0.00497879021424", "0.000995698474943", "0.303012175253", "1.99139694989", "0.00297223425356",
     "105.192576404", "2337.63834747", 0.6600000000000007, 0.3350000000000004},
    {"Rs 0", [](TCellParameters& p) { p.Rs = 0; }, 10600936,
     "0.005", "0.00274176112700", "0.835902782621", "5.48352225399", "0.00477658732926",
     "5.24798131234", "49999.9952645", 0.6560000000000007, 0.5740000000000006},
};

const TSearchMethod BothMethods[] = {TSearchMethod::Scan, TSearchMethod::Fast};

const char* NameOf(TSearchMethod method) { return method == TSearchMethod::Scan ? "scan" : "fast"; }

TEST(Sweep, ReferenceResults)
{
    for (const TSearchMethod method : BothMethods)
    for (const ReferenceRow& row : ReferenceRows) {
        SCOPED_TRACE(row.name);
        SCOPED_TRACE(NameOf(method));
        TCellParameters p = DefaultCellParameters;
        row.change(p);
        TSweepStats stats;
        const TCellFigures f = RunSweep(p, [](const TSweepPoint&) {}, &stats, method);
        // The plain scan's count is part of the reference; the fast search
        // only has to make far fewer evaluations.
        if (method == TSearchMethod::Scan)
            EXPECT_EQ(stats.Evaluations, row.evaluations);
        else
            EXPECT_LT(stats.Evaluations, row.evaluations / 50);
        EXPECT_EQ(stats.Points, 1200);
        EXPECT_TRUE(MatchesPrinted(f.Isc, row.Isc));
        ASSERT_TRUE(f.Voc.has_value());
        EXPECT_EQ(*f.Voc, row.Voc);
        EXPECT_TRUE(MatchesPrinted(f.Pmax, row.Pmax));
        ASSERT_TRUE(f.FF.has_value());
        EXPECT_TRUE(MatchesPrinted(*f.FF, row.FF));
        EXPECT_TRUE(MatchesPrinted(f.Efficiency, row.Efficiency));
        EXPECT_TRUE(MatchesPrinted(f.Imax, row.Imax));
        EXPECT_EQ(f.Vmax, row.Vmax);
        ASSERT_TRUE(f.Roc.has_value());
        EXPECT_TRUE(MatchesPrinted(*f.Roc, row.Roc));
        EXPECT_TRUE(MatchesPrinted(f.Rsc, row.Rsc));
    }
}

TEST(Sweep, StartValuesCaptureTheirPoints)
{
    const std::vector<TSweepPoint> points = Collect(DefaultCellParameters);
    // The only point inside the Voc window, and its neighbours that Roc uses.
    EXPECT_TRUE(MatchesPrinted(points[856].I, "1.51276617675e-05"));
    EXPECT_TRUE(MatchesPrinted(points[855].I, "-5.06248519058e-05"));
    EXPECT_TRUE(MatchesPrinted(points[857].I, "8.11685680192e-05"));
    EXPECT_TRUE(MatchesPrinted(points[199].I, "-0.00499901999772"));
    EXPECT_TRUE(MatchesPrinted(points[200].I, "-0.00499900000171"));
}

TEST(Sweep, RunsPastTheCeilingKeepTheirFigures)
{
    TCellParameters p = DefaultCellParameters;
    p.Rs = 0;
    const std::vector<TSweepPoint> points = Collect(p);
    // The search passes its ceiling at point 936; the rest repeat its current.
    EXPECT_TRUE(MatchesPrinted(points[935].I, "0.101310947648"));
    EXPECT_NE(points[934].I, points[935].I);
    for (std::size_t i = 936; i < points.size(); ++i)
        ASSERT_EQ(points[i].I, points[935].I) << i;
}

TEST(Sweep, NoCurrentInsideTheVocWindowLeavesVocFfAndRocWithoutValue)
{
    TCellParameters p = DefaultCellParameters;
    p.n = 2;
    TSweepStats stats;
    const TCellFigures f = RunSweep(p, [](const TSweepPoint&) {}, &stats, TSearchMethod::Scan);
    EXPECT_EQ(stats.Evaluations, 106300u);
    EXPECT_FALSE(f.Voc.has_value());
    EXPECT_FALSE(f.FF.has_value());
    // Both trackers are point 1200: equal currents, so Roc is not formed.
    EXPECT_FALSE(f.Roc.has_value());
    EXPECT_TRUE(MatchesPrinted(f.Pmax, "0.00494305815108"));
    EXPECT_TRUE(MatchesPrinted(f.Imax, "0.00494800615723"));
    EXPECT_EQ(f.Vmax, 0.999000000000001);
    EXPECT_TRUE(MatchesPrinted(f.Isc, "0.00499900000192"));
    EXPECT_TRUE(MatchesPrinted(f.Efficiency, "9.88611630215"));
    EXPECT_TRUE(MatchesPrinted(f.Rsc, "50009.9957206"));
}

TEST(Sweep, ExhaustedBeforePoint200FailsAtRscAfterAllPoints)
{
    TCellParameters p = DefaultCellParameters;
    p.Jph = 0.02;
    std::vector<TSweepPoint> points;
    TSweepStats stats;
    const auto sweep = [&] {
        RunSweep(p, [&](const TSweepPoint& point) { points.push_back(point); }, &stats, TSearchMethod::Scan);
    };
    EXPECT_THAT(sweep, ThrowsZeroDivide());
    EXPECT_EQ(stats.Evaluations, 10600001u);
    EXPECT_EQ(stats.Points, 1200);
    ASSERT_EQ(points.size(), 1200u);
    for (const TSweepPoint& point : points)
        ASSERT_TRUE(MatchesPrinted(point.I, "-0.0100240000000476"));
}

struct FailureCase {
    const char* name;
    void (*change)(TCellParameters&);
    TCallMatcher failure;
    int pointsBeforeFailure;
};

TEST(Sweep, FailuresCarryTheirClassAndKeepTheEarlierPoints)
{
    const FailureCase cases[] = {
        {"Rsh 0", [](TCellParameters& p) { p.Rsh = 0; }, ThrowsZeroDivide(), 0},
        {"n 0", [](TCellParameters& p) { p.n = 0; }, ThrowsZeroDivide(), 0},
        {"T 0", [](TCellParameters& p) { p.T = 0; }, ThrowsZeroDivide(), 0},
        {"S 0", [](TCellParameters& p) { p.S = 0; }, ThrowsZeroDivide(), 1200},
        // Jo 0 and a small n: the exponential overflows once the diode
        // voltage passes about 0.18 V, and infinity times 0 is invalid.
        {"Jo 0, n 0.01", [](TCellParameters& p) { p.Jo = 0, p.n = 0.01; }, ThrowsInvalidOp(), -1},
        {"Jph huge", [](TCellParameters& p) { p.Jph = 1e308, p.S = 10; }, ThrowsOverflow(), 0},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TCellParameters p = DefaultCellParameters;
        c.change(p);
        TSweepStats stats;
        EXPECT_THAT(TCall([&] { RunSweep(p, [](const TSweepPoint&) {}, &stats); }), c.failure);
        if (c.pointsBeforeFailure >= 0)
            EXPECT_EQ(stats.Points, c.pointsBeforeFailure);
        else
            EXPECT_GT(stats.Points, 0);
    }
}

TEST(Sweep, WhatTheSinkThrowsLeavesUnchanged)
{
    struct Stop {};
    int calls = 0;
    EXPECT_THROW(RunSweep(DefaultCellParameters,
                          [&](const TSweepPoint&) {
                              if (++calls == 3)
                                  throw Stop{};
                          }),
                 Stop);
    EXPECT_EQ(calls, 3);
}

}  // namespace
