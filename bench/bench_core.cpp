// Speed of the numerical core. Compare the variants within one run; the
// absolute times depend on the machine.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/cell_model.h"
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

TCellParameters CeilingRun()
{
    TCellParameters p = DefaultCellParameters;
    p.Jph = 0.02;  // the solution at −0.2 V lies below the start: the scan runs to its ceiling
    return p;
}

void BM_RunSweep_StartValues_Scan(benchmark::State& state) { RunSweepBenchmark(state, DefaultCellParameters, TSearchMethod::Scan); }
void BM_RunSweep_StartValues_Fast(benchmark::State& state) { RunSweepBenchmark(state, DefaultCellParameters, TSearchMethod::Fast); }
void BM_RunSweep_Ceiling_Scan(benchmark::State& state) { RunSweepBenchmark(state, CeilingRun(), TSearchMethod::Scan); }
void BM_RunSweep_Ceiling_Fast(benchmark::State& state) { RunSweepBenchmark(state, CeilingRun(), TSearchMethod::Fast); }
BENCHMARK(BM_RunSweep_StartValues_Scan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunSweep_StartValues_Fast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunSweep_Ceiling_Scan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunSweep_Ceiling_Fast)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
