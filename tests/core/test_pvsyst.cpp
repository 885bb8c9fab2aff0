#include "core/pvsyst.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <random>

#include "core/exact.h"
#include "core/module.h"
#include "tests/core/pvsyst_reference.h"
#include "tests/support/printed_value.h"

namespace {

using ::testing::HasSubstr;

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The 60-cell module of a peer project's published tests of this
// translation.
TModuleParameters PublishedModule()
{
    TModuleParameters m{};
    m.Model = TModuleModel::Pvsyst;
    m.IL_ref = 6;
    m.I0_ref = 5e-9;
    m.Rs = 0.5;
    m.Rsh_ref = 300;
    m.AlphaIsc = 0.001;
    m.EgRef = 1.121;
    m.Ns = 60;
    m.Pvsyst.GammaRef = 1.05;
    m.Pvsyst.MuGamma = 0.001;
    m.Pvsyst.RshZero = 1000;
    m.Pvsyst.RshExp = 5.5;
    return m;
}

// Published values, to the digits printed there. nNsVth is a; I0 is
// printed to three digits only.
TEST(PvsystTranslation, MatchesPublishedValues)
{
    struct TCase {
        double G, Tc;
        const char *IL, *I0, *Rsh, *a;
    };
    const TCase cases[]{
        {800, 50, "4.8200", "1.47e-7", "305.757", "1.7961"},
        {0, 25, "0", "5e-9", "1000", "1.6186"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "G " << c.G << ", Tc " << c.Tc);
        const TDiodeParameters d = TranslateToCondition(PublishedModule(), {c.G, c.Tc});
        EXPECT_TRUE(MatchesPrinted(d.IL, c.IL));
        EXPECT_TRUE(MatchesPrinted(d.I0, c.I0));
        EXPECT_EQ(d.Rs, 0.5);
        EXPECT_TRUE(MatchesPrinted(d.Rsh, c.Rsh));
        EXPECT_TRUE(MatchesPrinted(d.a, c.a));
        EXPECT_EQ(d.D2MuTau, 0);
    }
}

// The shunt runs from Rsh_0 in the dark through Rsh_ref at 1000 W/m² to its
// base; where Rsh_ref lies below Rsh_0·e^(−Rsh_exp) the base is 0 and the
// shunt a pure exponential that no longer meets Rsh_ref.
TEST(PvsystTranslation, ShuntFollowsItsExponentialForm)
{
    TModuleParameters m = PublishedModule();
    EXPECT_EQ(TranslateToCondition(m, {0, 40}).Rsh, 1000);
    EXPECT_NEAR(TranslateToCondition(m, {1000, 40}).Rsh, 300, 1e-12);
    const double decay = std::exp(-5.5);
    const double base = (300 - 1000 * decay) / (1 - decay);
    EXPECT_NEAR(TranslateToCondition(m, {1e6, 25}).Rsh, base, 1e-9);
    m.Rsh_ref = 2;
    EXPECT_NEAR(TranslateToCondition(m, {1000, 25}).Rsh, 1000 * decay, 1e-12);
    EXPECT_NEAR(TranslateToCondition(m, {400, 25}).Rsh, 1000 * std::exp(-5.5 * 0.4), 1e-12);
}

TEST(PvsystTranslation, CarriesTheRecombinationTermWhereTheModuleHasIt)
{
    TModuleParameters m = PublishedModule();
    m.Np = 2;
    const TDiodeParameters without = TranslateToCondition(m, {800, 50});
    EXPECT_EQ(without.D2MuTau, 0);
    EXPECT_EQ(without.NsVbi, Infinity);
    m.Pvsyst.D2MuTau = 1.31;
    m.Pvsyst.Vbi = 0.9;
    const TDiodeParameters with = TranslateToCondition(m, {800, 50});
    EXPECT_EQ(with.D2MuTau, 1.31);
    EXPECT_EQ(with.NsVbi, 60 * 0.9);
    // The five parameters do not depend on it.
    EXPECT_EQ(with.IL, without.IL);
    EXPECT_EQ(with.I0, without.I0);
    EXPECT_EQ(with.Rsh, without.Rsh);
    EXPECT_EQ(with.a, without.a);
}

TEST(PvsystTranslation, RefusesInputsOutsideTheDomainByName)
{
    struct TCase {
        const char* name;
        void (*change)(TModuleParameters&, TOperatingCondition&);
        const char* message;
    };
    const TCase cases[]{
        {"gamma_ref", [](TModuleParameters& m, TOperatingCondition&) { m.Pvsyst.GammaRef = 0; }, "gamma_ref must be greater than 0"},
        {"mu_gamma", [](TModuleParameters& m, TOperatingCondition&) { m.Pvsyst.MuGamma = NaN; }, "mu_gamma must be a finite"},
        {"Rsh_ref", [](TModuleParameters& m, TOperatingCondition&) { m.Rsh_ref = Infinity; }, "Rsh_ref must be a finite"},
        {"Rsh_0", [](TModuleParameters& m, TOperatingCondition&) { m.Pvsyst.RshZero = -1; }, "Rsh_0 must be greater than 0"},
        {"Rsh_exp", [](TModuleParameters& m, TOperatingCondition&) { m.Pvsyst.RshExp = 0; }, "Rsh_exp must be greater than 0"},
        {"d2mutau", [](TModuleParameters& m, TOperatingCondition&) { m.Pvsyst.D2MuTau = -0.1; }, "d2mutau must be 0 or greater"},
        {"Vbi", [](TModuleParameters& m, TOperatingCondition&) { m.Pvsyst.Vbi = 0; }, "Vbi must be greater than 0"},
        {"I0_ref", [](TModuleParameters& m, TOperatingCondition&) { m.I0_ref = 0; }, "I0_ref must be greater than 0"},
        {"G", [](TModuleParameters&, TOperatingCondition& c) { c.G = -1; }, "G must be 0 or greater"},
        {"Tc", [](TModuleParameters&, TOperatingCondition& c) { c.Tc = -274; }, "Tc must lie above -273.15"},
        // γ falls to 0 at −25 °C for μγ = 0.014.
        {"Tc",
         [](TModuleParameters& m, TOperatingCondition& c) {
             m.Pvsyst.MuGamma = 0.021;
             c.Tc = -25;
         },
         "the ideality gamma_ref + mu_gamma·(Tc − 25) is"},
        {"Tc", [](TModuleParameters&, TOperatingCondition& c) { c.Tc = -270; }, "leaves the double range"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.message);
        TModuleParameters m = PublishedModule();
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
    // A PVsyst module needs no a_ref, dEgdT nor adjustment.
    TModuleParameters m = PublishedModule();
    m.a_ref = NaN;
    m.dEgdT = NaN;
    m.Adjust = NaN;
    EXPECT_NO_THROW(TranslateToCondition(m, {800, 50}));
}

// Random modules and conditions against the quad-precision textbook form.
// Bounds: IL, a and Rsh a few units in the last place of their terms'
// magnitudes (a of γ's two terms); I0 3·(|x|·c + 8) units, x its exponent
// and c the condition of γ.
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
        m.Model = TModuleModel::Pvsyst;
        m.IL_ref = uniform(0, 20);
        m.I0_ref = logUniform(1e-15, 1e-5);
        m.Rs = uniform(0, 2);
        m.Rsh_ref = logUniform(1, 1e5);
        m.AlphaIsc = uniform(-0.01, 0.02);
        m.EgRef = uniform(0.5, 2);
        m.Ns = 1 + static_cast<int>(random() % 150);
        m.Np = 1 + static_cast<int>(random() % 4);
        m.Pvsyst.GammaRef = uniform(0.8, 2);
        m.Pvsyst.MuGamma = uniform(-0.003, 0.003);
        m.Pvsyst.RshZero = m.Rsh_ref * logUniform(0.5, 50);
        m.Pvsyst.RshExp = uniform(0.1, 12);
        const bool wide = random() % 8 == 0;
        const TOperatingCondition c{wide ? logUniform(1e-3, 1e5) : uniform(0, 1400),
                                    wide ? uniform(-273, 400) : uniform(-40, 90)};
        const TQuadPvsyst q = QuadPvsyst(m, c);
        TDiodeParameters d;
        try {
            d = TranslateToCondition(m, c);
        } catch (const EOutsideModel& e) {
            const bool outside = q.IL < 0 || q.Gamma <= 0 ||
                                 q.I0 < __float128(std::numeric_limits<double>::min()) * 1.01 ||
                                 q.I0 > __float128(std::numeric_limits<double>::max()) * 0.99 ||
                                 q.Rsh < __float128(std::numeric_limits<double>::min()) * 1.01;
            EXPECT_TRUE(outside) << e.what();
            continue;
        }
        ++translated;
        const double dT = c.Tc - 25;
        const double ILscale = c.G / 1000 * (m.IL_ref + std::fabs(m.AlphaIsc * dT)) * m.Np;
        const double gammaTerms = m.Pvsyst.GammaRef + std::fabs(m.Pvsyst.MuGamma * dT);
        const double gammaCondition = gammaTerms / static_cast<double>(q.Gamma);
        auto against = [&](double actual, __float128 expected, __float128 scale) {
            return scale == 0 ? (actual == expected ? 0.0 : Infinity)
                              : static_cast<double>(fabsq(actual - expected) / scale) / eps;
        };
        const double others = std::max({against(d.IL, q.IL, ILscale), against(d.Rs, q.Rs, fabsq(q.Rs)),
                                        against(d.Rsh, q.Rsh, q.RshScale),
                                        against(d.a, q.a, fabsq(q.a) * gammaCondition)});
        const double argument = std::fabs(static_cast<double>(q.Exponent)) * gammaCondition;
        const double I0error = against(d.I0, q.I0, q.I0) / (argument + 8);
        worstOther = std::max(worstOther, others);
        worstI0 = std::max(worstI0, I0error);
        ASSERT_LE(others, 6) << "draw " << k;
        ASSERT_LE(I0error, 3) << "draw " << k << " G " << c.G << " Tc " << c.Tc;
    }
    std::cout << "[ worst    ] IL, Rs, Rsh, a: " << worstOther << " ulps of their terms; I0: " << worstI0
              << " of its bound; " << translated << " of " << draws << " translated\n";
}

