// Speed of the numerical core. Compare the variants within one run; the
// absolute times depend on the machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "core/cell_model.h"
#include "core/exact.h"
#include "core/errors.h"
#include "core/model_arithmetic.h"
#include "core/sweep.h"

namespace {

// The model's arithmetic without any failure check: the baseline that the
// checked ModelCurrent is measured against, and the unit the searches' costs
// are given in. Kept out of line like ModelCurrent, so neither gets its
// loop-invariant parts hoisted.
[[gnu::noinline]] double UncheckedModelCurrent(const TCellParameters& p, double SaturationCurrent, double V, double I)
{
    return ComputeModelTerms<PlainArithmetic>(p, SaturationCurrent, V, I).model;
}

template <double (*Model)(const TCellParameters&, double, double, double)>
void BM_ModelEvaluation(benchmark::State& state)
{
    const TCellParameters p = DefaultCellParameters;
    const double saturation = p.Jo * p.S;
    double I = -0.006;
    for (auto _ : state) {
        // A dependency chain like the scan's: each trial feeds the next.
        const double model = Model(p, saturation, 0.5, I);
        benchmark::DoNotOptimize(model);
        I = I + 1e-8;
        if (I > 0.1)
            I = -0.006;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModelEvaluation<ModelCurrent>)->Name("ModelCurrent/checked");
BENCHMARK(BM_ModelEvaluation<UncheckedModelCurrent>)->Name("ModelCurrent/unchecked");

void RunSweepBenchmark(benchmark::State& state, const TCellParameters& p, TSearchMethod method)
{
    std::uint64_t evaluations = 0;
    for (auto _ : state) {
        TSweepStats stats;
        try {
            benchmark::DoNotOptimize(RunSweep(p, [](const TSweepPoint&) {}, &stats, method));
        } catch (const EMathError&) {
            // The ceiling run ends in EZeroDivide at Rsc; its cost is the search.
        }
        evaluations += stats.Evaluations;
    }
    state.counters["evaluations/s"] = benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
    state.counters["evaluations"] = static_cast<double>(evaluations) / static_cast<double>(state.iterations());
}

TCellParameters With(double TCellParameters::*field, double value)
{
    TCellParameters p = DefaultCellParameters;
    p.*field = value;
    return p;
}

TCellParameters CeilingRun()
{
    // The solution at −0.2 V lies below the start: the scan runs to its ceiling.
    return With(&TCellParameters::Jph, 0.02);
}

void BM_RunSweep_StartValues_Scan(benchmark::State& state) { RunSweepBenchmark(state, DefaultCellParameters, TSearchMethod::Scan); }
void BM_RunSweep_StartValues_Fast(benchmark::State& state) { RunSweepBenchmark(state, DefaultCellParameters, TSearchMethod::Fast); }
void BM_RunSweep_Ceiling_Scan(benchmark::State& state) { RunSweepBenchmark(state, CeilingRun(), TSearchMethod::Scan); }
void BM_RunSweep_Ceiling_Fast(benchmark::State& state) { RunSweepBenchmark(state, CeilingRun(), TSearchMethod::Fast); }
BENCHMARK(BM_RunSweep_StartValues_Scan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunSweep_StartValues_Fast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunSweep_Ceiling_Scan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunSweep_Ceiling_Fast)->Unit(benchmark::kMicrosecond);

// --- The exact solution, costed in unchecked model evaluations: each
// benchmark times the same unchecked evaluation loop as
// ModelCurrent/unchecked in the same run and reports its own time per
// iteration as a multiple of one evaluation. Both are thread CPU times, so
// other processes on a shared machine do not skew the ratio.

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

double UncheckedEvaluationSeconds()
{
    static const double seconds = [] {
        const TCellParameters p = DefaultCellParameters;
        const double saturation = p.Jo * p.S;
        constexpr int Count = 1 << 20;
        double best = INFINITY;
        for (int round = 0; round < 5; ++round) {
            double I = -0.006;
            const double start = ThreadSeconds();
            for (int k = 0; k < Count; ++k) {
                benchmark::DoNotOptimize(UncheckedModelCurrent(p, saturation, 0.5, I));
                I = I + 1e-8;
            }
            best = std::min(best, (ThreadSeconds() - start) / Count);
        }
        return best;
    }();
    return seconds;
}

template <class Body>
void CostInEvaluations(benchmark::State& state, Body body)
{
    const double evaluation = UncheckedEvaluationSeconds();
    const double start = ThreadSeconds();
    for (auto _ : state)
        body();
    const double elapsed = ThreadSeconds() - start;
    state.counters["unchecked_evaluations"] = elapsed / static_cast<double>(state.iterations()) / evaluation;
}

std::vector<double> Voltages(double from, double to, int count)
{
    std::vector<double> V(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        V[static_cast<std::size_t>(k)] = from + (to - from) * k / (count - 1);
    return V;
}

const TCellParameters RealCell{156, 5e-13, 5.5 / 156, 0.005, 50, 1.1, 298.15};  // a 156 cm² wafer at 5.5 A

void BM_ExactCurve_StartValues(benchmark::State& state)
{
    std::vector<double> V;
    for (double v = SweepStartVoltage; v <= SweepEndVoltage; v = v + SweepStep)
        V.push_back(v);
    std::vector<double> I(V.size());
    CostInEvaluations(state, [&] {
        ExactCurve(DefaultCellParameters, V, I);
        benchmark::DoNotOptimize(I.data());
    });
}

void BM_ExactCurve_RealCell(benchmark::State& state)
{
    const std::vector<double> V = Voltages(0, 1.02 * *ExactFigures(RealCell).Voc, SweepPointCount);
    std::vector<double> I(V.size());
    CostInEvaluations(state, [&] {
        ExactCurve(RealCell, V, I);
        benchmark::DoNotOptimize(I.data());
    });
}

void BM_ExactFigures_StartValues(benchmark::State& state)
{
    CostInEvaluations(state, [] { benchmark::DoNotOptimize(ExactFigures(DefaultCellParameters)); });
}

void BM_ExactFigures_RealCell(benchmark::State& state)
{
    CostInEvaluations(state, [] { benchmark::DoNotOptimize(ExactFigures(RealCell)); });
}

// Without series resistance the current is explicit (one exponential per
// voltage); beside it the same cell with the smallest series resistance the
// general solver takes, over the same 1,200 voltages.
void ExactCurveOfRealCellWithRs(benchmark::State& state, double Rs)
{
    TCellParameters p = RealCell;
    p.Rs = Rs;
    const std::vector<double> V = Voltages(0, 1.02 * *ExactFigures(p).Voc, SweepPointCount);
    std::vector<double> I(V.size());
    CostInEvaluations(state, [&] {
        ExactCurve(p, V, I);
        benchmark::DoNotOptimize(I.data());
    });
}
void BM_ExactCurve_RealCell_Rs0_Explicit(benchmark::State& state) { ExactCurveOfRealCellWithRs(state, 0); }
void BM_ExactCurve_RealCell_SmallRs_General(benchmark::State& state) { ExactCurveOfRealCellWithRs(state, 1e-9); }

BENCHMARK(BM_ExactCurve_StartValues)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExactCurve_RealCell)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExactCurve_RealCell_Rs0_Explicit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExactCurve_RealCell_SmallRs_General)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExactFigures_StartValues)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExactFigures_RealCell)->Unit(benchmark::kMicrosecond);

