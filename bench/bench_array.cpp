// The 10 × 10 × 96 array (ten strings of ten 96-cell modules in three
// substrings, 9,600 cells), every cell at its own irradiance: the full curve
// and global maximum after one cell's change and after a change of every
// cell, against one exact single-cell curve of 1001 points, each on one
// thread and on as many threads as the machine has cores. The variants run
// in alternating rounds; each reports its fastest and its median round of
// wall-clock time, so a change of the machine's load during the run skews
// the ratios little, and its least CPU time of the process (the work done,
// whatever the waits for a core). Goals on this machine: one change within a frame
// (16 ms), a full recompute within 100 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

#include "core/array.h"
#include "core/exact.h"
#include "core/module.h"

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// CPU time of the whole process, s: on a shared machine the wall clock also
// counts the waits for a core, the CPU time only the work done.
double CpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Fastest and median of the rounds' times, s.
struct TTimes {
    std::vector<double> Rounds, Cpu;
    double Fastest() const { return *std::min_element(Rounds.begin(), Rounds.end()); }
    double Median() const
    {
        std::vector<double> sorted = Rounds;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
};

// A 96-cell silicon module of about 320 W at 1000 W/m², split into cells.
TModuleParameters Cell()
{
    TModuleParameters cell{};
    cell.IL_ref = 6.1;
    cell.I0_ref = 2.0e-11;
    cell.Rs = 0.45 / 96;
    cell.Rsh_ref = 500.0 / 96;
    cell.a_ref = 2.5 / 96;
    cell.AlphaIsc = 0.003;
    cell.Ns = 1;
    cell.Area = 1.6 / 96;
    return cell;
}

std::vector<TDiodeParameters> RandomCells(const TModuleParameters& cell, std::size_t count, std::mt19937_64& random)
{
    std::uniform_real_distribution<double> irradiance(100, 1000);
    std::vector<TDiodeParameters> cells(count);
    for (TDiodeParameters& p : cells)
        p = TranslateToCondition(cell, {irradiance(random), 45});
    return cells;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const TModuleParameters cell = Cell();
    std::mt19937_64 random(2712);

    TArrayDescription description;
    description.Layout = {{32, 32, 32}, 10, 10};
    description.Cells = RandomCells(cell, 9600, random);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned threadCounts[2] = {1, cores};
    std::vector<TArraySolver> solvers;
    for (unsigned threads : threadCounts) {
        solvers.emplace_back(description);
        solvers.back().SetThreads(threads);
        solvers.back().Solve();
    }

    // One cell's curve: 1001 voltages from 0 to its Voc, as the lab draws it.
    const TDiodeParameters single = TranslateToCondition(cell, {1000, 45});
    const double cellVoc = ExactFigures(single).Voc;
    std::vector<double> V(1001), I(1001);
    for (std::size_t k = 0; k < V.size(); ++k)
        V[k] = cellVoc * static_cast<double>(k) / 1000;

    TTimes cellCurve, one[2], every[2], fresh[2];
    TArrayResult result;
    double sink = 0;
    std::uniform_int_distribution<std::size_t> anyCell(0, 9599);
    std::uniform_real_distribution<double> irradiance(100, 1000);
    for (int round = 0; round < rounds; ++round) {
        double start = Now();
        ExactCurve(single, V, I);
        cellCurve.Rounds.push_back(Now() - start);
        sink += I[500];

        // One cell's change, as a click in the lab makes it; every cell's
        // change; a fresh solver with nothing kept. The same changes for
        // both thread counts.
        const TDiodeParameters changed = TranslateToCondition(cell, {irradiance(random), 45});
        const std::size_t index = anyCell(random);
        const std::vector<TDiodeParameters> cells = RandomCells(cell, 9600, random);
        description.Cells = RandomCells(cell, 9600, random);
        for (std::size_t t = 0; t < 2; ++t) {
            const auto time = [&](TTimes& times, auto&& work) {
                const double wall = Now(), cpu = CpuNow();
                work();
                times.Rounds.push_back(Now() - wall);
                times.Cpu.push_back(CpuNow() - cpu);
            };
            time(one[t], [&] {
                solvers[t].SetCell(index, changed);
                result = solvers[t].Solve();
            });
            sink += result.Maximum.P;
            time(every[t], [&] {
                solvers[t].SetCells(cells);
                result = solvers[t].Solve();
            });
            sink += result.Maximum.P;
            time(fresh[t], [&] {
                TArraySolver solver(description);
                solver.SetThreads(threadCounts[t]);
                sink += solver.Solve().Maximum.P;
            });
        }
    }
    std::printf("array 10 strings x 10 modules x 96 cells, each at its own irradiance, %d rounds, wall-clock time\n",
                rounds);
    std::printf("curve points %zu, knees %zu, local maxima %zu\n", result.V.size(), result.Knees.size(),
                result.LocalMaxima.size());
    const double unit = cellCurve.Fastest();
    std::printf("%-40s %9s %9s %9s %9s\n", "", "min ms", "median ms", "min/cell", "CPU ms");
    std::printf("%-40s %9.3f %9.3f\n", "one exact cell curve (1001 points)", unit * 1e3, cellCurve.Median() * 1e3);
    for (std::size_t t = 0; t < 2; ++t) {
        const auto line = [&](const char* what, const TTimes& times) {
            char name[64];
            std::snprintf(name, sizeof name, "%s, %u thread%s", what, threadCounts[t], threadCounts[t] > 1 ? "s" : "");
            std::printf("%-40s %9.3f %9.3f %9.1f %9.3f\n", name, times.Fastest() * 1e3, times.Median() * 1e3,
                        times.Fastest() / unit, *std::min_element(times.Cpu.begin(), times.Cpu.end()) * 1e3);
        };
        line("one cell changed", one[t]);
        line("every cell changed", every[t]);
        line("fresh solver", fresh[t]);
    }
    std::printf("(checksum %g)\n", sink);
}
