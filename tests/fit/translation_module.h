// The 60-cell module of the published worked example of the correction
// procedures (De Soto parameters), and its exact curves.
#pragma once

#include "core/exact.h"
#include "core/module.h"
#include "fit/translation.h"

inline TModuleParameters ExampleModule()
{
    TModuleParameters m{};
    m.IL_ref = 8;
    m.I0_ref = 5e-10;
    m.Rs = 0.2;
    m.Rsh_ref = 1000;
    m.a_ref = ModifiedIdeality(1.05, 60);
    m.AlphaIsc = 0.0008;
    m.Ns = 60;
    return m;
}

// The exact model's curve at the condition, count points from 0 V to just
// beyond Voc.
inline TConditionedCurve ModelCurve(const TModuleParameters& m, TOperatingCondition c, std::size_t count)
{
    const TModuleFigures f = ModuleFigures(m, c);
    TConditionedCurve curve{{}, c};
    for (double V : ModuleCurveVoltages(f, count))
        curve.Points.push_back({V, ExactCurrent(f.Parameters, V)});
    return curve;
}
