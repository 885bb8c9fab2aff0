#include "core/module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/exact.h"
#include "tests/core/module_reference.h"
#include "tests/support/printed_value.h"

namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The 18-cell example module of the CEC library as published with the
// De Soto and CEC translation tests of a peer project.
TModuleParameters ExampleModule()
{
    TModuleParameters m{};
    m.IL_ref = 7.545;
    m.I0_ref = 1.94e-9;
    m.Rs = 0.094;
    m.Rsh_ref = 15.72;
    m.a_ref = 0.473;
    m.AlphaIsc = 0.003;
    m.Ns = 18;
    m.Area = 0.67;
    return m;
}

// Published values at 800 W/m², printed to the digits given there. Adjust
// 0 is the De Soto form; 10.6 the example module's CEC adjustment. The
// published I0 at 50 °C (7.419e-8) is left out: its source compares it only
// to three decimals of an ampere, and the translation's own equation gives
// 9.455e-8 there (checked against the quad-precision form below).
TEST(ModuleTranslation, MatchesPublishedDeSotoAndCecValues)
{
    struct TCase {
        double Adjust, G, Tc;
        const char *IL, *I0, *Rsh, *a;
    };
    const TCase cases[]{
        {0, 800, 25, "6.036", "1.94e-9", "19.65", "0.473"},
        {0, 800, 50, "6.096", nullptr, "19.65", "0.5127"},
        {10.6, 800, 25, "6.036", "1.94e-9", "19.65", "0.473"},
        {10.6, 800, 50, "6.0896", nullptr, "19.65", "0.5127"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "Adjust " << c.Adjust << ", G " << c.G << ", Tc " << c.Tc);
        TModuleParameters m = ExampleModule();
        m.Adjust = c.Adjust;
        const TDiodeParameters d = TranslateToCondition(m, {c.G, c.Tc});
        EXPECT_TRUE(MatchesPrinted(d.IL, c.IL));
        if (c.I0) {
            EXPECT_TRUE(MatchesPrinted(d.I0, c.I0));
        }
        EXPECT_EQ(d.Rs, 0.094);
        EXPECT_TRUE(MatchesPrinted(d.Rsh, c.Rsh));
        EXPECT_TRUE(MatchesPrinted(d.a, c.a));
    }
}

TEST(ModuleTranslation, ReferenceConditionsGiveTheReferenceParameters)
{
    const TModuleParameters m = ExampleModule();
    const TDiodeParameters d = TranslateToCondition(m, {1000, 25});
    EXPECT_EQ(d.IL, m.IL_ref);
    EXPECT_EQ(d.I0, m.I0_ref);
    EXPECT_EQ(d.Rs, m.Rs);
    EXPECT_EQ(d.Rsh, m.Rsh_ref);
    EXPECT_EQ(d.a, m.a_ref);
}

TEST(ModuleTranslation, DarkModuleHasNoPhotocurrentAndAnInfiniteShunt)
{
    const TDiodeParameters d = TranslateToCondition(ExampleModule(), {0, 40});
    EXPECT_EQ(d.IL, 0);
    EXPECT_EQ(d.Rsh, Infinity);
    EXPECT_GT(d.I0, 1.94e-9);
}

TEST(ModuleTranslation, NoShuntStaysWithoutShunt)
{
    TModuleParameters m = ExampleModule();
    m.Rsh_ref = Infinity;
    EXPECT_EQ(TranslateToCondition(m, {500, 25}).Rsh, Infinity);
}

TEST(ModuleTranslation, ParallelStringsScaleCurrentsAndResistances)
{
    TModuleParameters m = ExampleModule();
    const TDiodeParameters one = TranslateToCondition(m, {700, 60});
    m.Np = 3;
    const TDiodeParameters three = TranslateToCondition(m, {700, 60});
    EXPECT_DOUBLE_EQ(three.IL, 3 * one.IL);
    EXPECT_DOUBLE_EQ(three.I0, 3 * one.I0);
    EXPECT_DOUBLE_EQ(three.Rs, one.Rs / 3);
    EXPECT_DOUBLE_EQ(three.Rsh, one.Rsh / 3);
    EXPECT_EQ(three.a, one.a);
}

