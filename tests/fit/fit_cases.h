// The cells and the noisy-curve study shared by the everyday and the deep
// fit tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "tests/fit/curves.h"

namespace fit_test {

struct TNamedCell {
    const char* Name;
    TCellParameters Cell;
    // The simple extraction's premises hold: Rs·Isc is not negligible
    // against n·k·T/q, and the shunt, not the diode, sets the slope at
    // short circuit.
    bool Classic;
};

// Corners of the range the fit is meant for: a 0.5 cm² lab cell to a
// 100 cm² wafer, Rs 0.005 to 10 Ω, Rsh 100 Ω to 50 kΩ, n 1 to 2, with Jo
// growing with n as it does in real cells.
//                                     S    Jo     Jph    Rs     Rsh    n    T
inline const TNamedCell Cells[] = {
    {"LabIdealLeaky", {0.5, 1e-13, 0.035, 0.005, 100, 1.0, 300}, false},
    {"LabIdealResistive", {0.5, 1e-13, 0.010, 10, 50000, 1.0, 300}, true},
    {"LabPoorResistiveLeaky", {0.5, 1e-8, 0.035, 10, 100, 2.0, 300}, true},
    {"LabPoorGood", {0.5, 1e-8, 0.040, 0.005, 50000, 2.0, 300}, false},
    {"MidCell", {4, 1e-10, 0.020, 1, 1000, 1.5, 310}, true},
    {"WaferIdealLeaky", {100, 1e-12, 0.035, 0.005, 100, 1.0, 298}, true},
    {"WaferIdealGood", {100, 1e-13, 0.040, 0.005, 50000, 1.0, 300}, true},
    {"WaferPoorResistive", {100, 1e-8, 0.030, 0.05, 50000, 2.0, 300}, false},
    {"WaferMidLeaky", {100, 1e-11, 0.030, 0.02, 100, 1.3, 320}, true},
};

// Short test names and failure reports.
inline void PrintTo(const TNamedCell& cell, std::ostream* out) { *out << cell.Name; }

inline std::string CellName(const ::testing::TestParamInfo<TNamedCell>& info) { return info.param.Name; }

// The five fitted quantities of a parameter set, in a fixed order, for
// checks that treat them alike.
inline constexpr std::array<const char*, 5> FittedNames{"Jo", "Jph", "Rs", "Rsh", "n"};
inline std::array<double, 5> Fitted(const TCellParameters& p) { return {p.Jo, p.Jph, p.Rs, p.Rsh, p.n}; }
inline std::array<double, 5> Fitted(const TFittedValues& v) { return {v.Jo, v.Jph, v.Rs, v.Rsh, v.n}; }

// Noisy fits of one cell at one noise level over seeds 1, 2, …: how often
// the truth lies within three standard errors, and each parameter's median
// relative error for the fit and for the simple extraction on the same
// curves (medians, because a parameter the noise hides drifts off to
// where any error is possible, and its standard error says so).
struct TNoiseStudy {
    int Estimates = 0;  // fits × 5
    int WithinThreeErrors = 0;
    std::array<double, 5> FitMedian{};
    std::array<double, 5> StartMedian{};
};

inline double Median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

inline TNoiseStudy StudyNoisyFits(const TCellParameters& truth, double share, int seeds)
{
    TNoiseStudy study;
    std::array<std::vector<double>, 5> fitErrors, startErrors;
    for (int seed = 1; seed <= seeds; ++seed) {
        const std::vector<TIVPoint> points = NoisyCurve(truth, share, static_cast<std::uint64_t>(seed));
        const TFitResult result = FitCurve(points, ConditionsOf(truth));
        const auto expected = Fitted(truth);
        const auto fitted = Fitted(result.Parameters);
        const auto errors = Fitted(result.StandardError);
        const auto started = Fitted(SimpleExtraction(points, ConditionsOf(truth)));
        for (std::size_t k = 0; k < expected.size(); ++k) {
            ++study.Estimates;
            if (std::fabs(fitted[k] - expected[k]) <= 3 * errors[k])
                ++study.WithinThreeErrors;
            fitErrors[k].push_back(std::fabs(fitted[k] / expected[k] - 1));
            startErrors[k].push_back(std::fabs(started[k] / expected[k] - 1));
        }
    }
    for (std::size_t k = 0; k < fitErrors.size(); ++k) {
        study.FitMedian[k] = Median(fitErrors[k]);
        study.StartMedian[k] = Median(startErrors[k]);
    }
    return study;
}

inline void ExpectHonestAndBetterThanStart(const TNoiseStudy& study)
{
    EXPECT_GE(study.WithinThreeErrors, 0.9 * study.Estimates)
        << study.WithinThreeErrors << " of " << study.Estimates << " within three standard errors";
    for (std::size_t k = 0; k < FittedNames.size(); ++k)
        EXPECT_LT(study.FitMedian[k], study.StartMedian[k])
            << FittedNames[k] << ": median relative error " << study.FitMedian[k] << " fitted, "
            << study.StartMedian[k] << " simple extraction";
}

// Every cell but the wafers with a 50 kΩ shunt: there the shunt current is
// 10⁻⁵ of Isc, far below the noise, so the fitted Rsh is no better than a
// guess (its standard error says so, often infinite).
inline const TNamedCell NoisyCells[] = {Cells[0], Cells[1], Cells[2], Cells[3], Cells[4], Cells[5], Cells[8]};
inline constexpr double NoiseShares[] = {1e-4, 1e-3};

struct TNoisyCase {
    TNamedCell Cell;
    double Share;
};

inline std::vector<TNoisyCase> NoisyCases()
{
    std::vector<TNoisyCase> cases;
    for (const TNamedCell& cell : NoisyCells)
        for (const double share : NoiseShares)
            cases.push_back({cell, share});
    return cases;
}

inline void PrintTo(const TNoisyCase& noisy, std::ostream* out)
{
    *out << noisy.Cell.Name << " with noise " << noisy.Share << "·Isc";
}

inline std::string NoisyCaseName(const ::testing::TestParamInfo<TNoisyCase>& info)
{
    return std::string(info.param.Cell.Name) + (info.param.Share < 5e-4 ? "_Noise1e4" : "_Noise1e3");
}

}  // namespace fit_test
