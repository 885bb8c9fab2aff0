// The fast current search against the plain scan: identical points,
// figures and failures, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/cell_model.h"
#include "core/errors.h"
#include "core/sweep.h"
#include "core/trial_steps.h"
#include "tests/support/parameter_draw.h"

namespace {

// --- the exact jumps along the trial sequence ------------------------------

double Repeated(double T, double s, std::uint64_t k)
{
    for (; k > 0; --k)
        T = T + s;
    return T;
}

TEST(TrialSteps, JumpEqualsRepeatedAddition)
{
    struct Case {
        double start;
        std::uint64_t steps;
    } cases[] = {
        {SearchStartCurrent, 99602},    // the first voltage's climb
        {SearchStartCurrent, 600000},   // across zero
        {-3.0e-9, 5},                   // starting just below zero
        {0.0, 1000},
        {0.0624999, 20000},             // across the binade boundary at 1/16
        {0.09, 1000001},                // past the ceiling
        {-0.0078125, 3000},             // starting exactly on a binade boundary
        {-1e-300, 3},                   // subnormal neighbourhood
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        for (std::uint64_t k : {std::uint64_t{0}, std::uint64_t{1}, c.steps / 3, c.steps})
            ASSERT_EQ(AdvanceTrial(c.start, SearchStep, k), Repeated(c.start, SearchStep, k)) << k;
    }
}

// A jump within a regular run lands on the member repeated addition
// reaches, from any member of the run, and refuses whatever leaves it.
TEST(TrialSteps, JumpsWithinARunMatchRepeatedAddition)
{
    for (const double start : {SearchStartCurrent, -0.0039, -1.5e-5, 3e-9, 0.0312, 0.0624999, 0.0999})
    {
        SCOPED_TRACE(start);
        const TRegularRun run = RegularRunFrom(start, SearchStep);
        EXPECT_EQ(run.Last, run.Steps == 0 ? start : Repeated(start, SearchStep, run.Steps));
        for (const std::uint64_t from : {std::uint64_t{0}, run.Steps / 2, run.Steps}) {
            const double T0 = Repeated(start, SearchStep, from);
            for (const std::uint64_t k : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{977}, run.Steps - from,
                                          run.Steps - from + 1, run.Steps + 1}) {
                double T = NAN;
                if (JumpWithinRun(run, T0, k, T))
                    ASSERT_EQ(T, Repeated(T0, SearchStep, k)) << from << " + " << k;
                else
                    ASSERT_GT(from + k, run.Steps) << from << " + " << k;  // refused only beyond the run
            }
        }
        // A trial current below the run's first member is refused.
        double T = NAN;
        EXPECT_FALSE(JumpWithinRun(run, start - SearchStep, 1, T));
    }
}

TEST(TrialSteps, CeilingRunMembers)
{
    const std::uint64_t members = TrialsUpTo(SearchStartCurrent, SearchStep, SearchCeiling);
    EXPECT_EQ(members, 10600001u);
    EXPECT_EQ(AdvanceTrial(SearchStartCurrent, SearchStep, members), 0.1000000099880023);
    EXPECT_LE(AdvanceTrial(SearchStartCurrent, SearchStep, members - 1), SearchCeiling);
    EXPECT_EQ(TrialsUpTo(0.2, SearchStep, SearchCeiling), 0u);
    EXPECT_EQ(TrialsUpTo(SearchCeiling, SearchStep, SearchCeiling), 1u);
}

TEST(TrialSteps, RandomStartsAgreeWithRepeatedAddition)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> start(-0.007, 0.1);
    std::uniform_int_distribution<std::uint64_t> steps(0, 200000);
    for (int i = 0; i < 200; ++i) {
        const double T = start(random);
        const std::uint64_t k = steps(random);
        ASSERT_EQ(AdvanceTrial(T, SearchStep, k), Repeated(T, SearchStep, k)) << T << " + " << k;
        // Counting members up to a limit agrees with walking them.
        const double limit = Repeated(T, SearchStep, k / 2) + SearchStep / 3;
        std::uint64_t walked = 0;
        for (double t = T; t <= limit; t = t + SearchStep)
            ++walked;
        ASSERT_EQ(TrialsUpTo(T, SearchStep, limit), walked) << T;
    }
}

// --- whole sweeps: fast against plain -----------------------------------------

// What one sweep did, everything that must agree bit for bit.
struct TOutcome {
    std::vector<TSweepPoint> points;
    std::string failure;  // exception message, empty on success
    TCellFigures figures{};
    std::uint64_t evaluations = 0;
};

