// Speed of curve fits. A cell's curve of 150 points, 0 V to past Voc, noise
// of 0.1 % of Isc, beside the simple extraction it is read against; a
// module's measured curve of 50–60 points (36–72 cells, low light, noisy,
// from 15 % of Voc); and 3,600 such curves fitted on every core, as a file
// of curves is. Absolute times depend on the machine.
#include <benchmark/benchmark.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "core/exact.h"
#include "fit/fit.h"
#include "fit/module_fit.h"
#include "tests/fit/module_curves.h"

namespace {

std::vector<TIVPoint> NoisyCurve(const TCellParameters& p)
{
    double Voc = 0.1;
    while (ExactCurrent(p, Voc) < 0)
        Voc += 0.01;
    std::mt19937_64 random(1);
    std::normal_distribution<double> noise(0, 1e-3 * -ExactCurrent(p, 0));
    std::vector<TIVPoint> points;
    for (int k = 0; k < 150; ++k) {
        const double V = 1.1 * Voc * k / 149;
        points.push_back({V, ExactCurrent(p, V) + noise(random)});
    }
    return points;
}

const TCellParameters LabCell{0.5, 1e-8, 0.035, 10, 100, 2.0, 300};
const TCellParameters Wafer{100, 1e-12, 0.035, 0.005, 100, 1.0, 298};

void BM_FitCurve(benchmark::State& state, const TCellParameters& cell)
{
    const std::vector<TIVPoint> points = NoisyCurve(cell);
    int iterations = 0;
    for (auto _ : state) {
        const TFitResult result = FitCurve(points, {cell.S, cell.T});
        iterations = result.Iterations;
        benchmark::DoNotOptimize(result);
    }
    state.counters["curve evaluations"] = iterations;
}
BENCHMARK_CAPTURE(BM_FitCurve, lab_cell, LabCell)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FitCurve, wafer, Wafer)->Unit(benchmark::kMillisecond);

void BM_SimpleExtraction(benchmark::State& state, const TCellParameters& cell)
{
    const std::vector<TIVPoint> points = NoisyCurve(cell);
    for (auto _ : state)
        benchmark::DoNotOptimize(SimpleExtraction(points, {cell.S, cell.T}));
}
BENCHMARK_CAPTURE(BM_SimpleExtraction, lab_cell, LabCell)->Unit(benchmark::kMillisecond);

// One module curve after another, 36 seeds round.
void BM_FitModuleCurve(benchmark::State& state)
{
    std::vector<fit_test::THardCurve> curves;
    for (std::uint64_t seed = 1; seed <= 36; ++seed)
        curves.push_back(fit_test::HardModuleCurve(seed));
    std::size_t k = 0;
    double evaluations = 0;
    for (auto _ : state) {
        const fit_test::THardCurve& c = curves[k++ % curves.size()];
        const TModuleFitResult result = FitModuleCurve(c.Points, {c.Ns, c.Tc, c.G});
        evaluations += result.Iterations;
        benchmark::DoNotOptimize(result);
    }
    state.counters["curve evaluations"] = benchmark::Counter(evaluations, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FitModuleCurve)->Unit(benchmark::kMillisecond);

// 3,600 module curves (an hour of a curve a second) on every core.
void BM_FitManyModuleCurves(benchmark::State& state)
{
    std::vector<fit_test::THardCurve> curves;
    for (std::uint64_t seed = 1; seed <= 3600; ++seed)
        curves.push_back(fit_test::HardModuleCurve(seed));
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (auto _ : state) {
        std::atomic<std::size_t> next{0};
        std::vector<std::jthread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                for (std::size_t k; (k = next++) < curves.size();) {
                    const fit_test::THardCurve& c = curves[k];
                    try {
                        benchmark::DoNotOptimize(FitModuleCurve(c.Points, {c.Ns, c.Tc, c.G}));
                    } catch (const EFitError&) {
                    }
                }
            });
    }
    state.counters["threads"] = threads;
}
BENCHMARK(BM_FitManyModuleCurves)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
