// Datasheets made from known modules with the exact model: the fit finds
// the module again, and meets the conditions to DatasheetTolerance. The
// everyday table covers the kinds of module; the deep run draws modules
// from the whole plausible range.
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "core/exact.h"
#include "fit/datasheet.h"

namespace {

constexpr double kEv = 1.380649e-23 / 1.602176634e-19;  // Boltzmann, eV/K
constexpr double Tref = 298.15;
constexpr double Step = DatasheetTemperatureStep;

struct TModule {
    double IL, I0, Rs, Rsh, a;
    int Ns;
    TBandgap Bandgap;
    double Adjust;  // NaN: no power coefficient on the datasheet
    double AlphaIsc;
};

// The module at 25 °C + ΔT by the De Soto translation with CEC's Adjust.
TDiodeParameters Hot(const TModule& m)
{
    const double T = Tref + Step;
    const double Eg = m.Bandgap.EgRef * (1 + m.Bandgap.dEgdT * Step);
    const double ratio = std::pow(T / Tref, 3) * std::exp(m.Bandgap.EgRef / (kEv * Tref) - Eg / (kEv * T));
    const double adjust = std::isnan(m.Adjust) ? 0 : m.Adjust;
    return {m.IL + m.AlphaIsc * (1 - adjust / 100) * Step, m.I0 * ratio, m.Rs, m.Rsh, m.a * T / Tref};
}

// The datasheet that the module has: figures at the reference and βVoc,
// γPmp as the secants over ΔT of the module as translated.
TDatasheet DatasheetOf(const TModule& m)
{
    const TDiodeFigures ref = ExactFigures(TDiodeParameters{m.IL, m.I0, m.Rs, m.Rsh, m.a});
    const TDiodeFigures hot = ExactFigures(Hot(m));
    TDatasheet d;
    d.Isc = ref.Isc, d.Voc = ref.Voc, d.Imp = ref.Imp, d.Vmp = ref.Vmp;
    d.Ns = m.Ns;
    d.AlphaIsc = m.AlphaIsc;
    d.BetaVoc = (hot.Voc - ref.Voc) / Step;
    if (!std::isnan(m.Adjust))
        d.GammaPmp = (hot.Pmax / ref.Pmax - 1) / Step * 100;
    d.Bandgap = m.Bandgap;
    return d;
}

std::string Describe(const TModule& m)
{
    char text[256];
    std::snprintf(text, sizeof text, "IL %.17g I0 %.17g Rs %.17g Rsh %.17g a %.17g Ns %d Adjust %.17g alpha %.17g",
                  m.IL, m.I0, m.Rs, m.Rsh, m.a, m.Ns, m.Adjust, m.AlphaIsc);
    return text;
}

// The fit returns the module: the parameters to a relative tolerance that
// allows for the conditioning of the ones the figures barely depend on
// (a large Rsh, a small Rs).
void ExpectFound(const TModule& m)
{
    SCOPED_TRACE(Describe(m));
    const TDatasheet d = DatasheetOf(m);
    TDatasheetFit fit;
    try {
        fit = FitDatasheet(d);
    } catch (const EDatasheetError& e) {
        FAIL() << e.Field() << ": " << e.what();
    }
    EXPECT_LE(fit.Residuals.Worst(), DatasheetTolerance);
    EXPECT_NEAR(fit.IL_ref, m.IL, 1e-7 * m.IL);
    EXPECT_NEAR(fit.a_ref, m.a, 1e-6 * m.a);
    EXPECT_NEAR(std::log(fit.I0_ref), std::log(m.I0), 1e-5);
    EXPECT_NEAR(fit.Rs, m.Rs, 1e-6 * (m.Rs + d.Voc / d.Isc * 1e-3));
    EXPECT_NEAR(std::log(fit.Rsh_ref), std::log(m.Rsh), 1e-4);
    if (!std::isnan(m.Adjust)) {
        EXPECT_NEAR(fit.Adjust, m.Adjust, 1e-5 * (1 + std::fabs(m.Adjust)));
    }
}

// a for n per cell.
double A(double n, int Ns) { return n * Ns * kEv * Tref; }

constexpr double NoGamma = std::numeric_limits<double>::quiet_NaN();
const TBandgap Silicon{1.121, -0.0002677};
const TBandgap CdTe{1.475, -0.0003};

TEST(DatasheetRoundTrip, KindsOfModule)
{
    const TModule modules[] = {
        {9.45, 3.2e-10, 0.30, 126, A(1.03, 60), 60, Silicon, NoGamma, 0.0057},  // 60-cell c-Si
        {13.86, 2.2e-11, 0.16, 140, A(0.98, 72), 72, Silicon, NoGamma, 0.0053},  // 72-cell c-Si
        {9.45, 3.2e-10, 0.30, 126, A(1.03, 60), 60, Silicon, 12.0, 0.0057},      // with γPmp
        {9.45, 3.2e-10, 0.30, 126, A(1.03, 60), 60, Silicon, -20.0, 0.0057},     // Adjust < 0
        {2.0, 4e-15, 3.7, 318, A(1.6, 77), 77, CdTe, NoGamma, 0.00022},           // CdTe
        {1.5, 5e-12, 21.9, 630, A(1.3, 216), 216, Silicon, -15.0, 0.0014},       // a-Si, large Rs
        {8.3, 1e-9, 0.0, 3e4, A(1.1, 60), 60, Silicon, NoGamma, 0.004},          // no Rs, little shunt
        {8.0, 2e-9, 0.01, 25, A(1.2, 48), 48, Silicon, NoGamma, 0.0045},         // strong shunt
        {5.0, 1e-6, 0.005, 50, A(2.4, 1), 1, Silicon, NoGamma, 0.003},           // one cell, n 2.4
        {10.0, 1e-12, 0.2, 500, A(0.8, 36), 36, Silicon, NoGamma, -0.001},       // αIsc < 0
    };
    for (const TModule& m : modules)
        ExpectFound(m);
}

TEST(DatasheetRoundTripDeep, RandomModules)
{
    std::mt19937_64 random(20261216);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    auto logUniform = [&](double lo, double hi) { return std::exp(uniform(std::log(lo), std::log(hi))); };
    for (int i = 0; i < 3000; ++i) {
        TModule m;
        m.Ns = static_cast<int>(logUniform(1, 200));
        const double n = uniform(0.8, 2.5);
        m.a = A(n, m.Ns);
        m.IL = logUniform(0.5, 20);
        // Voc per cell between 0.4 and 1 V: I0 from IL and that Voc.
        const double vocPerCell = uniform(0.4, 1.0);
        m.I0 = m.IL * std::exp(-vocPerCell * m.Ns / m.a);
        const double scale = vocPerCell * m.Ns / m.IL;  // Voc/Isc, Ω
        m.Rs = uniform(0, 0.05) * scale;
        m.Rsh = logUniform(5, 1e4) * scale;
        m.Bandgap = i % 3 == 0 ? CdTe : Silicon;
        m.AlphaIsc = uniform(-0.0002, 0.001) * m.IL;
        m.Adjust = i % 2 == 0 ? NoGamma : uniform(-40, 40);
        ExpectFound(m);
        if (HasFailure())
            break;
    }
}

}  // namespace
