// Datasheet fits over a sample of real module datasheets (bench/data, from
// the CEC module library): the time per module, read against one exact
// figures call per module in the same run, the share fitted, exact and
// nearest (by the coefficient missed) and the worst residual at the
// reference condition; and, for comparison, how far the library's own fitted
// parameters miss the datasheet's Isc, Voc, Imp and Vmp.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/exact.h"
#include "fit/datasheet.h"
#include "fit/datasheet_table.h"

namespace {

struct TSampleRow {
    TDatasheet Datasheet;
    TDiodeParameters Library;  // the library's own fit at the reference
};

// The sample holds no quoted fields, so a comma always separates.
std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> out(1);
    for (char c : line)
        if (c == ',')
            out.emplace_back();
        else if (c != '\r')
            out.back() += c;
    return out;
}

const std::vector<TSampleRow>& Sample()
{
    static const std::vector<TSampleRow> rows = [] {
        std::ifstream in(ORISELLE_CEC_SAMPLE);
        std::string line;
        if (!std::getline(in, line))
            throw std::runtime_error("cannot read " ORISELLE_CEC_SAMPLE);
        const auto header = Split(line);
        const TDatasheetColumns columns = DatasheetColumns(header);
        auto column = [&](const char* name) {
            return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
        };
        const std::size_t IL = column("I_L_ref"), I0 = column("I_o_ref"), Rs = column("R_s"),
                          Rsh = column("R_sh_ref"), a = column("a_ref");
        std::vector<TSampleRow> out;
        while (std::getline(in, line)) {
            const auto fields = Split(line);
            if (IsDatasheetDescriptionRow(fields))
                continue;
            out.push_back({DatasheetOfRow(columns, fields, '.'),
                           {std::stod(fields[IL]), std::stod(fields[I0]), std::stod(fields[Rs]),
                            std::stod(fields[Rsh]), std::stod(fields[a])}});
        }
        return out;
    }();
    return rows;
}

void FitAll(benchmark::State& state, bool withGamma)
{
    const auto& sample = Sample();
    std::size_t fitted = 0, exact = 0, nearestBeta = 0, nearestGamma = 0;
    double worst = 0;
    for (auto _ : state) {
        fitted = exact = nearestBeta = nearestGamma = 0;
        worst = 0;
        for (const TSampleRow& row : sample) {
            TDatasheet d = row.Datasheet;
            if (!withGamma)
                d.GammaPmp = std::numeric_limits<double>::quiet_NaN();
            try {
                const TDatasheetFit fit = FitDatasheet(d);
                ++fitted;
                worst = std::max(worst, fit.Residuals.WorstAtReference());
                exact += fit.Match == TDatasheetMatch::Exact;
                nearestBeta += std::count(fit.Missed.begin(), fit.Missed.end(), "beta_voc") > 0;
                nearestGamma += std::count(fit.Missed.begin(), fit.Missed.end(), "gamma_pmp") > 0;
            } catch (const EDatasheetError&) {
            }
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * sample.size()));
    state.counters["modules"] = static_cast<double>(sample.size());
    state.counters["fitted %"] = 100.0 * static_cast<double>(fitted) / static_cast<double>(sample.size());
    state.counters["exact %"] = 100.0 * static_cast<double>(exact) / static_cast<double>(sample.size());
    state.counters["nearest beta_voc"] = static_cast<double>(nearestBeta);
    state.counters["nearest gamma_pmp"] = static_cast<double>(nearestGamma);
    state.counters["worst residual at reference"] = worst;
}

void BM_FitDatasheet(benchmark::State& state) { FitAll(state, false); }
BENCHMARK(BM_FitDatasheet)->Unit(benchmark::kMillisecond);

void BM_FitDatasheetWithGamma(benchmark::State& state) { FitAll(state, true); }
BENCHMARK(BM_FitDatasheetWithGamma)->Unit(benchmark::kMillisecond);

// The yardstick: one exact figures call per module, of the library's own
// parameters. Its counter is how far those miss the datasheet.
void BM_ExactFiguresPerModule(benchmark::State& state)
{
    const auto& sample = Sample();
    double worstMiss = 0;
    std::size_t missingByPercent = 0;
    for (auto _ : state) {
        worstMiss = 0;
        missingByPercent = 0;
        for (const TSampleRow& row : sample) {
            const TDiodeFigures f = ExactFigures(row.Library);
            const TDatasheet& d = row.Datasheet;
            const double miss = std::max({std::fabs(f.Isc / d.Isc - 1), std::fabs(f.Voc / d.Voc - 1),
                                          std::fabs(f.Imp / d.Imp - 1), std::fabs(f.Vmp / d.Vmp - 1)});
            worstMiss = std::max(worstMiss, miss);
            missingByPercent += miss >= 0.01;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * sample.size()));
    state.counters["library worst miss"] = worstMiss;
    state.counters["library misses >= 1 %"] = static_cast<double>(missingByPercent);
}
BENCHMARK(BM_ExactFiguresPerModule)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
