// Real-looking measured module curves: crystalline modules of 36 to 72
// cells at low irradiance, n·Ns from 30 to 120, noisy, starting at 15 % of
// Voc, 50 to 60 points; each drawn from a seed.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/exact.h"
#include "core/module.h"
#include "fit/fit.h"

namespace fit_test {

struct THardCurve {
    std::uint64_t Seed;
    int Ns;
    double Tc;    // °C
    double G;     // W/m²
    double nNs;
    double Noise; // share of Isc
    TDiodeParameters Truth;
    std::vector<TIVPoint> Points;  // load convention
};

inline THardCurve HardModuleCurve(std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    THardCurve c;
    c.Seed = seed;
    const int cells[] = {36, 48, 60, 72};
    c.Ns = cells[random() % 4];
    c.nNs = 30 + 90 * unit(random);
    c.Tc = 10 + 55 * unit(random);
    c.G = 30 + 370 * unit(random);
    c.Noise = std::pow(10.0, -3 + unit(random));  // 0.1 % to 1 % of Isc
    const double a = c.nNs * BoltzmannEV * (c.Tc + ZeroCelsius);
    const double IL = (8 + 2 * unit(random)) * c.G / ReferenceIrradiance;
    // Voc per cell 0.55 to 0.68 V at 1000 W/m², lower in the dimmer light.
    const double Voc = std::max(c.Ns * (0.55 + 0.13 * unit(random)) + a * std::log(c.G / ReferenceIrradiance), 5 * a);
    const double Rs = 0.004 * c.Ns * (0.3 + 1.2 * unit(random));
    const double Rsh = (150 + 1850 * unit(random)) * ReferenceIrradiance / c.G * c.Ns / 60;
    c.Truth = {IL, IL / std::expm1(Voc / a), Rs, Rsh, a};
    const double trueVoc = ExactFigures(c.Truth).Voc;
    const int count = 50 + static_cast<int>(random() % 11);
    std::vector<double> V(static_cast<std::size_t>(count)), I(V.size());
    for (int k = 0; k < count; ++k)
        V[static_cast<std::size_t>(k)] = trueVoc * (0.15 + 0.87 * k / (count - 1));
    ExactCurve(c.Truth, V, I);
    std::normal_distribution<double> noise(0, c.Noise * IL);
    for (std::size_t k = 0; k < V.size(); ++k)
        c.Points.push_back({V[k], -(I[k] + noise(random))});
    return c;
}

}  // namespace fit_test
