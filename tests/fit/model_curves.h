// Measured-looking curves of a known module over a grid of conditions, made
// by the exact model, with or without a tracer's noise: what the joint fit
// of a module's reference parameters must give back.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "core/exact.h"
#include "core/module.h"
#include "core/pvsyst.h"
#include "fit/curve_stream.h"

namespace fit_test {

// A 60-cell crystalline module in the De Soto form, its bandgap away from
// silicon's default so that a fit that does not fit EgRef misses it.
inline TModuleParameters DeSotoTruth()
{
    TModuleParameters m{};
    m.IL_ref = 8.62;
    m.I0_ref = 2.3e-10;
    m.Rs = 0.31;
    m.Rsh_ref = 420;
    m.a_ref = 1.58;
    m.AlphaIsc = 0.0043;
    m.EgRef = 1.105;
    m.dEgdT = -0.0002677;
    m.Ns = 60;
    return m;
}

// A 60-cell module in the PVsyst form, its shunt exponent away from the
// held default.
inline TModuleParameters PvsystTruth()
{
    TModuleParameters m{};
    m.Model = TModuleModel::Pvsyst;
    m.IL_ref = 6.02;
    m.I0_ref = 4.8e-10;
    m.Rs = 0.46;
    m.Rsh_ref = 310;
    m.AlphaIsc = 0.0031;
    m.EgRef = 1.121;
    m.Ns = 60;
    m.Pvsyst.GammaRef = 0.98;
    m.Pvsyst.MuGamma = -0.0004;
    m.Pvsyst.RshZero = 1900;
    m.Pvsyst.RshExp = 4.2;
    return m;
}

// The module's value of the parameter the joint fit names so; NaN for
// another name.
inline double ParameterValue(const TModuleParameters& m, std::string_view name)
{
    const std::pair<std::string_view, double> values[] = {
        {"IL_ref", m.IL_ref}, {"I0_ref", m.I0_ref}, {"Rs", m.Rs}, {"Rsh_ref", m.Rsh_ref}, {"a_ref", m.a_ref},
        {"alpha_sc", m.AlphaIsc}, {"EgRef", m.EgRef}, {"dEgdT", m.dEgdT}, {"Adjust", m.Adjust},
        {"Rsh_0", m.Pvsyst.RshZero}, {"Rsh_exp", m.Pvsyst.RshExp}, {"gamma_ref", m.Pvsyst.GammaRef},
        {"mu_gamma", m.Pvsyst.MuGamma}};
    for (const auto& [n, v] : values)
        if (n == name)
            return v;
    return std::numeric_limits<double>::quiet_NaN();
}

// A tracer's noise: Gaussian, with these standard deviations.
struct TTracerNoise {
    double Current = 0;  // share of the curve's Isc
    double Voltage = 0;  // share of the curve's Voc
};

// One curve of count points from 0 V to 1.02·Voc at the condition, named
// "G<G>-T<Tc>", load convention.
inline TCurveRecord ModelCurve(const TModuleParameters& module, TOperatingCondition c, int count,
                               TTracerNoise noise = {}, std::mt19937_64* random = nullptr)
{
    const TDiodeParameters d = module.Model == TModuleModel::Pvsyst ? TranslatePvsyst(module, c)
                                                                     : TranslateToCondition(module, c);
    const TDiodeFigures f = ExactFigures(d);
    std::vector<double> V(static_cast<std::size_t>(count)), I(V.size());
    for (int k = 0; k < count; ++k)
        V[static_cast<std::size_t>(k)] = f.Voc * 1.02 * k / (count - 1);
    ExactCurve(d, V, I);
    TCurveRecord r;
    r.Name = "G" + std::to_string(static_cast<int>(c.G)) + "-T" + std::to_string(static_cast<int>(c.Tc));
    r.G = c.G;
    r.Tc = c.Tc;
    std::normal_distribution<double> unit(0, 1);
    for (std::size_t k = 0; k < V.size(); ++k) {
        double v = V[k], i = I[k];
        if (random) {
            v += noise.Voltage * f.Voc * unit(*random);
            i += noise.Current * f.Isc * unit(*random);
        }
        r.Points.push_back({v, -i});
        r.Lines.push_back(k + 2);
    }
    r.FirstLine = 2;
    r.LastLine = static_cast<std::uint64_t>(count + 1);
    return r;
}

// Curves on a grid of irradiances and cell temperatures (each a field
// season's: 100 to 1100 W/m², 5 to 65 °C), count points each.
inline std::vector<TCurveRecord> ModelCurves(const TModuleParameters& module, int irradiances, int temperatures,
                                             int count, TTracerNoise noise = {}, std::uint64_t seed = 0)
{
    std::mt19937_64 random(seed);
    std::vector<TCurveRecord> curves;
    for (int i = 0; i < irradiances; ++i)
        for (int t = 0; t < temperatures; ++t) {
            const double G = 100 + 1000.0 * i / std::max(irradiances - 1, 1);
            const double Tc = 5 + 60.0 * t / std::max(temperatures - 1, 1);
            curves.push_back(ModelCurve(module, {G, Tc}, count, noise, seed ? &random : nullptr));
        }
    return curves;
}

}  // namespace fit_test