TOutcome Sweep(const TCellParameters& p, TSearchMethod method)
{
    TOutcome o;
    TSweepStats stats;
    try {
        o.figures = RunSweep(p, [&](const TSweepPoint& point) { o.points.push_back(point); }, &stats, method);
    } catch (const EMathError& e) {
        o.failure = e.what();
    }
    o.evaluations = stats.Evaluations;
    return o;
}

bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool Same(const std::optional<double>& a, const std::optional<double>& b)
{
    return a.has_value() == b.has_value() && (!a || Same(*a, *b));
}

::testing::AssertionResult SameOutcome(const TOutcome& scan, const TOutcome& fast)
{
    if (scan.failure != fast.failure)
        return ::testing::AssertionFailure() << "failure '" << scan.failure << "' vs '" << fast.failure << "'";
    if (scan.points.size() != fast.points.size())
        return ::testing::AssertionFailure() << scan.points.size() << " points vs " << fast.points.size();
    for (std::size_t i = 0; i < scan.points.size(); ++i)
        if (!Same(scan.points[i].V, fast.points[i].V) || !Same(scan.points[i].I, fast.points[i].I))
            return ::testing::AssertionFailure() << "point " << i + 1 << ": " << scan.points[i].I << " vs "
                                                 << fast.points[i].I;
    if (!scan.failure.empty())
        return ::testing::AssertionSuccess();
    const TCellFigures &a = scan.figures, &b = fast.figures;
    if (!Same(a.Isc, b.Isc) || !Same(a.Voc, b.Voc) || !Same(a.Pmax, b.Pmax) || !Same(a.FF, b.FF) ||
        !Same(a.Efficiency, b.Efficiency) || !Same(a.Imax, b.Imax) || !Same(a.Vmax, b.Vmax) || !Same(a.Roc, b.Roc) ||
        !Same(a.Rsc, b.Rsc))
        return ::testing::AssertionFailure() << "figures differ";
    return ::testing::AssertionSuccess();
}

// The plain scan's evaluations for a set, learned from the fast search
// without running the scan: at each voltage the scan evaluates every member
// from where it starts to where it stops, or up to the ceiling. A failing
// voltage counts all its members up to the ceiling, so this is an upper
// bound when the sweep fails.
std::uint64_t PlainScanCost(const TCellParameters& p)
{
    std::uint64_t cost = 0;
    try {
        TCurrentSearch search(p, SweepGrid, TSearchMethod::Fast);
        for (double V = SweepStartVoltage; V <= SweepEndVoltage; V = V + SweepStep) {
            const double from = search.TrialCurrent();
            try {
                search.FindCurrent(V);
            } catch (const EMathError&) {
                return cost + TrialsUpTo(from, SearchStep, SearchCeiling);
            }
            cost += TrialsUpTo(from, SearchStep, search.Exhausted() ? SearchCeiling : search.TrialCurrent());
        }
    } catch (const EMathError&) {
        // Jo·S overflows: neither search evaluates anything.
    }
    return cost;
}

// Sets per shard; ORISELLE_DIFFERENTIAL_SETS overrides the total (the
// sanitizer build runs fewer).
constexpr int Shards = 8;  // run in parallel by CTest

int SetsPerShard()
{
    if (const char* text = std::getenv("ORISELLE_DIFFERENTIAL_SETS"))
        return std::max(1, std::atoi(text) / Shards);
    return 10000 / Shards;  // 10,000 sets in all
}

// A plain scan of at most this many evaluations takes a few milliseconds.
// Most drawn sets stay below it; the rest mostly repeat a run from the start
// current to the ceiling (10.6 million evaluations, seconds with subnormal
// arithmetic), which the deep run compares.
constexpr std::uint64_t CheapScan = 300000;

struct TDifferentialTally {
    int sets = 0, compared = 0, failed = 0, exhausted = 0, withoutVoc = 0;
    std::uint64_t scanEvaluations = 0, fastEvaluations = 0, mostFast = 0;

    void Add(const TOutcome& scan)
    {
        ++compared;
        failed += !scan.failure.empty();
        exhausted += scan.points.size() == 1200 && scan.points[1198].I == scan.points[1199].I;
        withoutVoc += scan.failure.empty() && !scan.figures.Voc;
        scanEvaluations += scan.evaluations;
    }
    void Print() const
    {
        std::printf("%d sets, %d compared: %d failed, %d exhausted the search, %d without Voc; evaluations %llu "
                    "plain, %llu fast (at most %llu)\n",
                    sets, compared, failed, exhausted, withoutVoc, static_cast<unsigned long long>(scanEvaluations),
                    static_cast<unsigned long long>(fastEvaluations), static_cast<unsigned long long>(mostFast));
    }
};

