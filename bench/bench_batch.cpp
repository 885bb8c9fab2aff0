// Speed of the command-line tool's batch, in-process: generated rows through
// RunBatch (reading, parsing, calculating, formatting, writing) with one
// worker and with two, beside the calculation alone on the same rows. Per
// row, batch with one worker minus calculation alone is the cost of
// everything outside the arithmetic; two workers over one is how far the
// second core carries. Compare within one run; absolute times depend on the
// machine.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "core/exact.h"
#include "plot/calculation.h"
#include "text/cell_texts.h"

namespace {

// Output that is thrown away, so the measurement holds no disk or pipe.
class TDiscard : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

struct TRows {
    std::string Csv;                          // header and rows
    std::vector<TParameterTexts> Texts;       // the same rows as texts
};

// Cells of every kind the exact model takes: all seven parameters drawn
// across their usual ranges, written as a user would ("%g").
TRows ExactRows(int count)
{
    std::mt19937_64 random(20261216);
    const auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    TRows rows{"S,Jo,Jph,Rs,Rsh,n,T\n", {}};
    for (int i = 0; i < count; ++i) {
        const double values[7] = {uniform(0.3, 2), std::pow(10.0, uniform(-14, -11)), uniform(5e-3, 40e-3),
                                  uniform(0, 20), std::pow(10.0, uniform(3, 6)), uniform(1, 1.8), uniform(250, 350)};
        TParameterTexts texts;
        for (int k = 0; k < 7; ++k) {
            char text[32];
            std::snprintf(text, sizeof text, "%g", values[k]);
            texts[static_cast<std::size_t>(k)] = text;
            rows.Csv += text;
            rows.Csv += k < 6 ? ',' : '\n';
        }
        rows.Texts.push_back(texts);
    }
    return rows;
}

// Cells the classic scan calculates: the start texts at other
// temperatures and ideality factors.
TRows ScanRows(int count)
{
    TRows rows{"S,Jo,Jph,Rs,Rsh,n,T\n", {}};
    for (int i = 0; i < count; ++i) {
        TParameterTexts texts = StartParameterTexts();
        texts[5] = std::to_string(1 + i % 2);
        texts[6] = std::to_string(250 + i % 150);
        for (std::size_t k = 0; k < 7; ++k) {
            rows.Csv += texts[k];
            rows.Csv += k < 6 ? ',' : '\n';
        }
        rows.Texts.push_back(texts);
    }
    return rows;
}

const TRows& Exact10000()
{
    static const TRows rows = ExactRows(10000);
    return rows;
}

const TRows& Scan2000()
{
    static const TRows rows = ScanRows(2000);
    return rows;
}

void RunBatchBenchmark(benchmark::State& state, const TRows& rows, TModelChoice model)
{
    const auto threads = static_cast<unsigned>(state.range(0));
    TDiscard discard;
    std::ostream out(&discard);
    // The process's CPU time over all threads: on a shared machine the
    // wall time says little of what the batch itself costs.
    const std::clock_t start = std::clock();
    for (auto _ : state) {
        std::istringstream in(rows.Csv);
        benchmark::DoNotOptimize(RunBatch(in, out, '.', nullptr, model, threads));
    }
    const double rowsDone = static_cast<double>(state.iterations()) * static_cast<double>(rows.Texts.size());
    state.counters["cpu_us/row"] = 1e6 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC / rowsDone;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.Texts.size()));
}

void BM_BatchExact(benchmark::State& state)
{
    RunBatchBenchmark(state, Exact10000(), TModelChoice::Exact);
}
BENCHMARK(BM_BatchExact)->Arg(1)->Arg(2)->ArgName("workers")->UseRealTime()->Unit(benchmark::kMillisecond);

// The exact figures of the same rows, texts read once beforehand.
void BM_ExactFiguresAlone(benchmark::State& state)
{
    std::vector<TCellParameters> parameters;
    for (const TParameterTexts& texts : Exact10000().Texts)
        parameters.push_back(ParseCellParameters(texts, '.'));
    const std::clock_t start = std::clock();
    for (auto _ : state)
        for (const TCellParameters& p : parameters)
            benchmark::DoNotOptimize(ExactFigures(p));
    state.counters["cpu_us/row"] = 1e6 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC /
                                   (static_cast<double>(state.iterations()) * static_cast<double>(parameters.size()));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(parameters.size()));
}
BENCHMARK(BM_ExactFiguresAlone)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BatchScan(benchmark::State& state)
{
    RunBatchBenchmark(state, Scan2000(), TModelChoice::Scan);
}
BENCHMARK(BM_BatchScan)->Arg(1)->Arg(2)->ArgName("workers")->UseRealTime()->Unit(benchmark::kMillisecond);

// The scan's calculation of the same rows, texts included, as the batch
// runs it for a row: everything but reading the CSV and writing the result.
void BM_ScanCalculationAlone(benchmark::State& state)
{
    const std::clock_t start = std::clock();
    for (auto _ : state)
        for (const TParameterTexts& texts : Scan2000().Texts)
            benchmark::DoNotOptimize(Calculate(texts, '.'));
    state.counters["cpu_us/row"] = 1e6 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC /
                                   (static_cast<double>(state.iterations()) * static_cast<double>(Scan2000().Texts.size()));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Scan2000().Texts.size()));
}
BENCHMARK(BM_ScanCalculationAlone)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
