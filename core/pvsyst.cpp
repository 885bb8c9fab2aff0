#include "core/pvsyst.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/domain_checks.h"
#include "core/module.h"
#include "core/shortest_text.h"

void CheckPvsystDomain(const TModuleParameters& module)
{
    const TPvsystParameters& p = module.Pvsyst;
    RequirePositive("gamma_ref", p.GammaRef);
    RequireFinite("mu_gamma", p.MuGamma);
    // The shunt's irradiance dependence starts from a finite Rsh_0.
    RequirePositive("Rsh_ref", module.Rsh_ref);
    RequirePositive("Rsh_0", p.RshZero);
    RequirePositive("Rsh_exp", p.RshExp);
    RequireNonNegative("d2mutau", p.D2MuTau);
    RequirePositive("Vbi", p.Vbi);
}

TDiodeParameters TranslatePvsyst(const TModuleParameters& module, const TOperatingCondition& condition)
{
    CheckModuleDomain(module);
    RequireNonNegative("G", condition.G);
    const double Tk = CellKelvin(condition.Tc);
    const TPvsystParameters& p = module.Pvsyst;
    const double dT = condition.Tc - ReferenceCellTemperature;  // exact near 25 °C
    const double suns = condition.G / ReferenceIrradiance;
    const double Np = module.Np;
    const std::string at = "At Tc = " + ShortestText(condition.Tc) + " °C ";

    const double gamma = std::fma(p.MuGamma, dT, p.GammaRef);
    if (!(gamma > 0) || !std::isfinite(gamma))
        Outside("Tc", at + "the ideality gamma_ref + mu_gamma·(Tc − 25) is " + ShortestText(gamma) +
                          "; it must be greater than 0.");
    const double a = gamma * module.Ns * BoltzmannEV * Tk;
    if (!(a >= std::numeric_limits<double>::min()) || !std::isfinite(a))
        Outside("Tc", at + "the modified ideality a (" + ShortestText(a) + " V) leaves the double range.");

    const double IL = suns * std::fma(module.AlphaIsc, dT, module.IL_ref) * Np;
    if (!(IL >= 0))
        Outside("Tc", at + "the photocurrent IL_ref + alpha_sc·(Tc − 25) is negative.");
    if (!std::isfinite(IL))
        Outside("G", "The photocurrent at G = " + ShortestText(condition.G) + " W/m² exceeds the double range.");

    // EgRef/(k·γ)·(1/Tref − 1/Tk) taken as EgRef/(k·γ)·(Tc − 25)/(Tref·Tk):
    // no difference of two nearly equal reciprocals near 25 °C.
    const double exponent = module.EgRef / BoltzmannEV / gamma * (dT / (ReferenceKelvin * Tk));
    const double ratio = Tk / ReferenceKelvin;
    // A small γ makes the exponent large: past exp's range the exponential
    // goes in two halves, so that a small I0_ref can still bring it back.
    const double prefactor = module.I0_ref * (ratio * ratio * ratio);
    double I0;
    if (exponent < 700) {
        I0 = prefactor * std::exp(exponent) * Np;
    } else {
        const double half = std::exp(exponent / 2);
        I0 = prefactor * half * half * Np;
    }
    if (!(I0 >= std::numeric_limits<double>::min()) || !std::isfinite(I0))
        Outside("Tc", at + "the saturation current I0 (" + ShortestText(I0) + " A) leaves the double range.");

    // e^(−Rsh_exp) and 1 − e^(−Rsh_exp) each without cancellation.
    const double decay = std::exp(-p.RshExp);
    const double base = std::fmax(0.0, (module.Rsh_ref - p.RshZero * decay) / -std::expm1(-p.RshExp));
    const double Rsh = (base + (p.RshZero - base) * std::exp(-p.RshExp * suns)) / Np;
    if (!(Rsh >= std::numeric_limits<double>::min()) || !std::isfinite(Rsh))
        Outside("G", "The shunt resistance at G = " + ShortestText(condition.G) + " W/m² (" + ShortestText(Rsh) +
                         " Ω) leaves the double range.");

    TDiodeParameters d{IL, I0, module.Rs / Np, Rsh, a};
    if (p.D2MuTau > 0) {
        d.D2MuTau = p.D2MuTau;
        d.NsVbi = module.Ns * p.Vbi;
    }
    return d;
}

