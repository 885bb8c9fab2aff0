#include "core/module.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

#include "core/curve_voltages.h"
#include "core/domain_checks.h"
#include "core/exact.h"
#include "core/shortest_text.h"

namespace {

std::string Show(double x) { return ShortestText(x); }

void RequireCount(const char* name, int value)
{
    if (value < 1)
        Outside(name, std::string(name) + " must be 1 or more (it is " + std::to_string(value) + ").");
}

bool SameLetters(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

const TMaterial& FindMaterial(std::string_view name)
{
    struct TOtherName {
        std::string_view Name, Material;
    };
    static constexpr std::array<TOtherName, 4> otherNames{
        {{"Si", "c-Si"}, {"mono-c-Si", "c-Si"}, {"multi-c-Si", "c-Si"}, {"CIS", "CIGS"}}};
    for (const TOtherName& other : otherNames)
        if (SameLetters(name, other.Name))
            name = other.Material;
    for (const TMaterial& material : Materials)
        if (SameLetters(name, material.Name))
            return material;
    std::string known;
    for (const TMaterial& material : Materials)
        known += (known.empty() ? "" : ", ") + std::string(material.Name);
    Outside("material", "Unknown material \"" + std::string(name) + "\"; known are " + known + ".");
}

double ModifiedIdeality(double n, int Ns)
{
    RequirePositive("n", n);
    RequireCount("Ns", Ns);
    return n * Ns * BoltzmannEV * ReferenceKelvin;
}

void CheckModuleDomain(const TModuleParameters& module)
{
    // An infinite shunt is a module without one; it stays infinite at any G.
    // The PVsyst model takes its ideality from gamma_ref (a_ref stands
    // unused) and has no dEgdT nor adjustment.
    const bool deSoto = module.Model == TModuleModel::DeSoto;
    CheckDiodeDomain({module.IL_ref, module.I0_ref, module.Rs, module.Rsh_ref, deSoto ? module.a_ref : 1.0},
                     {"IL_ref", "I0_ref", "Rs", "Rsh_ref", "a_ref"});
    RequireFinite("alpha_sc", module.AlphaIsc);
    RequirePositive("EgRef", module.EgRef);
    if (deSoto) {
        RequireFinite("dEgdT", module.dEgdT);
        RequireFinite("Adjust", module.Adjust);
    }
    RequireCount("Ns", module.Ns);
    RequireCount("Np", module.Np);
    if (!std::isnan(module.Area))
        RequirePositive("Area", module.Area);
    if (!deSoto)
        CheckPvsystDomain(module);
}

double CellKelvin(double Tc)
{
    RequireFinite("Tc", Tc);
    // 273.15 is no double: the sum is taken with the constant's remainder
    // (273.15 minus its double) and Tc + ZeroCelsius's own rounding error, so
    // that Tk keeps its digits down to a few kelvin, where the translations'
    // exponents grow as 1/Tk.
    constexpr double ZeroCelsiusRemainder = 0x1.999999999999ap-46;  // K
    const double sum = Tc + ZeroCelsius;
    const double sumError = (Tc - (sum - (sum - Tc))) + (ZeroCelsius - (sum - Tc));
    const double Tk = sum + (sumError + ZeroCelsiusRemainder);
    if (!(Tk > 0))
        Outside("Tc", "Tc must lie above -273.15 °C (it is " + Show(Tc) + ").");
    return Tk;
}

TDiodeParameters TranslateToCondition(const TModuleParameters& module, TOperatingCondition condition)
{
    if (module.Model == TModuleModel::Pvsyst)
        return TranslatePvsyst(module, condition);
    CheckModuleDomain(module);
    RequireNonNegative("G", condition.G);
    if (condition.G > MaximumIrradiance)
        Outside("G", "G must be at most " + Show(MaximumIrradiance) + " W/m², ten suns (it is " + Show(condition.G) +
                         ").");
    const double Tk = CellKelvin(condition.Tc);

    // Tk − Tref taken as Tc − 25, which is exact near 25 °C, instead of
    // subtracting two rounded kelvin temperatures.
    const double dT = condition.Tc - ReferenceCellTemperature;
    const double suns = condition.G / ReferenceIrradiance;
    const double Np = module.Np;

    // 100 − Adjust is exact for Adjust in [50, 200], so an adjustment near
    // 100 % keeps the small coefficient it leaves.
    const double alpha = module.AlphaIsc * ((100 - module.Adjust) / 100);
    const double IL = suns * std::fma(alpha, dT, module.IL_ref) * Np;
    if (!(IL >= 0))
        Outside("Tc", "At Tc = " + Show(condition.Tc) + " °C the photocurrent IL_ref + alpha_sc·(Tc − 25) is negative.");
    if (!std::isfinite(IL))
        Outside("G", "The photocurrent at G = " + Show(condition.G) + " W/m² exceeds the double range.");

    // EgRef/(k·Tref) − Eg/(k·Tk) rearranged to EgRef/k·(Tc − 25)/Tk·(1/Tref −
    // dEgdT): the two terms are some 40 each and nearly equal near 25 °C, so
    // subtracting them would lose the digits that the difference keeps here.
    const double exponent = module.EgRef / BoltzmannEV * (dT / Tk) * (1 / ReferenceKelvin - module.dEgdT);
    const double ratio = Tk / ReferenceKelvin;
    const double I0 = module.I0_ref * (ratio * ratio * ratio) * std::exp(exponent) * Np;
    if (!(I0 >= std::numeric_limits<double>::min()) || !std::isfinite(I0))
        Outside("Tc", "At Tc = " + Show(condition.Tc) + " °C the saturation current I0 (" + Show(I0) +
                          " A) leaves the double range.");

    const double a = module.a_ref * ratio;
    // Rsh_ref·1000/G grows without bound as G falls to 0: in the dark the
    // shunt is infinite.
    const double Rsh = condition.G == 0 ? std::numeric_limits<double>::infinity()
                                        : module.Rsh_ref / suns / Np;
    if (!(Rsh > 0))
        Outside("G", "The shunt resistance at G = " + Show(condition.G) + " W/m² is below the double range.");
    return {IL, I0, module.Rs / Np, Rsh, a};
}

TModuleFigures ModuleFigures(const TModuleParameters& module, TOperatingCondition condition)
{
    TModuleFigures result;
    result.Parameters = TranslateToCondition(module, condition);
    result.Diode = ExactFigures(result.Parameters);
    result.Efficiency = condition.G > 0 ? result.Diode.Pmax / (condition.G * module.Area) * 100
                                        : std::numeric_limits<double>::quiet_NaN();
    if (condition.G > 0 && !std::isnan(module.Area) && !std::isfinite(result.Efficiency))
        Outside("Area", "The area (" + Show(module.Area) + " m²) is too small: the efficiency Pmax/(G·Area) at G = " +
                            Show(condition.G) + " W/m² is not a finite number.");
    return result;
}

std::optional<TFigureWarning> ModuleEfficiencyWarning(const TModuleParameters& module, TOperatingCondition condition,
                                                      const TModuleFigures& figures)
{
    const std::optional<std::string> impossible =
        ImpossibleEfficiencyText(figures.Efficiency, "module", Show(condition.G * module.Area) + " W");
    if (!impossible)
        return std::nullopt;
    return TFigureWarning{"Area", *impossible + " (G·Area). The area (" + Show(module.Area) +
                                      " m²) is too small for this module."};
}

std::vector<double> ModuleCurveVoltages(const TModuleFigures& figures, std::size_t count)
{
    const double end = figures.Diode.Voc > 0 ? figures.Diode.Voc * (1 + ModuleCurveOvershoot)
                                             : 40 * figures.Parameters.a;
    return EvenVoltages(0, end, count);
}
