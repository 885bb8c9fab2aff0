#include "core/pvsyst.h"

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