TReferenceCurrents PvsystReferenceCurrents(const TModuleParameters& module, double Isc, double Voc)
{
    RequirePositive("Isc", Isc);
    RequirePositive("Voc", Voc);
    const TPvsystParameters& p = module.Pvsyst;
    const double a = p.GammaRef * module.Ns * BoltzmannEV * ReferenceKelvin;
    const double NsVbi = module.Ns * p.Vbi;
    const double VdShort = module.Rs * Isc;  // the diode voltage at short circuit
    // The share of the photocurrent left after recombination at each point.
    double keptShort = 1, keptOpen = 1;
    if (p.D2MuTau > 0) {
        if (!(Voc < NsVbi - p.D2MuTau) || !(VdShort < NsVbi - p.D2MuTau))
            Outside("Voc", "Voc (" + ShortestText(Voc) + " V) must lie below Ns·Vbi − d2mutau (" +
                               ShortestText(NsVbi - p.D2MuTau) + " V), where the recombination loss takes the whole "
                               "photocurrent.");
        keptShort = 1 - p.D2MuTau / (NsVbi - VdShort);
        keptOpen = 1 - p.D2MuTau / (NsVbi - Voc);
    }
    const double openExpm1 = std::expm1(Voc / a), shortExpm1 = std::expm1(VdShort / a);
    if (!std::isfinite(openExpm1))
        Outside("Voc", "Voc/(gamma_ref·Ns·k·T/q) (" + ShortestText(Voc / a) +
                           ") lies beyond the exponential's range.");
    //   Isc = IL·keptShort − I0·shortExpm1 − VdShort/Rsh
    //   0   = IL·keptOpen  − I0·openExpm1  − Voc/Rsh
    const double ratio = keptShort / keptOpen;
    const double diodeShare = (Isc + VdShort / module.Rsh_ref) - ratio * (Voc / module.Rsh_ref);
    const double I0 = diodeShare / (ratio * openExpm1 - shortExpm1);
    if (!(I0 > 0) || !std::isfinite(I0))
        Outside("Rsh_ref", "The shunt resistance (" + ShortestText(module.Rsh_ref) + " Ω) takes more than Isc (" +
                               ShortestText(Isc) + " A) leaves at Voc (" + ShortestText(Voc) +
                               " V): no diode current fits both.");
    const double IL = (I0 * openExpm1 + Voc / module.Rsh_ref) / keptOpen;
    return {IL, I0};
}

double PvsystMuGammaFor(const TModuleParameters& module, double muPmp)
{
    RequireFinite("muPmpReq", muPmp);
    // The relative change of Pmax per kelvin at 25 °C, a central difference
    // over ±1 K, nearly linear in μγ: the secant method finds it.
    auto mismatch = [&](double muGamma) {
        TModuleParameters m = module;
        m.Pvsyst.MuGamma = muGamma;
        const double cool = ModuleFigures(m, {ReferenceIrradiance, ReferenceCellTemperature - 1}).Diode.Pmax;
        const double warm = ModuleFigures(m, {ReferenceIrradiance, ReferenceCellTemperature + 1}).Diode.Pmax;
        const double reference = ModuleFigures(m, {ReferenceIrradiance, ReferenceCellTemperature}).Diode.Pmax;
        return (warm - cool) / (2 * reference) * 100 - muPmp;
    };
    constexpr double Limit = 0.05;  // 1/K: far beyond any module's
    double x0 = 0, x1 = -1e-3;
    double f0 = mismatch(x0), f1 = mismatch(x1);
    for (int k = 0; k < 50 && f1 != f0; ++k) {
        const double x2 = std::clamp(x1 - f1 * (x1 - x0) / (f1 - f0), -Limit, Limit);
        x0 = x1;
        f0 = f1;
        x1 = x2;
        f1 = mismatch(x1);
        if (std::fabs(f1) <= 1e-12 * std::fabs(muPmp) + 1e-15)
            return x1;
    }
    if (std::fabs(f1) <= 1e-9 * std::fabs(muPmp) + 1e-12)
        return x1;
    Outside("muPmpReq", "No temperature coefficient of gamma within ±" + ShortestText(Limit) +
                            "/K gives muPmpReq = " + ShortestText(muPmp) + " %/K for this module.");
}