// Runs the fast search on the shard's sets and compares it with the plain
// scan where `compare` says so; every fast sweep stays within the limit.
template <class Compare>
void RunDifferential(int shard, Compare compare, bool realistic = false)
{
    TParameterDraw draw((realistic ? 2000 : 1000) + static_cast<std::uint64_t>(shard));
    TDifferentialTally tally;
    for (int i = 0, sets = SetsPerShard(); i < sets; ++i) {
        TCellParameters p = realistic ? draw.NextRealistic() : draw.Next();
        // A photocurrent Jph·S above the start current's 6 mA puts the first
        // solution below the start, so the scan runs to the ceiling; realistic
        // sets keep it below, to reach the open-circuit voltage in the sweep.
        if (realistic)
            p.Jph = p.Jph / 0.03 * 0.0058 / p.S;
        const TOutcome fast = Sweep(p, TSearchMethod::Fast);
        ASSERT_LE(fast.evaluations, SweepEvaluationLimit) << Describe(p);
        ++tally.sets;
        tally.fastEvaluations += fast.evaluations;
        tally.mostFast = std::max(tally.mostFast, fast.evaluations);
        if (!compare(p))
            continue;
        const TOutcome scan = Sweep(p, TSearchMethod::Scan);
        ASSERT_TRUE(SameOutcome(scan, fast)) << Describe(p);
        tally.Add(scan);
    }
    tally.Print();  // what the draw covered, for the record
}

class FastSearchDifferential : public ::testing::TestWithParam<int> {};

TEST_P(FastSearchDifferential, SetsWithACheapPlainScanMatchIt)
{
    RunDifferential(GetParam(), [](const TCellParameters& p) { return PlainScanCost(p) <= CheapScan; });
}

// Realistic sets mostly take the monotone search, whose prediction and
// confirmation they exercise at every voltage.
TEST_P(FastSearchDifferential, RealisticSetsWithACheapPlainScanMatchIt)
{
    // Up to ten times the budget: a cell that reaches its open-circuit
    // voltage climbs a million members or more.
    RunDifferential(
        GetParam(), [](const TCellParameters& p) { return PlainScanCost(p) <= 10 * CheapScan; }, true);
}

INSTANTIATE_TEST_SUITE_P(Shards, FastSearchDifferential, ::testing::Range(0, Shards));

// The same sets, every one compared, the plain scan's ceiling runs included:
// minutes, so labelled deep.
class DeepFastSearchDifferential : public ::testing::TestWithParam<int> {};

TEST_P(DeepFastSearchDifferential, EverySetMatchesThePlainScan)
{
    RunDifferential(GetParam(), [](const TCellParameters&) { return true; });
}

INSTANTIATE_TEST_SUITE_P(Shards, DeepFastSearchDifferential, ::testing::Range(0, Shards));

// Sets outside the region where d rises monotonically, each with the
// fast search's evaluations: a mistyped sign, subnormal values whose
// arithmetic is slow, cancelling linear terms, a negative saturation current.
struct TEdgeSet {
    const char* what;
    TCellParameters p;
    std::uint64_t mostEvaluations;
};

const TEdgeSet EdgeSets[] = {
    {"start values", DefaultCellParameters, 3000},
    {"Jph 0.02: the first voltage runs to the ceiling", {0.5, 1e-13, 0.02, 10, 50000, 1, 300}, 500},
    {"n −1e-300", {0.5, 1e-13, 10e-3, 10, 50000, -1e-300, 300}, 1000},
    {"Rs −1e-320", {0.5, 1e-13, 10e-3, -1e-320, 50000, 1, 300}, 20000},
    {"n −1e-300, Rs −1e-320, S 1e-320, Jo 1, Jph 1", {1e-320, 1, 1, -1e-320, 50000, -1e-300, 300}, 1000},
    {"Rs −1", {0.5, 1e-13, 10e-3, -1, 50000, 1, 300}, 20000},
    {"Rsh −50000", {0.5, 1e-13, 10e-3, 10, -50000, 1, 300}, 1000},
    {"Rs = −Rsh: the linear terms cancel", {0.5, 1e-13, 10e-3, -50000, 50000, 1, 300}, 20000},
    {"Rs = −Rsh, small", {0.5, 1e-13, 10e-3, -2, 2, 1, 300}, 20000},
    {"Jo −1e-13: a negative saturation current", {0.5, -1e-13, 10e-3, 10, 50000, 1, 300}, 20000},
    {"T −300", {0.5, 1e-13, 10e-3, 10, 50000, 1, -300}, 20000},
    {"n 1e-300: the exponential overflows", {0.5, 1e-13, 10e-3, 10, 50000, 1e-300, 300}, 20000},
    {"Rsh 5e-324", {0.5, 1e-13, 10e-3, 10, 5e-324, 1, 300}, 20000},
    {"Rs 1e300", {0.5, 1e-13, 10e-3, 1e300, 50000, 1, 300}, 20000},
    {"S −0.5", {-0.5, 1e-13, 10e-3, 10, 50000, 1, 300}, 20000},
    {"Jph·S near the double limit", {1e300, 1e-13, 1e8, 10, 50000, 1, 300}, 20000},
};