// The figures at a condition are the exact model's figures of the
// translated parameters, bit for bit, over conditions of a day and the dark.
TEST(ModuleFigures, AreTheExactFiguresOfTheTranslatedParameters)
{
    const TModuleParameters m = ExampleModule();
    const TOperatingCondition conditions[]{{1000, 25}, {800, 50}, {200, -10}, {1400, 90}, {0, 20}, {1e-3, 25}};
    for (const TOperatingCondition& c : conditions) {
        SCOPED_TRACE(testing::Message() << "G " << c.G << ", Tc " << c.Tc);
        const TModuleFigures f = ModuleFigures(m, c);
        const TDiodeFigures expected = ExactFigures(TranslateToCondition(m, c));
        EXPECT_EQ(f.Diode.Isc, expected.Isc);
        EXPECT_EQ(f.Diode.Voc, expected.Voc);
        EXPECT_EQ(f.Diode.Pmax, expected.Pmax);
        EXPECT_EQ(f.Diode.Vmp, expected.Vmp);
        EXPECT_EQ(f.Diode.Imp, expected.Imp);
        EXPECT_EQ(f.Diode.Roc, expected.Roc);
        EXPECT_EQ(f.Diode.Rsc, expected.Rsc);
        if (c.G > 0)
            EXPECT_DOUBLE_EQ(f.Efficiency, expected.Pmax / (c.G * 0.67) * 100);
        else
            EXPECT_TRUE(std::isnan(f.Efficiency));
    }
}

TEST(ModuleFigures, EfficiencyNeedsTheArea)
{
    TModuleParameters m = ExampleModule();
    m.Area = NaN;
    EXPECT_TRUE(std::isnan(ModuleFigures(m, {1000, 25}).Efficiency));
}

// Hotter cells lose voltage and power, more light gives more current: the
// signs a datasheet's coefficients carry, for the example module.
TEST(ModuleFigures, FollowTheDatasheetTrends)
{
    const TModuleParameters m = ExampleModule();
    const TDiodeFigures cool = ModuleFigures(m, {1000, 25}).Diode, hot = ModuleFigures(m, {1000, 60}).Diode;
    const TDiodeFigures dim = ModuleFigures(m, {500, 25}).Diode;
    EXPECT_LT(hot.Voc, cool.Voc);
    EXPECT_LT(hot.Pmax, cool.Pmax);
    EXPECT_GT(hot.Isc, cool.Isc);
    EXPECT_NEAR(dim.Isc / cool.Isc, 0.5, 0.01);
    EXPECT_LT(dim.Voc, cool.Voc);
}

TEST(ModuleConstants, BoltzmannInElectronvoltsIsCodata2018)
{
    EXPECT_TRUE(MatchesPrinted(BoltzmannEV, "8.617333262e-5"));
    // n·Ns·k·Tref/q for the example module's 18 cells at n = 1.
    EXPECT_TRUE(MatchesPrinted(ModifiedIdeality(1, 18), "0.4624664242"));
}

TEST(ModuleMaterials, FoundByNameAndOtherNames)
{
    struct TCase {
        const char* name;
        double EgRef, dEgdT;
    };
    const TCase cases[]{
        {"c-Si", 1.121, -0.0002677}, {"si", 1.121, -0.0002677},   {"multi-c-Si", 1.121, -0.0002677},
        {"CdTe", 1.475, -0.0003},    {"cis", 1.010, -0.00011},    {"CIGS", 1.010, -0.00011},
        {"GaAs", 1.424, -0.000433},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TMaterial& material = FindMaterial(c.name);
        EXPECT_EQ(material.EgRef, c.EgRef);
        EXPECT_EQ(material.dEgdT, c.dEgdT);
    }
    EXPECT_THAT([] { FindMaterial("perovskite"); },
                ThrowsMessage<EOutsideModel>(HasSubstr("Unknown material \"perovskite\"; known are c-Si, CdTe")));
}

