#include "core/exact.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <random>
#include <vector>

#include "core/module.h"
#include "tests/core/recombination_reference.h"
#include "tests/support/printed_value.h"

namespace {

using ::testing::HasSubstr;

// A CdTe module's PVsyst parameters as a peer project publishes them for
// its recombination tests (108 cells, IL_ref derived there from Isc_ref).
TModuleParameters ThinFilmModule()
{
    TModuleParameters m{};
    m.Model = TModuleModel::Pvsyst;
    m.IL_ref = 1.5743233463848496;
    m.I0_ref = 9.62e-10;
    m.Rs = 4.6;
    m.Rsh_ref = 5000;
    m.AlphaIsc = 0.00039;
    m.EgRef = 1.5;
    m.Ns = 108;
    m.Pvsyst.GammaRef = 1.48;
    m.Pvsyst.MuGamma = 0.001;
    m.Pvsyst.RshZero = 12500;
    m.Pvsyst.RshExp = 3.1;
    m.Pvsyst.D2MuTau = 1.31;
    m.Pvsyst.Vbi = 0.9;
    return m;
}

TEST(Recombination, ThinFilmModuleMatchesPublishedFigures)
{
    const TModuleFigures f = ModuleFigures(ThinFilmModule(), {888, 55});
    EXPECT_TRUE(MatchesPrinted(f.Diode.Pmax, "76.262"));
    EXPECT_TRUE(MatchesPrinted(f.Diode.Isc, "1.3868"));
    EXPECT_TRUE(MatchesPrinted(f.Diode.Voc, "79.292"));
    // IL_ref was derived from the datasheet's Isc at reference conditions
    // with the recombination term: the model gives that Isc back.
    EXPECT_NEAR(ModuleFigures(ThinFilmModule(), {1000, 25}).Diode.Isc, 1.55, 1e-9);
    // Without the loss the same module delivers more.
    TModuleParameters without = ThinFilmModule();
    without.Pvsyst.D2MuTau = 0;
    EXPECT_GT(ModuleFigures(without, {888, 55}).Diode.Pmax, f.Diode.Pmax + 1);
}

// The current at V and the figures against the quad solution, for random
// lit devices with the loss: currents within a few units in the last place
// of max(|I|, Isc), figures to 1e-12.
void CompareWithQuad(int devices, unsigned seed)
{
    std::mt19937_64 random(seed);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    auto logUniform = [&](double lo, double hi) { return std::exp(uniform(std::log(lo), std::log(hi))); };
    double worstCurrent = 0, worstFigure = 0;
    for (int k = 0; k < devices; ++k) {
        const int Ns = 1 + static_cast<int>(random() % 200);
        TDiodeParameters p{};
        p.IL = logUniform(1e-3, 20);
        p.I0 = p.IL * logUniform(1e-25, 1e-6);
        p.a = Ns * 0.0257 * uniform(0.9, 2.5);
        p.Rs = random() % 8 == 0 ? 0.0 : Ns * logUniform(1e-5, 0.2) * 0.2 / p.IL;
        p.Rsh = Ns * logUniform(0.5, 1e5) / p.IL;
        p.NsVbi = Ns * uniform(0.5, 1.5);
        p.D2MuTau = p.NsVbi * logUniform(1e-4, 0.5);
        SCOPED_TRACE(testing::Message() << "device " << k << " IL " << p.IL << " I0 " << p.I0 << " a " << p.a << " Rs "
                                        << p.Rs << " Rsh " << p.Rsh << " D2MuTau " << p.D2MuTau << " NsVbi "
                                        << p.NsVbi);
        const TQuadRecombination m = QuadRecombination(p);
        const TQuadRecombinationFigures q = QuadRecombinationFigures(m);
        const TDiodeFigures f = ExactFigures(p);
        for (auto [actual, expected] : {std::pair{f.Isc, q.Isc}, {f.Voc, q.Voc}, {f.Pmax, q.Pmax}, {f.Vmp, q.Vmp},
                                        {f.Imp, q.Imp}}) {
            const double error = static_cast<double>(fabsq((actual - expected) / expected));
            worstFigure = std::max(worstFigure, error);
            ASSERT_LE(error, 1e-12);
        }
        const double Voc = static_cast<double>(q.Voc);
        std::vector<double> V;
        for (double x : {-1.0, -0.1, 0.0, 0.3, 0.6, 0.8, 0.9, 0.95, 0.99, 1.0, 1.01, 1.05, 1.2, 2.0})
            V.push_back(x * Voc);
        if (p.Rs == 0)
            std::erase_if(V, [&](double v) { return v >= p.NsVbi; });
        std::vector<double> I(V.size());
        ExactCurve(p, V, I);
        for (std::size_t j = 0; j < V.size(); ++j) {
            const quad expected = QuadRecombinationCurrentAt(m, V[j], q.Voc);
            const double scale = std::max(std::fabs(I[j]), f.Isc);
            const double ulps =
                static_cast<double>(fabsq(I[j] - expected)) / (scale * std::numeric_limits<double>::epsilon());
            worstCurrent = std::max(worstCurrent, ulps);
            ASSERT_LE(ulps, 8) << "V " << V[j] << " (" << V[j] / Voc << " Voc)";
            EXPECT_EQ(I[j], ExactCurrent(p, V[j]));
        }
    }
    std::cout << "[ worst    ] currents " << worstCurrent << " ulps of max(|I|, Isc); figures " << worstFigure
              << " relative\n";
}

TEST(Recombination, AgreesWithQuadReference) { CompareWithQuad(300, 37); }

TEST(RecombinationDeep, AgreesWithQuadReference) { CompareWithQuad(10000, 2026); }

// A device whose loss is 0 (or that is dark) is the device without it, to
// the bit, on every path.
TEST(Recombination, WithoutTheLossTheModelIsUnchanged)
{
    TDiodeParameters plain{1.4, 1e-9, 4.6, 5000, 4.2};
    TDiodeParameters zero = plain;
    zero.NsVbi = 97.2;
    TDiodeParameters dark = plain;
    dark.IL = 0;
    TDiodeParameters darkWithLoss = dark;
    darkWithLoss.D2MuTau = 1.31;
    darkWithLoss.NsVbi = 97.2;
    for (auto [a, b] : {std::pair{plain, zero}, {dark, darkWithLoss}}) {
        const TDiodeFigures fa = ExactFigures(a), fb = ExactFigures(b);
        EXPECT_EQ(fa.Isc, fb.Isc);
        EXPECT_EQ(fa.Voc, fb.Voc);
        EXPECT_EQ(fa.Pmax, fb.Pmax);
        EXPECT_EQ(fa.Rsc, fb.Rsc);
        for (double V : {-5.0, 0.0, 30.0, 80.0, 120.0})
            EXPECT_EQ(ExactCurrent(a, V), ExactCurrent(b, V));
    }
}

TEST(Recombination, RefusesWhatItCannotComputeByName)
{
    struct TCase {
        const char* name;
        TDiodeParameters p;
        double V;
        const char* message;
    };
    const TDiodeParameters base{1.4, 1e-9, 4.6, 5000, 4.2, 1.31, 97.2};
    auto with = [&](auto change) {
        TDiodeParameters p = base;
        change(p);
        return p;
    };
    const TCase cases[]{
        {"D2MuTau", with([](TDiodeParameters& p) { p.D2MuTau = 97.2; }), 0, "must lie below NsVbi"},
        {"D2MuTau", with([](TDiodeParameters& p) { p.D2MuTau = std::nan(""); }), 0, "D2MuTau must be a finite"},
        {"NsVbi", with([](TDiodeParameters& p) { p.NsVbi = std::numeric_limits<double>::infinity(); }), 0,
         "NsVbi must be a finite"},
        {"V", with([](TDiodeParameters& p) { p.Rs = 0; }), 97.2, "reaches the built-in voltage"},
        {"V", base, std::nan(""), "V must be a finite"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            ExactCurrent(c.p, c.V);
            ADD_FAILURE() << "accepted";
        } catch (const EOutsideModel& e) {
            EXPECT_EQ(e.Parameter, c.name);
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
    // With Rs > 0 every finite voltage has its current, far beyond NsVbi too.
    EXPECT_LT(ExactCurrent(base, 500), -80);
}

}  // namespace
