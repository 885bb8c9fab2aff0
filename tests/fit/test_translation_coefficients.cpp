// The coefficients determined from sets of curves of the exact model.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "core/exact.h"
#include "core/module.h"
#include "fit/translation_coefficients.h"
#include "translation_module.h"

namespace {

using ::testing::HasSubstr;

const TCoefficientEstimate& Estimate(const TCoefficientDetermination& d, const std::string& name)
{
    for (const auto& e : d.Estimates)
        if (e.Name == name)
            return e;
    throw std::logic_error(name);
}

}  // namespace

std::vector<TConditionedCurve> ModelSet(const std::vector<TOperatingCondition>& conditions)
{
    std::vector<TConditionedCurve> set;
    for (const auto& c : conditions)
        set.push_back(ModelCurve(ExampleModule(), c, 200));
    return set;
}

// The published example: 11 curves from 900 to 1100 W/m² at 25 °C gave
// Rs 0.2159 Ω by procedure 1's determination, and Rs 0.1996 Ω with
// a = 0.0428 by procedure 2's. Here: 0.2158 Ω; 0.2008 Ω with a = 0.0426
// (the Rs of procedure 2 moves by about 1 % with the sampling of the curves
// that Pmax is read from, and a published a of 0.0428 is Voc's slope
// taken relative to the lowest irradiance's Voc rather than 1000 W/m²).
TEST(TranslationCoefficients, WorkedExample)
{
    std::vector<TOperatingCondition> conditions;
    for (int G = 900; G <= 1100; G += 20)
        conditions.push_back({double(G), 25});
    const auto set = ModelSet(conditions);
    const auto one = DetermineCoefficients(set, TTranslationProcedure::One);
    const auto two = DetermineCoefficients(set, TTranslationProcedure::Two2009);
    const auto y2021 = DetermineCoefficients(set, TTranslationProcedure::Two2021);
    std::printf("procedure 1: Rs %.4f Ω (Pmax spread %.1e %%); procedure 2: Rs %.4f Ω, a %.4f ± %.1e; "
                "2021: Rs %.4f Ω, B1 %.4f, B2 %.4f\n",
                Estimate(one, "Rs").Value, Estimate(one, "Rs").Spread, Estimate(two, "Rs").Value,
                Estimate(two, "a").Value, Estimate(two, "a").Spread, Estimate(y2021, "Rs").Value,
                Estimate(y2021, "B1").Value, Estimate(y2021, "B2").Value);
    EXPECT_NEAR(Estimate(one, "Rs").Value, 0.2159, 0.001);
    EXPECT_NEAR(Estimate(two, "Rs").Value, 0.1996, 0.002);
    EXPECT_NEAR(Estimate(two, "a").Value, 0.0428, 0.0003);
    EXPECT_EQ(Estimate(one, "Rs").Curves, 11);
    // One temperature: no α, β or κ, each saying why.
    for (const char* name : {"alpha", "beta", "kappa"}) {
        EXPECT_TRUE(std::isnan(Estimate(one, name).Value)) << name;
        EXPECT_THAT(Estimate(one, name).Reason, HasSubstr("at least two temperatures")) << name;
    }
    // The 2021 relation is first order the 2009 one: B1 near a.
    EXPECT_NEAR(Estimate(y2021, "B1").Value, Estimate(two, "a").Value, 0.001);
}

// A set with both series: curves from 700 to 1100 W/m² at 25 °C and from
// 15 to 65 °C at 1000 W/m². The coefficients it gives carry a curve at
// (800 W/m², 60 °C) to the exact model's Pmax at 25 °C, 1000 W/m², within
// the procedure's own error.
TEST(TranslationCoefficients, BothSeriesCarryAHotCurveToStandardConditions)
{
    std::vector<TOperatingCondition> conditions;
    for (int G = 700; G <= 1100; G += 100)
        conditions.push_back({double(G), 25});
    for (int T = 15; T <= 65; T += 10)
        if (T != 25)
            conditions.push_back({1000, double(T)});
    const auto set = ModelSet(conditions);
    const double exactPmax = ModuleFigures(ExampleModule(), {1000, 25}).Diode.Pmax;
    const TConditionedCurve hot = ModelCurve(ExampleModule(), {800, 60}, 200);
    for (auto p : {TTranslationProcedure::One, TTranslationProcedure::Two2009, TTranslationProcedure::Two2021}) {
        SCOPED_TRACE(std::string(ProcedureName(p)));
        const auto d = DetermineCoefficients(set, p);
        for (const auto& e : d.Estimates)
            EXPECT_FALSE(std::isnan(e.Value)) << e.Name << ": " << e.Reason;
        EXPECT_EQ(Estimate(d, "alpha").Curves, 6);
        EXPECT_EQ(Estimate(d, "Rs").Curves, 5);
        const auto translated = TranslateCurve(hot, {1000, 25}, p, d.Coefficients);
        // Procedure 2 scales the temperature term by the hot curve's Voc1
        // rather than Voc at 25 °C: its own error is larger here.
        const double tolerance = p == TTranslationProcedure::One ? 0.005 : 0.015;
        EXPECT_NEAR(CurveFigures(translated.Points).Pmax, exactPmax, tolerance * exactPmax);
    }
    // α near the module's αIsc (Isc differs from IL by the shunt's share).
    const auto one = DetermineCoefficients(set, TTranslationProcedure::One);
    EXPECT_NEAR(Estimate(one, "alpha").Value, 0.0008, 0.00002);
}

