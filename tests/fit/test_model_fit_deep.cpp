// The joint fit's standard errors over many noisy seasons: the share of
// parameters within two standard errors of the module is what a normal
// distribution gives (95 %), not far below (errors too small) nor at 100 %
// with errors far too wide; and a large set of 900 curves.
#include "fit/model_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/fit/model_curves.h"

namespace {

using namespace fit_test;

struct TFormCase {
    const char* Name;
    TModelForm Form;
    TModuleParameters Truth;
};

TEST(ModelFitDeep, StandardErrorsHoldOverManySeasons)
{
    for (const TFormCase& c : {TFormCase{"desoto", TModelForm::DeSoto, DeSotoTruth()},
                               TFormCase{"pvsyst", TModelForm::Pvsyst, PvsystTruth()}}) {
        SCOPED_TRACE(c.Name);
        int within = 0, count = 0;
        for (std::uint64_t seed = 1; seed <= 40; ++seed) {
            const std::vector<TCurveRecord> curves = ModelCurves(c.Truth, 6, 5, 50, {0.002, 0.0005}, seed);
            TModelFitOptions options;
            options.Form = c.Form;
            options.Ns = 60;
            const TModelFitResult fit = FitModel(curves, options);
            for (const TModelParameter& p : fit.Parameters) {
                if (p.Held)
                    continue;
                const double z = (p.Value - ParameterValue(c.Truth, p.Name)) / p.StandardError;
                EXPECT_LT(std::abs(z), 5) << p.Name << " seed " << seed;
                within += std::abs(z) < 2;
                ++count;
            }
        }
        const double share = static_cast<double>(within) / count;
        EXPECT_GT(share, 0.88);
        EXPECT_LT(share, 0.995);
    }
}

TEST(ModelFitDeep, ALargeSetGivesTheModuleBack)
{
    const TModuleParameters truth = PvsystTruth();
    const std::vector<TCurveRecord> curves = ModelCurves(truth, 30, 30, 50);
    TModelFitOptions options;
    options.Form = TModelForm::Pvsyst;
    options.Ns = 60;
    const TModelFitResult fit = FitModel(curves, options);
    EXPECT_EQ(fit.Curves, 900);
    for (const TModelParameter& p : fit.Parameters)
        if (!p.Held)
            EXPECT_NEAR(p.Value, ParameterValue(truth, p.Name), 1e-9 * std::abs(ParameterValue(truth, p.Name))) << p.Name;
}

}  // namespace
