// The procedures' own error: a curve of the exact model at (G1, T1)
// translated by each procedure to (G2, T2), against the exact model's
// curve there. Prints the table of Pmax errors that docs/translation.md
// shows, and holds each procedure to the bounds it keeps over the grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/exact.h"
#include "core/module.h"
#include "fit/translation_coefficients.h"
#include "translation_module.h"

namespace {

TConditionedCurve Curve(TOperatingCondition c) { return ModelCurve(ExampleModule(), c, 400); }

// The coefficients as a laboratory would determine them: curves from 200
// to 1100 W/m² at 25 °C and from 15 to 75 °C at 1000 W/m².
std::vector<TConditionedCurve> CharacterisationSet()
{
    std::vector<TConditionedCurve> set;
    for (int G = 200; G <= 1100; G += 100)
        set.push_back(Curve({double(G), 25}));
    for (int T = 15; T <= 75; T += 10)
        if (T != 25)
            set.push_back(Curve({1000, double(T)}));
    return set;
}

}  // namespace

TEST(TranslationDeep, PmaxErrorOfEachProcedure)
{
    const auto set = CharacterisationSet();
    const TTranslationProcedure coefficientProcedures[] = {TTranslationProcedure::One, TTranslationProcedure::Two2009,
                                                           TTranslationProcedure::Two2021};
    TTranslationCoefficients coefficients[3];
    for (int p = 0; p < 3; ++p) {
        const auto d = DetermineCoefficients(set, coefficientProcedures[p]);
        coefficients[p] = d.Coefficients;
        std::printf("procedure %s:", std::string(ProcedureName(coefficientProcedures[p])).c_str());
        for (const auto& e : d.Estimates)
            std::printf(" %s %.5g %s (%s %.2g)", e.Name.c_str(), e.Value, e.Unit.c_str(), e.SpreadKind.c_str(), e.Spread);
        std::printf("\n");
    }
    TTranslationCoefficients four;
    four.Alpha = coefficients[0].Alpha;
    four.Rs = coefficients[0].Rs;
    four.Ns = 60;

    const TOperatingCondition grid[] = {{200, 25}, {400, 25}, {600, 25}, {800, 25}, {1100, 25}, {1000, 10},
                                       {1000, 45}, {1000, 65}, {800, 45}, {600, 55}, {400, 65}, {200, 50}};
    const TOperatingCondition STC{1000, 25};
    double worst[5] = {};
    std::printf("| from | to | 1 | 2 (2009) | 2 (2021) | 3 (midpoint) | 4 |\n|---|---|---|---|---|---|---|\n");
    for (int direction = 0; direction < 2; ++direction)
        for (const auto& c : grid) {
            const TOperatingCondition from = direction == 0 ? c : STC, to = direction == 0 ? STC : c;
            const TConditionedCurve measured = Curve(from);
            const double exact = ModuleFigures(ExampleModule(), to).Diode.Pmax;
            double error[5];
            for (int p = 0; p < 3; ++p)
                error[p] = CurveFigures(TranslateCurve(measured, to, coefficientProcedures[p], coefficients[p]).Points)
                               .Pmax / exact * 100 - 100;
            // Procedure 3 halfway between the measured curve and one at the
            // mirrored condition, where that is a condition.
            const TOperatingCondition mirror{2 * to.G - from.G, 2 * to.Tc - from.Tc};
            error[3] = NAN;
            if (mirror.G > 0)
                error[3] = CurveFigures(InterpolateCurves(measured, Curve(mirror), 0.5).Curve.Points).Pmax / exact * 100 -
                           100;
            error[4] = CurveFigures(TranslateCurve(measured, to, TTranslationProcedure::Four, four).Points).Pmax /
                           exact * 100 - 100;
            std::printf("| %g W/m², %g °C | %g W/m², %g °C |", from.G, from.Tc, to.G, to.Tc);
            for (int p = 0; p < 5; ++p) {
                if (std::isnan(error[p]))
                    std::printf(" – |");
                else
                    std::printf(" %+.2f %% |", error[p]);
                if (!std::isnan(error[p]))
                    worst[p] = std::max(worst[p], std::fabs(error[p]));
            }
            std::printf("\n");
        }
    std::printf("worst: 1 %.2f %%, 2 %.2f %%, 2021 %.2f %%, 3 %.2f %%, 4 %.2f %%\n", worst[0], worst[1], worst[2],
                worst[3], worst[4]);
    // The bounds the table shows, with some room: a sign or a factor wrong
    // in a procedure breaks them many times over.
    const double bounds[5] = {3, 4, 4, 0.5, 4.5};
    for (int p = 0; p < 5; ++p)
        EXPECT_LT(worst[p], bounds[p]) << "procedure column " << p;
}