TEST(TranslationCoefficients, RefusesWhatTheSetCannotDetermine)
{
    // At one irradiance, several temperatures: α, β (and κ, which needs Rs)
    // only partly: Rs is refused by name.
    const auto temperaturesOnly = ModelSet({{1000, 25}, {1000, 45}, {1000, 65}});
    const auto d = DetermineCoefficients(temperaturesOnly, TTranslationProcedure::One);
    EXPECT_TRUE(std::isnan(Estimate(d, "Rs").Value));
    EXPECT_THAT(Estimate(d, "Rs").Reason, HasSubstr("at least two irradiances"));
    EXPECT_THAT(Estimate(d, "kappa").Reason, HasSubstr("needs Rs"));
    EXPECT_FALSE(std::isnan(Estimate(d, "alpha").Value));

    // Two irradiances: a, but not B1 and B2.
    const auto two =
        DetermineCoefficients(ModelSet({{800, 25}, {1000, 25}, {1000, 45}}), TTranslationProcedure::Two2021);
    EXPECT_THAT(Estimate(two, "B1").Reason, HasSubstr("at least three irradiances"));
    EXPECT_THAT(Estimate(two, "Rs").Reason, HasSubstr("needs B1"));

    struct TCase {
        std::vector<TConditionedCurve> Set;
        TTranslationProcedure Procedure;
        const char* Words;
    } cases[] = {
        {ModelSet({{1000, 25}}), TTranslationProcedure::One, "determine no coefficient of procedure 1"},
        {ModelSet({{1000, 25}, {1000, 25.5}}), TTranslationProcedure::Two2009, "determine no coefficient"},
        {ModelSet({{1000, 25}, {800, 25}}), TTranslationProcedure::Four, "not 4"},
        {{ModelCurve(ExampleModule(), {1000, 25}, 20), {{{1, 8}, {40, -1}}, {900, 25}}}, TTranslationProcedure::One,
         "curve 2: the curve does not reach 0 V"},
        {{ModelCurve(ExampleModule(), {1000, 25}, 20), {{{0, 8}, {40, -1}}, {0, 25}}}, TTranslationProcedure::One,
         "curve 2: the irradiance G must be a number above 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Words);
        try {
            DetermineCoefficients(c.Set, c.Procedure);
            ADD_FAILURE() << "accepted";
        } catch (const ETranslationError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.Words));
        }
    }
}

// The file translate-coefficients writes gives back the same coefficients,
// bit for bit, the undetermined ones missing; α and β absolute or relative
// by their unit.
TEST(TranslationCoefficients, FileGivesBackTheCoefficients)
{
    const auto set = ModelSet({{800, 25}, {900, 25}, {1000, 25}, {1000, 45}, {1000, 65}});
    for (auto p : {TTranslationProcedure::One, TTranslationProcedure::Two2009, TTranslationProcedure::Two2021}) {
        SCOPED_TRACE(std::string(ProcedureName(p)));
        const auto d = DetermineCoefficients(set, p);
        const std::string text = JsonText(CoefficientsJson(d));
        const TTranslationCoefficients back = CoefficientsOfJson(ParseJson(text, "the file"), "the file");
        for (double TTranslationCoefficients::*field :
             {&TTranslationCoefficients::Alpha, &TTranslationCoefficients::Beta,
              &TTranslationCoefficients::AlphaRelative, &TTranslationCoefficients::BetaRelative,
              &TTranslationCoefficients::Rs, &TTranslationCoefficients::Kappa, &TTranslationCoefficients::A,
              &TTranslationCoefficients::B1, &TTranslationCoefficients::B2}) {
            if (std::isnan(d.Coefficients.*field))
                EXPECT_TRUE(std::isnan(back.*field)) << text;
            else
                EXPECT_EQ(back.*field, d.Coefficients.*field) << text;
        }
    }
    try {
        CoefficientsOfJson(ParseJson(R"({"coefficients": {"Rs": {"value": "0.2"}}})", "c.json"), "c.json");
        ADD_FAILURE();
    } catch (const EJsonError& e) {
        EXPECT_THAT(e.what(), HasSubstr("c.json: the value of Rs is not a number"));
    }
}
