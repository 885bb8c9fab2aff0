// The cells and the noisy-curve study shared by the everyday and the deep
// fit tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "tests/fit/curves.h"

namespace fit_test {

struct TNamedCell {
    const char* Name;
    TCellParameters Cell;
};

// Corners of the range the fit is meant for: a 0.5 cm² lab cell to a
// 100 cm² wafer, Rs 0.005 to 10 Ω, Rsh 100 Ω to 50 kΩ, n 1 to 2, with Jo
// growing with n as it does in real cells.
//                                   S    Jo     Jph    Rs     Rsh    n    T
inline const TNamedCell Cells[] = {
    {"LabIdealLeaky", {0.5, 1e-13, 0.010, 0.005, 100, 1.0, 300}},
    {"LabIdealResistive", {0.5, 1e-13, 0.010, 10, 50000, 1.0, 300}},
    {"LabPoorResistiveLeaky", {0.5, 1e-8, 0.035, 10, 100, 2.0, 300}},
    {"LabPoorGood", {0.5, 1e-8, 0.040, 0.005, 50000, 2.0, 300}},
    {"MidCell", {4, 1e-10, 0.020, 1, 1000, 1.5, 310}},
    {"WaferIdealLeaky", {100, 1e-12, 0.035, 0.005, 100, 1.0, 298}},
    {"WaferIdealGood", {100, 1e-13, 0.040, 0.005, 50000, 1.0, 300}},
    {"WaferPoorResistive", {100, 1e-8, 0.030, 0.05, 50000, 2.0, 300}},
    {"WaferMidLeaky", {100, 1e-11, 0.030, 0.02, 100, 1.3, 320}},
};

inline std::string CellName(const ::testing::TestParamInfo<TNamedCell>& info) { return info.param.Name; }

// The five fitted quantities of a parameter set, in a fixed order, for
// checks that treat them alike.
inline constexpr std::array<const char*, 5> FittedNames{"Jo", "Jph", "Rs", "Rsh", "n"};
inline std::array<double, 5> Fitted(const TCellParameters& p) { return {p.Jo, p.Jph, p.Rs, p.Rsh, p.n}; }
inline std::array<double, 5> Fitted(const TFittedValues& v) { return {v.Jo, v.Jph, v.Rs, v.Rsh, v.n}; }

struct TNoiseSummary {
    int Fits = 0;
    int WithinThreeErrors = 0;        // of Fits × 5 parameter estimates
    std::array<double, 5> FitSquares{};    // sums of squared relative errors
    std::array<double, 5> StartSquares{};  // the same for the simple extraction
};

inline TNoiseSummary RunNoisyFits(std::span<const TNamedCell> cells, std::span<const double> shares, int seeds)
{
    TNoiseSummary summary;
    for (const TNamedCell& cell : cells)
        for (const double share : shares)
            for (int seed = 1; seed <= seeds; ++seed) {
                const TCellParameters& truth = cell.Cell;
                const std::vector<TIVPoint> points = NoisyCurve(truth, share, static_cast<std::uint64_t>(seed));
                const TFitResult result = FitCurve(points, ConditionsOf(truth));
                const TCellParameters start = SimpleExtraction(points, ConditionsOf(truth));
                const auto expected = Fitted(truth);
                const auto fitted = Fitted(result.Parameters);
                const auto errors = Fitted(result.StandardError);
                const auto started = Fitted(start);
                ++summary.Fits;
                for (std::size_t k = 0; k < expected.size(); ++k) {
                    if (std::fabs(fitted[k] - expected[k]) <= 3 * errors[k])
                        ++summary.WithinThreeErrors;
                    summary.FitSquares[k] += std::pow(fitted[k] / expected[k] - 1, 2);
                    summary.StartSquares[k] += std::pow(started[k] / expected[k] - 1, 2);
                }
            }
    return summary;
}

inline void ExpectHonestAndBetterThanStart(const TNoiseSummary& summary)
{
    const int estimates = 5 * summary.Fits;
    EXPECT_GE(summary.WithinThreeErrors, 0.9 * estimates)
        << summary.WithinThreeErrors << " of " << estimates << " within three standard errors";
    for (std::size_t k = 0; k < FittedNames.size(); ++k)
        EXPECT_LT(summary.FitSquares[k], summary.StartSquares[k])
            << FittedNames[k] << ": RMS relative error "
            << std::sqrt(summary.FitSquares[k] / summary.Fits) << " fitted, "
            << std::sqrt(summary.StartSquares[k] / summary.Fits) << " simple extraction";
}

// Cells whose five parameters all show in a curve measured to 0.1 % of Isc;
// a 50 kΩ shunt on a wafer does not (its current is 10⁻⁵ of Isc), and its
// error is then honest but no better than a guess.
inline const TNamedCell NoisyCells[] = {Cells[1], Cells[2], Cells[4], Cells[5], Cells[8]};
inline constexpr double NoiseShares[] = {1e-4, 1e-3};

}  // namespace fit_test
