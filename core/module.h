// A module under real sun: Ns identical cells in series (Np such strings in
// parallel) described by the five single-diode parameters of the whole
// module at reference conditions (1000 W/m², 25 °C cell), translated to any
// irradiance G and cell temperature Tc by the De Soto equations with the
// CEC adjustment of the short-circuit temperature coefficient:
//
//   IL  = G/1000·(IL_ref + αIsc·(1 − Adjust/100)·(Tc − 25))
//   Eg  = EgRef·(1 + dEgdT·(Tc − 25))
//   I0  = I0_ref·(Tk/Tref)³·exp(EgRef/(k·Tref) − Eg/(k·Tk))
//   a   = a_ref·Tk/Tref
//   Rsh = Rsh_ref·1000/G   (+infinity in the dark, G = 0)
//   Rs  unchanged
//
// with Tk = Tc + 273.15 K, Tref = 298.15 K and k the Boltzmann constant in
// eV/K from the exact CODATA 2018 values of k and e. (The classic cell
// calculation keeps its own rounded constants; this model does not use them.)
#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <string_view>
#include <vector>

#include "core/diode.h"
#include "core/exact.h"
#include "core/pvsyst.h"

// The module's description at reference conditions. Names follow the
// field's single-diode parameters.
struct TModuleParameters {
    double IL_ref, I0_ref, Rs, Rsh_ref, a_ref;  // A, A, Ω, Ω (+infinity: no shunt), V; whole module
    double AlphaIsc;                            // temperature coefficient of Isc, A/K
    double EgRef = 1.121;                       // bandgap at 25 °C, eV
    double dEgdT = -0.0002677;                  // relative temperature coefficient of the bandgap, 1/K
    double Adjust = 0;                          // CEC adjustment of AlphaIsc, %
    int Ns = 1;                                 // cells in series
    int Np = 1;                                 // strings in parallel; the five parameters are one string's
    double Area = std::numeric_limits<double>::quiet_NaN();  // m², for efficiency; NaN: not known
    TModuleModel Model = TModuleModel::DeSoto;  // the translation the parameters follow
    TPvsystParameters Pvsyst{};                 // the PVsyst model's own (a_ref, dEgdT and Adjust unused there)
};

// The sun a module works under.
struct TOperatingCondition {
    double G;   // irradiance, W/m²
    double Tc;  // cell temperature, °C
};

// CODATA 2018 (exact by definition of the SI since 2019).
inline constexpr double Codata2018Boltzmann = 1.380649e-23;          // J/K
inline constexpr double Codata2018ElementaryCharge = 1.602176634e-19;  // C
inline constexpr double BoltzmannEV = Codata2018Boltzmann / Codata2018ElementaryCharge;  // eV/K

inline constexpr double ReferenceIrradiance = 1000;     // W/m²
// The largest irradiance a cell or module is translated to, W/m²: ten suns,
// far above what a flat module ever sees (about 1.5 suns at the edge of a
// cloud) and room for low concentration. Far beyond it the translated
// photocurrent and shunt describe no device, and one such cell among
// ordinary ones asks the solvers for currents a billion times apart.
inline constexpr double MaximumIrradiance = 10000;
inline constexpr double ReferenceCellTemperature = 25;  // °C
inline constexpr double ZeroCelsius = 273.15;           // K
inline constexpr double ReferenceKelvin = 298.15;       // K

// A cell material's bandgap at 25 °C and its relative temperature coefficient.
struct TMaterial {
    std::string_view Name;
    double EgRef;  // eV
    double dEgdT;  // 1/K
};

inline constexpr std::array<TMaterial, 4> Materials{{
    {"c-Si", 1.121, -0.0002677},
    {"CdTe", 1.475, -0.0003},
    {"CIGS", 1.010, -0.00011},
    {"GaAs", 1.424, -0.000433},
}};

// Returns the material called name, compared without regard to case; "Si",
// "mono-c-Si", "multi-c-Si" and "CIS" are accepted as other names of c-Si and
// CIGS. Throws EOutsideModel naming "material", listing the known names.
const TMaterial& FindMaterial(std::string_view name);

// Returns a_ref = n·Ns·k·Tref/q in V, the modified ideality of Ns cells of
// ideality n at 25 °C. Throws EOutsideModel naming "n" or "Ns" unless n is
// finite and positive and Ns ≥ 1.
double ModifiedIdeality(double n, int Ns);

// Throws EOutsideModel naming the first parameter outside the module's
// domain: "IL_ref" (finite, ≥ 0), "I0_ref" (finite, > 0), "Rs" (finite,
// ≥ 0), "Rsh_ref" (> 0, +infinity allowed), "a_ref" (finite, > 0),
// "alpha_sc", "EgRef" (finite, > 0), "dEgdT", "Adjust" (finite), "Ns", "Np"
// (≥ 1), "Area" (finite and > 0, or NaN for not known).
void CheckModuleDomain(const TModuleParameters& module);

// Returns the five parameters of the whole module (Np strings: IL and I0
// times Np, Rs and Rsh divided by Np) at the condition, each within a few
// units in the last place of the exact translation of the given doubles (IL
// of the magnitude of its two terms; I0 within 3·(|x| + 8) units, x =
// EgRef/(k·Tref) − Eg/(k·Tk) its exponent, |x| < 15 from −40 to 90 °C for
// silicon). Throws EOutsideModel naming "G" (finite, from 0 to
// MaximumIrradiance), "Tc" (finite,
// above −273.15 °C) or a module parameter (CheckModuleDomain), and naming
// "Tc" or "G" when the translated photocurrent would be negative or a
// translated parameter would leave the double range. A PVsyst module
// (Model) is translated by TranslatePvsyst instead.
TDiodeParameters TranslateToCondition(const TModuleParameters& module, TOperatingCondition condition);

// The figures of a module at a condition.
struct TModuleFigures {
    TDiodeParameters Parameters;  // TranslateToCondition's five parameters
    TDiodeFigures Diode;          // the exact model's figures of those parameters
    double Efficiency;            // %, Pmax/(G·Area)·100; NaN when Area is not known or G = 0
};

// Returns Tc + 273.15 in K to within an ulp, 273.15 taken beyond its double
// so that the low kelvin temperatures keep their digits. Throws
// EOutsideModel naming "Tc" unless it is finite and above −273.15 °C.
double CellKelvin(double Tc);

// Returns the module's figures at the condition: ExactFigures of the
// translated parameters (same solver, same promise) and the efficiency.
// Throws what TranslateToCondition and ExactFigures throw, and
// EOutsideModel naming "Area" when the area is so small that the
// efficiency is not a finite number.
TModuleFigures ModuleFigures(const TModuleParameters& module, TOperatingCondition condition);

// EfficiencyWarning's rule for a module, naming "Area": an efficiency above
// 100 % says the area is too small for the module (or missing a factor of
// Np). Nothing up to 100 % or when the efficiency is not known.
std::optional<TFigureWarning> ModuleEfficiencyWarning(const TModuleParameters& module, TOperatingCondition condition,
                                                      const TModuleFigures& figures);

// A module curve's automatic voltages: count evenly spaced from 0 V to
// (1 + ModuleCurveOvershoot)·Voc, both ends included; in the dark (no Voc)
// to 40·a, where the diode carries e^40 times I0, far enough to show its
// knee. count is at least 2.
inline constexpr double ModuleCurveOvershoot = 0.05;
std::vector<double> ModuleCurveVoltages(const TModuleFigures& figures, std::size_t count);
