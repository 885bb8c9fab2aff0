// Speed of a module's reference model fitted to a season of curves: 3,600
// curves of 50 points (60 irradiances × 60 cell temperatures, a tracer's
// noise) on every core, in each form, beside the per-curve fits alone that
// it starts from: the ratio says what the joint fit adds. Absolute times
// depend on the machine.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/task_pool.h"
#include "fit/model_fit.h"
#include "tests/fit/model_curves.h"

namespace {

const std::vector<TCurveRecord>& Season(TModelForm form)
{
    static const std::vector<TCurveRecord> desoto =
        fit_test::ModelCurves(fit_test::DeSotoTruth(), 60, 60, 50, {0.001, 0.0005}, 5);
    static const std::vector<TCurveRecord> pvsyst =
        fit_test::ModelCurves(fit_test::PvsystTruth(), 60, 60, 50, {0.001, 0.0005}, 5);
    return form == TModelForm::DeSoto ? desoto : pvsyst;
}

void BM_FitModel(benchmark::State& state, TModelForm form)
{
    const std::vector<TCurveRecord>& curves = Season(form);
    TModelFitOptions options;
    options.Form = form;
    options.Ns = 60;
    int iterations = 0;
    for (auto _ : state) {
        const TModelFitResult fit = FitModel(curves, options);
        iterations = fit.Iterations;
        benchmark::DoNotOptimize(fit);
    }
    state.counters["curves"] = static_cast<double>(curves.size());
    state.counters["iterations"] = iterations;
}
BENCHMARK_CAPTURE(BM_FitModel, desoto, TModelForm::DeSoto)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_FitModel, pvsyst, TModelForm::Pvsyst)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

// The per-curve fits alone, on every core as FitModel runs them.
void BM_PerCurveFits(benchmark::State& state)
{
    const std::vector<TCurveRecord>& curves = Season(TModelForm::DeSoto);
    TCurveSetFitOptions options;
    options.Ns = 60;
    std::vector<TCurveSetFit> fits(curves.size());
    for (auto _ : state) {
        TTaskPool pool(DefaultThreadCount() - 1);
        pool.Run(curves.size(), [&](std::size_t k) { fits[k] = FitCurveRecord(curves[k], options); });
        benchmark::DoNotOptimize(fits);
    }
}
BENCHMARK(BM_PerCurveFits)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