// The batch current of one device at scattered voltages (what the Python
// module's i_from_v runs per chunk), in ns per point on one thread.
void BM_ExactCurrents_OneDevice(benchmark::State& state)
{
    const TDiodeParameters device{6.0, 1e-9, 0.3, 300.0, 1.6};
    const double voc = device.a * std::log(device.IL / device.I0);  // just above Voc, V
    std::vector<double> V(100000), I(V.size());
    unsigned seed = 12345;
    for (double& v : V) {
        seed = seed * 1664525u + 1013904223u;
        v = (-0.2 + 1.25 * (seed >> 8) / 16777216.0) * voc;
    }
    for (auto _ : state) {
        ExactCurrents(device, V, I);
        benchmark::DoNotOptimize(I.data());
    }
    state.counters["ns/point"] = benchmark::Counter(static_cast<double>(V.size()) * state.iterations(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExactCurrents_OneDevice)->Unit(benchmark::kMillisecond);

// Sets outside the region where trial − model rises monotonically: a
// mistyped sign, and subnormal values whose arithmetic is slow. The plain
// scan runs to the ceiling on each (one iteration is enough to see it).
void BM_RunSweep(benchmark::State& state, TCellParameters p, TSearchMethod method) { RunSweepBenchmark(state, p, method); }
const TCellParameters NegativeRs = With(&TCellParameters::Rs, -1);
const TCellParameters NegativeTinyN = With(&TCellParameters::n, -1e-300);
const TCellParameters NegativeRsh = With(&TCellParameters::Rsh, -50000);
const TCellParameters SubnormalRs = With(&TCellParameters::Rs, -1e-320);
const TCellParameters SubnormalMix{1e-320, 1, 1, -1e-320, 50000, -1e-300, 300};
BENCHMARK_CAPTURE(BM_RunSweep, Rs_minus_1_Scan, NegativeRs, TSearchMethod::Scan)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_RunSweep, Rs_minus_1_Fast, NegativeRs, TSearchMethod::Fast)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RunSweep, n_minus_1e-300_Scan, NegativeTinyN, TSearchMethod::Scan)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_RunSweep, n_minus_1e-300_Fast, NegativeTinyN, TSearchMethod::Fast)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RunSweep, Rsh_minus_50000_Scan, NegativeRsh, TSearchMethod::Scan)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_RunSweep, Rsh_minus_50000_Fast, NegativeRsh, TSearchMethod::Fast)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RunSweep, Rs_minus_1e-320_Scan, SubnormalRs, TSearchMethod::Scan)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_RunSweep, Rs_minus_1e-320_Fast, SubnormalRs, TSearchMethod::Fast)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RunSweep, subnormal_mix_Scan, SubnormalMix, TSearchMethod::Scan)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_RunSweep, subnormal_mix_Fast, SubnormalMix, TSearchMethod::Fast)->Unit(benchmark::kMicrosecond);