// Each input outside the domain is refused with its own name.
TEST(ModuleTranslation, RefusesInputsOutsideTheDomainByName)
{
    struct TCase {
        const char* name;
        void (*change)(TModuleParameters&, TOperatingCondition&);
        const char* message;
    };
    const TCase cases[]{
        {"G", [](TModuleParameters&, TOperatingCondition& c) { c.G = -1; }, "G must be 0 or greater (it is -1)"},
        {"G", [](TModuleParameters&, TOperatingCondition& c) { c.G = NaN; }, "G must be a finite number (it is nan)"},
        {"G", [](TModuleParameters&, TOperatingCondition& c) { c.G = Infinity; }, "G must be a finite number"},
        {"G",
         [](TModuleParameters& m, TOperatingCondition& c) {
             m.IL_ref = 1e308;
             c.G = MaximumIrradiance;
         },
         "exceeds the double range"},
        {"G", [](TModuleParameters&, TOperatingCondition& c) { c.G = 1e20; }, "G must be at most 10000 W/m²"},
        {"G", [](TModuleParameters&, TOperatingCondition& c) { c.G = 10000.000000000002; }, "G must be at most"},
        {"Tc", [](TModuleParameters&, TOperatingCondition& c) { c.Tc = -273.16; }, "Tc must lie above -273.15"},
        {"Tc", [](TModuleParameters&, TOperatingCondition& c) { c.Tc = -300; }, "Tc must lie above -273.15"},
        {"Tc", [](TModuleParameters&, TOperatingCondition& c) { c.Tc = NaN; }, "Tc must be a finite number"},
        // The saturation current underflows far below freezing and
        // overflows far above; a large coefficient turns IL negative.
        {"Tc", [](TModuleParameters&, TOperatingCondition& c) { c.Tc = -270; }, "leaves the double range"},
        {"Tc", [](TModuleParameters&, TOperatingCondition& c) { c.Tc = 1e110; }, "leaves the double range"},
        {"Tc",
         [](TModuleParameters& m, TOperatingCondition& c) {
             m.AlphaIsc = 0.5;
             c.Tc = 0;
         },
         "the photocurrent IL_ref + alpha_sc·(Tc − 25) is negative"},
        {"IL_ref", [](TModuleParameters& m, TOperatingCondition&) { m.IL_ref = -1; }, "IL_ref must be 0 or greater"},
        {"I0_ref", [](TModuleParameters& m, TOperatingCondition&) { m.I0_ref = 0; }, "I0_ref must be greater than 0"},
        {"Rs", [](TModuleParameters& m, TOperatingCondition&) { m.Rs = -0.1; }, "Rs must be 0 or greater"},
        {"Rsh_ref", [](TModuleParameters& m, TOperatingCondition&) { m.Rsh_ref = 0; }, "Rsh_ref must be greater"},
        {"Rsh_ref", [](TModuleParameters& m, TOperatingCondition&) { m.Rsh_ref = NaN; }, "Rsh_ref must be greater"},
        {"a_ref", [](TModuleParameters& m, TOperatingCondition&) { m.a_ref = Infinity; }, "a_ref must be a finite"},
        {"alpha_sc", [](TModuleParameters& m, TOperatingCondition&) { m.AlphaIsc = NaN; }, "alpha_sc must be a"},
        {"EgRef", [](TModuleParameters& m, TOperatingCondition&) { m.EgRef = 0; }, "EgRef must be greater than 0"},
        {"dEgdT", [](TModuleParameters& m, TOperatingCondition&) { m.dEgdT = NaN; }, "dEgdT must be a finite"},
        {"Adjust", [](TModuleParameters& m, TOperatingCondition&) { m.Adjust = Infinity; }, "Adjust must be a"},
        {"Ns", [](TModuleParameters& m, TOperatingCondition&) { m.Ns = 0; }, "Ns must be 1 or more (it is 0)"},
        {"Np", [](TModuleParameters& m, TOperatingCondition&) { m.Np = -2; }, "Np must be 1 or more (it is -2)"},
        {"Area", [](TModuleParameters& m, TOperatingCondition&) { m.Area = 0; }, "Area must be greater than 0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.message);
        TModuleParameters m = ExampleModule();
        TOperatingCondition condition{800, 50};
        c.change(m, condition);
        try {
            TranslateToCondition(m, condition);
            ADD_FAILURE() << "accepted";
        } catch (const EOutsideModel& e) {
            EXPECT_EQ(e.Parameter, c.name);
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

TEST(ModuleTranslation, NValueToModifiedIdealityRefusesByName)
{
    EXPECT_THAT([] { ModifiedIdeality(0, 60); }, ThrowsMessage<EOutsideModel>(HasSubstr("n must be greater than 0")));
    EXPECT_THAT([] { ModifiedIdeality(1.1, 0); }, ThrowsMessage<EOutsideModel>(HasSubstr("Ns must be 1 or more")));
}

// Random modules and conditions over the whole accepted domain against the
// quad-precision textbook form. Bounds: a few units in the last place for
// IL (of its two terms' magnitudes), Rs, Rsh and a; for I0 3·(|x| + 8)
// units, x its exponent's argument, whose rounding grows with it.
void CompareWithQuad(int draws, unsigned seed)
{
    std::mt19937_64 random(seed);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    auto logUniform = [&](double lo, double hi) { return std::exp(uniform(std::log(lo), std::log(hi))); };
    constexpr double eps = std::numeric_limits<double>::epsilon();
    double worstI0 = 0, worstOther = 0;
    int translated = 0;
    for (int k = 0; k < draws; ++k) {
        TModuleParameters m{};
        m.IL_ref = uniform(0, 20);
        m.I0_ref = logUniform(1e-15, 1e-5);
        m.Rs = uniform(0, 2);
        m.Rsh_ref = logUniform(1, 1e5);
        m.a_ref = uniform(0.02, 5);
        m.AlphaIsc = uniform(-0.01, 0.02);
        m.EgRef = uniform(0.5, 2);
        m.dEgdT = uniform(-1e-3, 1e-4);
        m.Adjust = uniform(-50, 150);
        m.Np = 1 + static_cast<int>(random() % 4);
        // Mostly the weather's range; one draw in eight from the whole domain.
        const bool wide = random() % 8 == 0;
        const TOperatingCondition c{wide ? logUniform(1e-3, MaximumIrradiance) : uniform(0, 1400),
                                    wide ? uniform(-273, 400) : uniform(-40, 90)};
        const TQuadDiode q = QuadTranslate(m, c);
        TDiodeParameters d;
        try {
            d = TranslateToCondition(m, c);
        } catch (const EOutsideModel& e) {
            // Refused only where the exact result is negative or out of range.
            const bool outside = q.IL < 0 || q.I0 < __float128(std::numeric_limits<double>::min()) * 1.01 ||
                                 q.I0 > __float128(std::numeric_limits<double>::max()) * 0.99;
            EXPECT_TRUE(outside) << e.what();
            continue;
        }
        ++translated;
        const double dT = c.Tc - 25;
        const double ILscale = c.G / 1000 * (m.IL_ref + std::fabs(m.AlphaIsc * (1 - m.Adjust / 100) * dT)) * m.Np;
        const double ILerror = static_cast<double>(fabsq(d.IL - q.IL)) / (ILscale * eps);
        auto relative = [&](double actual, __float128 expected) {
            return expected == 0 || isinfq(expected) ? (actual == expected ? 0.0 : Infinity)
                                                     : static_cast<double>(fabsq((actual - expected) / expected)) / eps;
        };
        const double others = std::max({ILerror, relative(d.Rs, q.Rs), relative(d.Rsh, q.Rsh), relative(d.a, q.a)});
        const double argument = std::fabs(static_cast<double>(q.Exponent));
        const double I0error = relative(d.I0, q.I0) / (argument + 8);
        worstOther = std::max(worstOther, others);
        worstI0 = std::max(worstI0, I0error);
        ASSERT_LE(others, 4) << "draw " << k;
        ASSERT_LE(I0error, 3) << "draw " << k << " G " << c.G << " Tc " << c.Tc << " EgRef " << m.EgRef << " dEgdT " << m.dEgdT << " I0 " << d.I0;
    }
    std::cout << "[ worst    ] IL, Rs, Rsh, a: " << worstOther << " ulps; I0: " << worstI0
              << " of its bound; " << translated << " of " << draws << " translated\n";
}

TEST(ModuleTranslation, MatchesQuadPrecisionOverTheDomain) { CompareWithQuad(20000, 25); }

TEST(ModuleTranslationDeep, MatchesQuadPrecisionOverTheDomain) { CompareWithQuad(2000000, 2026); }

}  // namespace
