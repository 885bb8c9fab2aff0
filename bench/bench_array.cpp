// The 10 × 10 × 96 array (ten strings of ten 96-cell modules in three
// substrings, 9,600 cells), every cell at its own irradiance: the full curve
// and global maximum after one cell's change and after a change of every
// cell, against one exact single-cell curve of 1001 points. Every variant
// runs in alternating rounds and counts at its fastest, so a change of the
// machine's speed during the run does not skew the ratios. Goals on this
// machine: one change within a frame (16 ms), a full recompute within 100 ms.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

#include "core/array.h"
#include "core/exact.h"
#include "core/module.h"

namespace {

// CPU time of this thread: the machine is shared, and waiting for a core
// is not the solver's time.
struct Clock {
    static double now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    }
};

double Seconds(double d) { return d; }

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
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const TModuleParameters cell = Cell();
    std::mt19937_64 random(2712);

    TArrayDescription description;
    description.Layout = {{32, 32, 32}, 10, 10};
    description.Cells = RandomCells(cell, 9600, random);
    TArraySolver solver(description);
    TArrayResult result = solver.Solve();

    // One cell's curve: 1001 voltages from 0 to its Voc, as the lab draws it.
    const TDiodeParameters single = TranslateToCondition(cell, {1000, 45});
    const double cellVoc = ExactFigures(single).Voc;
    std::vector<double> V(1001), I(1001);
    for (std::size_t k = 0; k < V.size(); ++k)
        V[k] = cellVoc * static_cast<double>(k) / 1000;

    double bestCell = 1e300, bestOne = 1e300, bestAll = 1e300, bestCold = 1e300, sink = 0;
    std::uniform_int_distribution<std::size_t> anyCell(0, 9599);
    std::uniform_real_distribution<double> irradiance(100, 1000);
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        ExactCurve(single, V, I);
        bestCell = std::min(bestCell, Seconds(Clock::now() - start));
        sink += I[500];

        // One cell's change, as a click in the lab makes it.
        const TDiodeParameters changed = TranslateToCondition(cell, {irradiance(random), 45});
        const std::size_t index = anyCell(random);
        start = Clock::now();
        solver.SetCell(index, changed);
        result = solver.Solve();
        bestOne = std::min(bestOne, Seconds(Clock::now() - start));
        sink += result.Maximum.P;

        // Every cell's change, on the same solver.
        const std::vector<TDiodeParameters> cells = RandomCells(cell, 9600, random);
        start = Clock::now();
        solver.SetCells(cells);
        result = solver.Solve();
        bestAll = std::min(bestAll, Seconds(Clock::now() - start));
        sink += result.Maximum.P;

        // A fresh solver, nothing kept.
        description.Cells = RandomCells(cell, 9600, random);
        start = Clock::now();
        sink += SolveArray(description).Maximum.P;
        bestCold = std::min(bestCold, Seconds(Clock::now() - start));
    }
    std::printf("array 10 strings x 10 modules x 96 cells, each at its own irradiance (fastest of %d rounds)\n",
                rounds);
    std::printf("curve points %zu, knees %zu, local maxima %zu\n", result.V.size(), result.Knees.size(),
                result.LocalMaxima.size());
    std::printf("one exact cell curve (1001 points)   %9.3f ms\n", bestCell * 1e3);
    std::printf("one cell changed, curve and maximum  %9.3f ms   ratio %8.1f\n", bestOne * 1e3, bestOne / bestCell);
    std::printf("every cell changed                   %9.3f ms   ratio %8.1f\n", bestAll * 1e3, bestAll / bestCell);
    std::printf("fresh solver                         %9.3f ms   ratio %8.1f\n", bestCold * 1e3, bestCold / bestCell);
    std::printf("(checksum %g)\n", sink);
}
