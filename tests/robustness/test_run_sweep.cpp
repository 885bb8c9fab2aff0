// Whatever finite numbers the seven boxes hold, a calculation ends in one of
// two ways: figures, or one of the three arithmetic failures. Random
// parameter sets from every region of the double range go through the whole
// sweep with the plot attached; no other exception may come out, and the
// search stays within SweepEvaluationLimit model evaluations.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <typeinfo>

#include "core/cell_model.h"
#include "core/errors.h"
#include "core/sweep.h"
#include "plot/calculation.h"
#include "tests/support/null_surface.h"
#include "tests/support/parameter_draw.h"
#include "text/cell_texts.h"

namespace {

enum class TEnd { Figures, ZeroDivide, Overflow, InvalidOp };

// The texts that read back as exactly these parameters.
TParameterTexts TextsOf(const TCellParameters& p)
{
    return {RoundTripText(p.S), RoundTripText(p.Jo), RoundTripText(p.Jph), RoundTripText(p.Rs),
            RoundTripText(p.Rsh), RoundTripText(p.n),  RoundTripText(p.T)};
}

// Runs one calculation the way the window does, with the chart on a surface
// that keeps nothing, and reports how it ended; any other ending is a test
// failure.
TEnd Calculate(const TCellParameters& p, TSweepStats& stats, std::uint64_t& pointsSeen)
{
    TNullSurface surface;
    double lastV = -std::numeric_limits<double>::infinity();
    const TPointSink sink = [&](const TSweepPoint& point) {
        // Points arrive once each, in increasing voltage.
        EXPECT_GT(point.V, lastV);
        lastV = point.V;
        ++pointsSeen;
    };
    TCalculationOutcome outcome;
    try {
        outcome = TryCalculate(TextsOf(p), '.', &surface, sink, TSearchMethod::Fast);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected " << typeid(e).name() << ": " << e.what();
        return TEnd::Figures;
    } catch (...) {
        ADD_FAILURE() << "unexpected exception of no std::exception type";
        return TEnd::Figures;
    }
    stats = outcome.Stats;
    if (outcome.Figures)
        return TEnd::Figures;
    const std::string& failure = outcome.Failure->Class;
    if (failure == "EZeroDivide")
        return TEnd::ZeroDivide;
    if (failure == "EOverflow")
        return TEnd::Overflow;
    if (failure == "EInvalidOp")
        return TEnd::InvalidOp;
    ADD_FAILURE() << "unexpected " << failure << ": " << outcome.Failure->Message;
    return TEnd::Figures;
}

// Sets per shard, the everyday sample's too; ORISELLE_ROBUSTNESS_SETS
// overrides the total of the shards (the sanitizer build runs fewer).
constexpr int Shards = 8;  // run in parallel by CTest

int SetsPerShard()
{
    if (const char* text = std::getenv("ORISELLE_ROBUSTNESS_SETS"))
        return std::max(1, std::atoi(text) / Shards);
    return 1000 / Shards;
}

class RunSweepRobustness : public ::testing::TestWithParam<int> {};

TEST_P(RunSweepRobustness, EveryParameterSetEndsInFiguresOrAnArithmeticFailure)
{
    TParameterDraw draw(5000 + static_cast<std::uint64_t>(GetParam()));
    const int sets = SetsPerShard();
    int ends[4] = {};
    int cutShort = 0;
    double slowest = 0;
    std::string slowestSet;
    for (int i = 0; i < sets; ++i) {
        const TCellParameters p = draw.Next();
        SCOPED_TRACE(Describe(p));
        TSweepStats stats;
        std::uint64_t pointsSeen = 0;
        const auto start = std::chrono::steady_clock::now();
        const TEnd end = Calculate(p, stats, pointsSeen);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (took > slowest) {
            slowest = took;
            slowestSet = Describe(p);
        }
        ++ends[static_cast<int>(end)];

        ASSERT_LE(stats.Evaluations, SweepEvaluationLimit);
        if (end == TEnd::Figures) {
            ASSERT_EQ(stats.Points, SweepPointCount);
            ASSERT_EQ(pointsSeen, static_cast<std::uint64_t>(stats.Points));
        } else {
            // A failure from the chart comes after its point was counted and
            // before the point reaches the sink; one from the search or the
            // figures before or after all points.
            ASSERT_GE(pointsSeen + 1, static_cast<std::uint64_t>(stats.Points));
            ASSERT_LE(pointsSeen, static_cast<std::uint64_t>(stats.Points));
        }
        cutShort += end != TEnd::Figures && stats.Points > 0 && stats.Points < SweepPointCount;
        if (HasFailure())
            return;
    }
    // What the draw covered, for the record.
    std::printf("%d sets: %d figures, %d EZeroDivide, %d EOverflow, %d EInvalidOp (%d mid-sweep); slowest %.3f s: %s\n",
                sets, ends[0], ends[1], ends[2], ends[3], cutShort, slowest, slowestSet.c_str());
}

// The long run, a thousand sets in eight shards: CTest label deep.
INSTANTIATE_TEST_SUITE_P(Deep, RunSweepRobustness, ::testing::Range(0, Shards));
// The everyday sample: one shard's worth of sets from a seed of its own.
INSTANTIATE_TEST_SUITE_P(Sample, RunSweepRobustness, ::testing::Values(Shards));

// Hand-picked sets at the edges the random draw reaches only by luck.
TEST(RunSweepRobustness, EdgeSetsEndInTheirFailure)
{
    constexpr double Max = std::numeric_limits<double>::max();
    constexpr double Sub = std::numeric_limits<double>::denorm_min();
    const TCellParameters d = DefaultCellParameters;
    struct Case {
        const char* what;
        TCellParameters p;
        TEnd end;
    } cases[] = {
        {"defaults", d, TEnd::Figures},
        {"zero temperature", {d.S, d.Jo, d.Jph, d.Rs, d.Rsh, d.n, 0.0}, TEnd::ZeroDivide},
        {"zero ideality", {d.S, d.Jo, d.Jph, d.Rs, d.Rsh, 0.0, d.T}, TEnd::ZeroDivide},
        {"n·k·T underflows to zero", {d.S, d.Jo, d.Jph, d.Rs, d.Rsh, d.n, Sub}, TEnd::ZeroDivide},
        {"zero shunt", {d.S, d.Jo, d.Jph, d.Rs, 0.0, d.n, d.T}, TEnd::ZeroDivide},
        {"saturation current overflows", {Max, Max, d.Jph, d.Rs, d.Rsh, d.n, d.T}, TEnd::Overflow},
        {"photocurrent overflows", {1e300, d.Jo, 1e10, d.Rs, d.Rsh, d.n, d.T}, TEnd::Overflow},
        {"current beyond the chart's double range", {1, d.Jo, 1e306, d.Rs, d.Rsh, d.n, d.T}, TEnd::Overflow},
        {"current beyond the 64-bit pixels", {1, d.Jo, 1e16, d.Rs, d.Rsh, d.n, d.T}, TEnd::InvalidOp},
        // From 1 mV on the exponential is infinite at every trial current.
        {"infinite exponential, so an infinite current", {d.S, d.Jo, d.Jph, 0.0, d.Rsh, 5e-5, d.T}, TEnd::InvalidOp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSweepStats stats;
        std::uint64_t pointsSeen = 0;
        EXPECT_EQ(Calculate(c.p, stats, pointsSeen), c.end) << Describe(c.p);
        EXPECT_LE(stats.Evaluations, SweepEvaluationLimit);
    }
}

}  // namespace
