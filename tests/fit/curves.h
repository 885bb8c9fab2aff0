// Test curves: the exact model's current at evenly spaced voltages, with
// optional seeded Gaussian noise.
#pragma once

#include <cmath>
#include <random>
#include <vector>

#include "core/exact.h"
#include "fit/fit.h"

namespace fit_test {

// Open-circuit voltage in V by bisection of the model current.
inline double OpenCircuitVoltage(const TCellParameters& p)
{
    double low = 0, high = 0.1;
    while (ExactCurrent(p, high) < 0)
        high *= 2;
    for (int step = 0; step < 200 && high - low > 1e-15; ++step) {
        const double middle = 0.5 * (low + high);
        (ExactCurrent(p, middle) < 0 ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

// count points from 0 V to endShare·Voc.
inline std::vector<TIVPoint> ModelCurve(const TCellParameters& p, int count = 150, double endShare = 1.1)
{
    const double end = endShare * OpenCircuitVoltage(p);
    std::vector<double> V(static_cast<std::size_t>(count)), I(V.size());
    for (std::size_t k = 0; k < V.size(); ++k)
        V[k] = end * static_cast<double>(k) / static_cast<double>(count - 1);
    ExactCurve(p, V, I);
    std::vector<TIVPoint> points;
    for (std::size_t k = 0; k < V.size(); ++k)
        points.push_back({V[k], I[k]});
    return points;
}

// The curve with Gaussian noise of standard deviation share·Isc on each current.
inline std::vector<TIVPoint> NoisyCurve(const TCellParameters& p, double share, std::uint64_t seed)
{
    std::vector<TIVPoint> points = ModelCurve(p);
    const double sigma = share * -ExactCurrent(p, 0);
    std::mt19937_64 random(seed);
    std::normal_distribution<double> noise(0, sigma);
    for (TIVPoint& point : points)
        point.I += noise(random);
    return points;
}

inline TFitConditions ConditionsOf(const TCellParameters& p) { return {p.S, p.T}; }

}  // namespace fit_test
