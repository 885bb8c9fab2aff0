// A module's figures at a million (G, Tc) conditions, against the exact
// model's figures of the same conditions' parameters translated beforehand:
// the ratio is what translating each condition adds (goal: at most 1.2).
// The two variants run in alternating rounds and each counts at its fastest
// round, so a change of the machine's speed during the run does not skew the
// ratio. Absolute times depend on the machine; the ratio is the result.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/module.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;

    // A 60-cell silicon module of about 250 W.
    TModuleParameters module{};
    module.IL_ref = 8.7;
    module.I0_ref = 1.2e-10;
    module.Rs = 0.3;
    module.Rsh_ref = 350;
    module.a_ref = 1.6;
    module.AlphaIsc = 0.004;
    module.Adjust = 8;
    module.Ns = 60;
    module.Area = 1.63;

    // Daylight conditions in random order, so no condition starts from its
    // neighbour's solution in a cache.
    std::mt19937_64 random(1440);
    std::uniform_real_distribution<double> irradiance(1, 1400), temperature(-40, 90);
    std::vector<TOperatingCondition> conditions(count);
    for (TOperatingCondition& c : conditions)
        c = {irradiance(random), temperature(random)};
    std::vector<TDiodeParameters> translated(count);
    for (std::size_t i = 0; i < count; ++i)
        translated[i] = TranslateToCondition(module, conditions[i]);

    double bestExact = 1e300, bestModule = 1e300, bestTranslation = 1e300, sink = 0;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        for (const TDiodeParameters& p : translated)
            sink += ExactFigures(p).Pmax;
        bestExact = std::min(bestExact, Seconds(Clock::now() - start));

        start = Clock::now();
        for (const TOperatingCondition& c : conditions)
            sink += ModuleFigures(module, c).Diode.Pmax;
        bestModule = std::min(bestModule, Seconds(Clock::now() - start));

        start = Clock::now();
        for (const TOperatingCondition& c : conditions)
            sink += TranslateToCondition(module, c).I0;
        bestTranslation = std::min(bestTranslation, Seconds(Clock::now() - start));
    }
    const double n = static_cast<double>(count);
    std::printf("conditions                      %zu (fastest of %d rounds)\n", count, rounds);
    std::printf("ExactFigures per call           %.3f us\n", bestExact / n * 1e6);
    std::printf("ModuleFigures per condition     %.3f us\n", bestModule / n * 1e6);
    std::printf("TranslateToCondition alone      %.3f us\n", bestTranslation / n * 1e6);
    std::printf("ModuleFigures / ExactFigures    %.3f\n", bestModule / bestExact);
    std::printf("(checksum %g)\n", sink);
}
