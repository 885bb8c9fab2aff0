// A PVsyst module's figures at random (G, Tc) conditions against a De Soto
// module's and against the exact model's figures of the same conditions'
// parameters translated beforehand (goal: PVsyst / exact at most 1.2), and
// a day of 1,440 one-minute conditions for a crystalline module and a
// thin-film one with the recombination loss (goal: well under a second).
// Variants run in alternating rounds, each counted at its fastest round;
// the ratios are the result, absolute times depend on the machine.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/module.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

TModuleParameters Crystalline()
{
    TModuleParameters m{};
    m.Model = TModuleModel::Pvsyst;
    m.IL_ref = 9.1293;
    m.I0_ref = 1.094e-10;
    m.Rs = 0.34;
    m.Rsh_ref = 190;
    m.AlphaIsc = 0.00437;
    m.Ns = 60;
    m.Area = 1.64;
    m.Pvsyst = {1.016, -0.0007, 1900, 5.5, 0, 0.9};
    return m;
}

TModuleParameters ThinFilm()
{
    TModuleParameters m{};
    m.Model = TModuleModel::Pvsyst;
    m.IL_ref = 1.5743;
    m.I0_ref = 9.62e-10;
    m.Rs = 4.6;
    m.Rsh_ref = 5000;
    m.AlphaIsc = 0.00039;
    m.EgRef = 1.5;
    m.Ns = 108;
    m.Pvsyst = {1.48, 0.001, 12500, 3.1, 1.31, 0.9};
    return m;
}

TModuleParameters DeSoto()
{
    TModuleParameters m{};
    m.IL_ref = 9.1293;
    m.I0_ref = 1.094e-10;
    m.Rs = 0.34;
    m.Rsh_ref = 190;
    m.a_ref = 1.566;
    m.AlphaIsc = 0.00437;
    m.Ns = 60;
    m.Area = 1.64;
    return m;
}

// A clear day: the sun from 6:00 to 18:00, cells 20 K above 15 °C air at
// full sun; dark before and after.
std::vector<TOperatingCondition> Day()
{
    std::vector<TOperatingCondition> day(1440);
    for (std::size_t minute = 0; minute < day.size(); ++minute) {
        const double hours = static_cast<double>(minute) / 60 - 6;
        const double G = hours > 0 && hours < 12 ? 1000 * std::sin(M_PI * hours / 12) : 0;
        day[minute] = {G, 15 + 0.02 * G + 5 * std::sin(M_PI * (hours - 3) / 24)};
    }
    return day;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200'000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const TModuleParameters pvsyst = Crystalline(), thinFilm = ThinFilm(), deSoto = DeSoto();

    std::mt19937_64 random(1440);
    std::uniform_real_distribution<double> irradiance(1, 1400), temperature(-40, 90);
    std::vector<TOperatingCondition> conditions(count);
    for (TOperatingCondition& c : conditions)
        c = {irradiance(random), temperature(random)};
    std::vector<TDiodeParameters> translated(count);
    for (std::size_t i = 0; i < count; ++i)
        translated[i] = TranslateToCondition(pvsyst, conditions[i]);
    const std::vector<TOperatingCondition> day = Day();

    double exact = 1e300, pvsystTime = 1e300, deSotoTime = 1e300, dayTime = 1e300, thinDayTime = 1e300, sink = 0;
    auto time = [&](double& best, auto body) {
        const auto start = Clock::now();
        body();
        best = std::min(best, Seconds(Clock::now() - start));
    };
    for (int round = 0; round < rounds; ++round) {
        time(exact, [&] {
            for (const TDiodeParameters& p : translated)
                sink += ExactFigures(p).Pmax;
        });
        time(pvsystTime, [&] {
            for (const TOperatingCondition& c : conditions)
                sink += ModuleFigures(pvsyst, c).Diode.Pmax;
        });
        time(deSotoTime, [&] {
            for (const TOperatingCondition& c : conditions)
                sink += ModuleFigures(deSoto, c).Diode.Pmax;
        });
        time(dayTime, [&] {
            for (const TOperatingCondition& c : day)
                sink += ModuleFigures(pvsyst, c).Diode.Pmax;
        });
        time(thinDayTime, [&] {
            for (const TOperatingCondition& c : day)
                sink += ModuleFigures(thinFilm, c).Diode.Pmax;
        });
    }
    const double n = static_cast<double>(count);
    std::printf("conditions                          %zu (fastest of %d rounds)\n", count, rounds);
    std::printf("ExactFigures per call               %.3f us\n", exact / n * 1e6);
    std::printf("PVsyst ModuleFigures per condition  %.3f us\n", pvsystTime / n * 1e6);
    std::printf("De Soto ModuleFigures per condition %.3f us\n", deSotoTime / n * 1e6);
    std::printf("PVsyst / ExactFigures               %.3f\n", pvsystTime / exact);
    std::printf("PVsyst / De Soto                    %.3f\n", pvsystTime / deSotoTime);
    std::printf("a day of 1440 conditions, c-Si      %.3f ms\n", dayTime * 1e3);
    std::printf("a day, thin film with recombination %.3f ms\n", thinDayTime * 1e3);
    std::printf("(checksum %g)\n", sink);
}
