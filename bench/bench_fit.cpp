// Speed of a curve fit: 150 points, 0 V to past Voc, noise of 0.1 % of Isc.
// The simple extraction runs beside it as the reference the fit's cost is
// read against; absolute times depend on the machine.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/exact.h"
#include "fit/fit.h"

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
    state.counters["LM iterations"] = iterations;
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

}  // namespace

BENCHMARK_MAIN();