// Sweeps whose current passes the ceiling before the last voltage: the scan
// never evaluates a trial current above it, so no guess may stand there.
TEST(FastSearch, SweepsIntoTheCeilingMatchThePlainScan)
{
    const TCellParameters sets[] = {
        {0.12439943671814931, 6.998660366871964e-08, 0.016648015008986588, 0.12252475489951802, 123.79321900848294,
         2.4730895283856942, 269.29880918005546},  // found by the deep differential
        {0.5, 1e-13, 10e-3, 5, 50000, 1, 300},     // the start values with half the series resistance
        {0.5, 1e-13, 10e-3, 0, 50000, 1, 300},     // no series resistance: the current runs away at once
    };
    for (const TCellParameters& p : sets) {
        SCOPED_TRACE(Describe(p));
        const TOutcome fast = Sweep(p, TSearchMethod::Fast);
        const TOutcome scan = Sweep(p, TSearchMethod::Scan);
        EXPECT_TRUE(SameOutcome(scan, fast));
    }
}

// A caller may walk the sweep with FindCurrents, which hands over the
// voltages solved together, or voltage by voltage with FindCurrent, and mix
// the two: either way the currents and the trial current after each step
// are the plain scan's.
TEST(FastSearch, FindCurrentsAndFindCurrentGiveTheScansCurrents)
{
    const TCellParameters sets[] = {
        DefaultCellParameters,                    // the monotone search, in blocks
        {0.5, 1e-13, 10e-3, 10, -50000, 1, 300},  // the range search, voltage by voltage
        {0.5, 1e-13, 0.02, 10, 50000, 1, 300},    // the first voltage runs to the ceiling
    };
    for (const TCellParameters& p : sets) {
        SCOPED_TRACE(Describe(p));
        TCurrentSearch scan(p, SweepGrid, TSearchMethod::Scan), fast(p, SweepGrid, TSearchMethod::Fast);
        int point = 0;
        // Stretches of 70 voltages one way, then the other (70 is not a
        // multiple of the block, so a stretch ends inside one).
        for (double V = SweepStartVoltage; V <= SweepEndVoltage;) {
            if (point / 70 % 2 == 0) {
                ASSERT_TRUE(Same(scan.FindCurrent(V), fast.FindCurrent(V))) << "point " << point + 1;
                V = V + SweepStep;
                ++point;
            } else {
                for (const double I : fast.FindCurrents(V)) {
                    ASSERT_LE(V, SweepEndVoltage);
                    ASSERT_TRUE(Same(scan.FindCurrent(V), I)) << "point " << point + 1;
                    V = V + SweepStep;
                    ++point;
                }
            }
            ASSERT_TRUE(Same(scan.TrialCurrent(), fast.TrialCurrent())) << "after point " << point;
        }
        EXPECT_EQ(point, SweepPointCount);
    }
}

// Recording a group of crossings at once leaves the same history as
// recording them one by one.
TEST(FastSearch, CrossingsRecordedAsAGroupMatchOneByOne)
{
    TCrossingHistory single, grouped;
    double next = 1;
    for (int round = 0; round < 12; ++round) {
        const double crossings[4] = {next, next + 1, next + 2, next + 3};
        next += 4;
        for (const double c : crossings)
            single.Record(c);
        grouped.Record<4>(crossings);
        ASSERT_EQ(single.Seen, grouped.Seen);
        for (int i = 0; i < TCrossingHistory::Kept; ++i)
            ASSERT_EQ(single.Latest()[i], grouped.Latest()[i]) << "round " << round << ", crossing " << i;
        single.Record(next);  // and one alone, so the groups start at every place of the ring
        grouped.Record(next);
        next += 1;
    }
}

TEST(FastSearch, EdgeSetEvaluations)
{
    for (const TEdgeSet& edge : EdgeSets) {
        SCOPED_TRACE(edge.what);
        EXPECT_LE(Sweep(edge.p, TSearchMethod::Fast).evaluations, edge.mostEvaluations);
    }
}

TEST(DeepFastSearch, EdgeSetsMatchThePlainScan)
{
    for (const TEdgeSet& edge : EdgeSets) {
        SCOPED_TRACE(edge.what);
        EXPECT_TRUE(SameOutcome(Sweep(edge.p, TSearchMethod::Scan), Sweep(edge.p, TSearchMethod::Fast)));
    }
}

}  // namespace
