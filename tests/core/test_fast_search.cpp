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

std::string Describe(const TCellParameters& p)
{
    char text[256];
    std::snprintf(text, sizeof text, "S=%.17g Jo=%.17g Jph=%.17g Rs=%.17g Rsh=%.17g n=%.17g T=%.17g", p.S, p.Jo, p.Jph,
                  p.Rs, p.Rsh, p.n, p.T);
    return text;
}

// Parameter sets over realistic and extreme ranges: now and then a value is
// replaced by zero, a negative, a tiny or a huge one, so that sets exhaust
// the search, fail, or leave figures without a value.
class TParameterDraw {
public:
    explicit TParameterDraw(std::uint64_t seed) : Random(seed) {}

    TCellParameters Next()
    {
        TCellParameters p;
        p.S = Pick(LogUniform(-1.3, 0.3));
        p.Jo = Pick(LogUniform(-17, -6));
        p.Jph = Pick(Uniform(0, 0.02));
        p.Rs = Pick(Uniform(0, 1) < 0.1 ? 0.0 : LogUniform(-2, 3.5));
        p.Rsh = Pick(LogUniform(0, 6));
        p.n = Pick(Uniform(0.5, 3));
        p.T = Pick(Uniform(150, 450));
        return p;
    }

private:
    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(Random); }
    double LogUniform(double lo, double hi) { return std::pow(10.0, Uniform(lo, hi)); }

    double Pick(double realistic)
    {
        if (Uniform(0, 1) >= 0.08)
            return realistic;
        // The last choice is the realistic value with its sign flipped.
        static const double Extremes[] = {0.0, -0.0, -1.0, 1e-300, 5e-324, 1e300, 1e-12, 1e12, 0.02};
        const std::size_t i = std::uniform_int_distribution<std::size_t>(0, std::size(Extremes))(Random);
        return i == std::size(Extremes) ? -realistic : Extremes[i];
    }

    std::mt19937_64 Random;
};

// Sets per shard; ORISELLE_DIFFERENTIAL_SETS overrides it (the sanitizer
// build runs fewer).
constexpr int Shards = 8;  // run in parallel by CTest

int SetsPerShard()
{
    if (const char* text = std::getenv("ORISELLE_DIFFERENTIAL_SETS"))
        return std::max(1, std::atoi(text) / Shards);
    return 10000 / Shards;  // 10,000 sets in all
}

class FastSearchDifferential : public ::testing::TestWithParam<int> {};

TEST_P(FastSearchDifferential, RandomParameterSetsMatchThePlainScan)
{
    TParameterDraw draw(1000 + static_cast<std::uint64_t>(GetParam()));
    const int sets = SetsPerShard();
    int failed = 0, exhausted = 0, withoutVoc = 0;
    std::uint64_t scanEvaluations = 0, fastEvaluations = 0;
    for (int i = 0; i < sets; ++i) {
        const TCellParameters p = draw.Next();
        const TOutcome scan = Sweep(p, TSearchMethod::Scan);
        const TOutcome fast = Sweep(p, TSearchMethod::Fast);
        ASSERT_TRUE(SameOutcome(scan, fast)) << Describe(p);
        // Never more than a plain scan's worst case: a ceiling run plus one
        // evaluation per voltage.
        ASSERT_LE(fast.evaluations, 10600001u + 1200u) << Describe(p);
        failed += !scan.failure.empty();
        exhausted += scan.points.size() == 1200 && scan.points[1198].I == scan.points[1199].I;
        withoutVoc += scan.failure.empty() && !scan.figures.Voc;
        scanEvaluations += scan.evaluations;
        fastEvaluations += fast.evaluations;
    }
    // What the draw covered, for the record.
    std::printf("%d sets: %d failed, %d exhausted the search, %d without Voc; evaluations %llu plain, %llu fast\n",
                sets, failed, exhausted, withoutVoc, static_cast<unsigned long long>(scanEvaluations),
                static_cast<unsigned long long>(fastEvaluations));
}

INSTANTIATE_TEST_SUITE_P(Shards, FastSearchDifferential, ::testing::Range(0, Shards));

TEST(FastSearch, EvaluationCounts)
{
    EXPECT_LE(Sweep(DefaultCellParameters, TSearchMethod::Fast).evaluations, 35000u);
    TCellParameters ceiling = DefaultCellParameters;
    ceiling.Jph = 0.02;
    EXPECT_LE(Sweep(ceiling, TSearchMethod::Fast).evaluations, 500u);
}

}  // namespace
