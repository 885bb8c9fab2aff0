// The solver behind FitDatasheet, apart from the exact check: the
// conditions' residuals, the damped least-squares iteration and the maximum
// power at the hot condition. Internal to the fit library and its tests.
#pragma once

#include <array>
#include <vector>

#include "core/module.h"
#include "fit/datasheet.h"

namespace datasheet_solver {

// Boltzmann's constant in eV/K and the reference cell temperature in K,
// those of the module translation.
inline constexpr double kBoltzmannEv = BoltzmannEV;
inline constexpr double TrefK = ReferenceKelvin;

// The five unknowns in SI units.
struct TUnknowns {
    double IL, I0, Rs, Rsh, a;
};

// The models that meet the four conditions at the reference condition form
// a one-parameter family; the fifth condition (Voc at 25 °C + ΔT) picks one
// member. Where no member with Rs ≥ 0 and Rsh > 0 meets it, the family's
// ends are the candidates for the nearest model: no shunt conductance
// (Rsh = +infinity) or no series resistance (Rs = 0), either taking the
// fifth condition's place.
enum class TFamilyEnd { None, OpenShunt, NoSeries };

// What one set of conditions asks for: the datasheet values and the
// coefficients as the conditions use them (αIsc', βVoc in A/K, V/K).
struct TTargets {
    double Isc, Voc, Imp, Vmp;
    double Alpha, Beta;
    TBandgap Bandgap;
    TFamilyEnd End = TFamilyEnd::None;
};

// I0 at 25 °C + step relative to I0_ref: (T/Tref)³·exp(Eg_ref/(k·Tref) − Eg/(k·T)).
double SaturationRatio(const TBandgap& bandgap, double step);

// The five conditions' residuals divided by Isc, at x (SI units).
std::array<double, 5> Residuals(const TTargets& t, const TUnknowns& x);

// Result of one damped least-squares run.
struct TSolveResult {
    TUnknowns X{};
    double WorstResidual = 0;  // max |residual| / Isc
    int Iterations = 0;
    bool Converged = false;
    bool RsAtBound = false;    // Rs held at 0 at the end
};

// Runs the damped least-squares iteration from start on the scale
// (IL/Isc, ln(I0/Isc), Rs·Isc/Voc, ln(Rsh·Isc/Voc), a/Voc), with Rs ≥ 0.
TSolveResult Solve(const TTargets& t, const TUnknowns& start, int maxIterations = 100);

// The members of the family's end (OpenShunt or NoSeries) that meet the
// four reference conditions, found without a start: each end reduces to
// one equation in a (IL, I0 and the other resistance follow from a in
// closed form or by bisection), whose roots are bracketed on a grid of a
// from Voc/400 to Voc and bisected. Empty when the end has no member.
std::vector<TUnknowns> FamilyEndMembers(const TTargets& t);

// The open-circuit voltage at 25 °C + step of x translated as the conditions
// translate it (IL with t.Alpha, I0 with the bandgap, a with T), by Newton's
// method from Voc + Beta·step. NaN when it does not converge.
double HotOpenCircuit(const TTargets& t, const TUnknowns& x, double step);

// The maximum-power point (V, I) of the five parameters, by Newton's method
// from (V0, I0). Returns false when it does not converge.
bool MaximumPower(const TUnknowns& x, double V0, double I0guess, double& Vm, double& Im);

// The start from a given a: Rs, Rsh, IL, I0 from the explicit Lambert-W
// approximation of the maximum-power point.
TUnknowns StartFromA(const TTargets& t, double a);

// a from the Voc temperature coefficient (Voc ≈ a·ln(IL/I0) differentiated
// in T); NaN when the coefficients give no positive a.
double IdealityFromCoefficients(const TTargets& t);

}  // namespace datasheet_solver