// The default sweep in units of one unchecked model evaluation, both timed
// on the thread's processor time in alternating rounds of the same run: a
// shared machine may change speed from one moment to the next, so each is
// taken at its fastest round, and the counter "unchecked evaluations" is
// the ratio of the two.
void BM_RunSweep_StartValues_InModelEvaluations(benchmark::State& state)
{
    const TCellParameters p = DefaultCellParameters;
    const double saturation = p.Jo * p.S;
    constexpr int EvaluationsPerRound = 100000, SweepsPerRound = 20;
    double bestEvaluation = INFINITY, bestSweep = INFINITY;
    for (auto _ : state) {
        double I = -0.006;
        double start = ThreadSeconds();
        for (int i = 0; i < EvaluationsPerRound; ++i) {
            const double model = UncheckedModelCurrent(p, saturation, 0.5, I);
            benchmark::DoNotOptimize(model);
            I = I + 1e-8;
        }
        bestEvaluation = std::min(bestEvaluation, (ThreadSeconds() - start) / EvaluationsPerRound);
        start = ThreadSeconds();
        for (int i = 0; i < SweepsPerRound; ++i)
            benchmark::DoNotOptimize(RunSweep(p, [](const TSweepPoint&) {}));
        bestSweep = std::min(bestSweep, (ThreadSeconds() - start) / SweepsPerRound);
    }
    state.counters["unchecked evaluations"] = bestSweep / bestEvaluation;
    state.counters["sweep_us"] = bestSweep * 1e6;
}
BENCHMARK(BM_RunSweep_StartValues_InModelEvaluations)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
