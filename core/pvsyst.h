// The PVsyst form of a module's single-diode model, as module makers publish
// it in their .PAN files. It shares the De Soto module's IL_ref, I0_ref, Rs,
// Rsh_ref, alpha_sc, EgRef, Ns and Np and replaces the rest:
//
//   γ   = γ_ref + μγ·(Tc − 25)               (diode ideality per cell)
//   a   = γ·Ns·k·Tk/q
//   IL  = G/1000·(IL_ref + αIsc·(Tc − 25))
//   I0  = I0_ref·(Tk/Tref)³·exp(EgRef/(k·γ)·(1/Tref − 1/Tk))
//   Rsh = Rsh_base + (Rsh_0 − Rsh_base)·exp(−Rsh_exp·G/1000), with
//         Rsh_base = max(0, (Rsh_ref − Rsh_0·e^(−Rsh_exp))/(1 − e^(−Rsh_exp)))
//         so that Rsh is Rsh_0 in the dark and Rsh_ref at 1000 W/m²
//   Rs  unchanged
//
// Thin-film modules may add a recombination loss inside the cell, the
// current IL·d2mutau/(Ns·Vbi − Vd) at the diode voltage Vd; it travels with
// the five parameters (TDiodeParameters::D2MuTau and NsVbi) into the exact
// model.
#pragma once

#include "core/diode.h"

struct TModuleParameters;
struct TOperatingCondition;

// Which translation a module's parameters follow.
enum class TModuleModel { DeSoto, Pvsyst };

// The PVsyst model's own parameters (the shared ones stay in
// TModuleParameters).
struct TPvsystParameters {
    double GammaRef = 1;    // diode ideality factor per cell at 25 °C
    double MuGamma = 0;     // its temperature coefficient, 1/K
    double RshZero = 0;     // shunt resistance in the dark (Rp_0), Ω
    double RshExp = 5.5;    // exponent of the shunt's irradiance dependence (Rp_Exp)
    double D2MuTau = 0;     // recombination parameter, V; 0: no recombination loss
    double Vbi = 0.9;       // built-in voltage per cell, V
};

// The built-in voltage per cell where a thin-film module's description gives
// none.
inline constexpr double DefaultBuiltInVoltage = 0.9;  // V

// Throws EOutsideModel naming the first PVsyst parameter outside its domain:
// "gamma_ref" (finite, > 0), "mu_gamma" (finite), "Rsh_0" (finite, > 0),
// "Rsh_exp" (finite, > 0), "d2mutau" (finite, ≥ 0), "Vbi" (finite, > 0),
// or "Rsh_ref" (finite: the model has no shunt-free form).
void CheckPvsystDomain(const TModuleParameters& module);

// The five parameters of the whole module at the condition (Np strings: IL
// and I0 times Np, Rs and Rsh divided by Np), with the recombination term
// when d2mutau > 0. Each within a few units in the last place of the exact
// translation of the given doubles: IL of its two terms' magnitude, a of
// γ's two terms', Rsh of its terms' magnitude, I0 within 3·(|x|·c + 8)
// units, x its exponent and c = (|γ_ref| + |μγ·(Tc − 25)|)/γ the
// condition of γ. Throws EOutsideModel naming "G", "Tc" or a parameter
// (CheckModuleDomain), and "Tc" where γ is not positive there or a
// translated parameter leaves the double range.
TDiodeParameters TranslatePvsyst(const TModuleParameters& module, const TOperatingCondition& condition);

// IL_ref and I0_ref of a PVsyst module described by its short-circuit
// current Isc (A) and open-circuit voltage Voc (V) at 1000 W/m² and 25 °C,
// as a .PAN file gives them: the model's current is Isc at 0 V and 0 at
// Voc, two equations linear in IL_ref and I0_ref, solved exactly (Rs,
// Rsh_ref, gamma_ref, Ns and the recombination term as the module has
// them, one string). Throws EOutsideModel naming "Isc" or "Voc" (finite,
// > 0; Voc below Ns·Vbi with the recombination loss, and within the
// exponential's range) and "Rsh_ref" where the shunt alone takes more than
// the currents leave for the diode.
struct TReferenceCurrents {
    double IL_ref, I0_ref;  // A
};
TReferenceCurrents PvsystReferenceCurrents(const TModuleParameters& module, double Isc, double Voc);

// The μγ (1/K) at which the module's maximum power at 1000 W/m² changes
// with the cell temperature at 25 °C by muPmp (%/K), the module's other
// parameters as given: a .PAN file without muGamma sets it so. Throws
// EOutsideModel naming "muPmpReq" where no μγ within ±0.05/K gives it.
double PvsystMuGammaFor(const TModuleParameters& module, double muPmp);