TEST(PvsystTranslation, MatchesQuadPrecisionOverTheDomain) { CompareWithQuad(20000, 37); }

TEST(PvsystTranslationDeep, MatchesQuadPrecisionOverTheDomain) { CompareWithQuad(2000000, 2026); }

}  // namespace

namespace {

// IL_ref and I0_ref from the figures the module gives at reference
// conditions come back to the module's own, with and without the
// recombination loss.
TEST(PvsystReferenceCurrents, ComeBackFromTheModulesOwnFigures)
{
    for (double d2mutau : {0.0, 1.31}) {
        SCOPED_TRACE(d2mutau);
        TModuleParameters m = PublishedModule();
        m.Pvsyst.D2MuTau = d2mutau;
        const TDiodeFigures f = ModuleFigures(m, {1000, 25}).Diode;
        const TReferenceCurrents r = PvsystReferenceCurrents(m, f.Isc, f.Voc);
        EXPECT_NEAR(r.IL_ref / m.IL_ref, 1, 1e-13);
        EXPECT_NEAR(r.I0_ref / m.I0_ref, 1, 1e-11);
    }
    TModuleParameters m = PublishedModule();
    EXPECT_THAT([&] { PvsystReferenceCurrents(m, 6, 0); }, ::testing::ThrowsMessage<EOutsideModel>(HasSubstr("Voc must be greater")));
    // 300 Ω carries 0.2 A at 60 V: more than Isc.
    EXPECT_THAT([&] { PvsystReferenceCurrents(m, 0.1, 60); }, ::testing::ThrowsMessage<EOutsideModel>(HasSubstr("no diode current fits")));
    m.Pvsyst.D2MuTau = 1.31;
    m.Pvsyst.Vbi = 0.5;
    EXPECT_THAT([&] { PvsystReferenceCurrents(m, 6, 29.5); }, ::testing::ThrowsMessage<EOutsideModel>(HasSubstr("must lie below Ns·Vbi")));
}

TEST(PvsystMuGamma, GivesTheRequestedPowerCoefficient)
{
    TModuleParameters m = PublishedModule();
    m.Pvsyst.MuGamma = 0.0004;
    const double cool = ModuleFigures(m, {1000, 24}).Diode.Pmax, warm = ModuleFigures(m, {1000, 26}).Diode.Pmax;
    const double muPmp = (warm - cool) / (2 * ModuleFigures(m, {1000, 25}).Diode.Pmax) * 100;
    m.Pvsyst.MuGamma = 0;
    EXPECT_NEAR(PvsystMuGammaFor(m, muPmp), 0.0004, 1e-12);
    EXPECT_THAT([&] { PvsystMuGammaFor(m, -80); }, ::testing::ThrowsMessage<EOutsideModel>(HasSubstr("muPmpReq = -80")));
}

}  // namespace
