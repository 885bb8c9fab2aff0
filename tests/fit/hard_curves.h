// The check that a fit of a hard module curve reaches the optimum the
// independent reference finds.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "fit/module_fit.h"
#include "tests/fit/module_curves.h"
#include "tests/fit/reference_fit.h"

namespace fit_test {

inline void PrintTo(const THardCurve& c, std::ostream* out)
{
    *out << "seed " << c.Seed << ": Ns " << c.Ns << ", n·Ns " << c.nNs << ", G " << c.G << " W/m², Tc " << c.Tc
         << " °C, noise " << c.Noise << "·Isc, " << c.Points.size() << " points";
}

// The fit's RMS within a relative 1e-6 of the reference optimum's (or
// below it); a refusal, where allowed, names its reason. Returns whether
// the fit succeeded.
inline bool ExpectAtTheOptimum(const THardCurve& curve, bool mayRefuse = false)
{
    SCOPED_TRACE(::testing::PrintToString(curve));
    const TReferenceOptimum reference = ReferenceOptimum(curve.Points, 40, curve.Seed);
    try {
        const TModuleFitResult fit = FitModuleCurve(curve.Points, {curve.Ns, curve.Tc, curve.G});
        EXPECT_LE(fit.ResidualRms, static_cast<double>(reference.Rms) * (1 + 1e-6))
            << "reference: IL " << static_cast<double>(reference.Diode.IL) << ", I0 "
            << static_cast<double>(reference.Diode.I0) << ", Rs " << static_cast<double>(reference.Diode.Rs)
            << ", Rsh " << static_cast<double>(1 / reference.Diode.G) << ", a " << static_cast<double>(reference.Diode.a);
        return true;
    } catch (const EFitError& e) {
        EXPECT_TRUE(mayRefuse) << e.what();
        EXPECT_NE(e.Problem, TFitProblem::Other) << e.what();
        EXPECT_NE(e.Problem, TFitProblem::NotConverged) << e.what();
        return false;
    }
}

}  // namespace fit_test
