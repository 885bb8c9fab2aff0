#include "core/cell_model.h"

#include <cfloat>
#include <cmath>

#include "core/checked_math.h"

using checked::Add;
using checked::Div;
using checked::Mul;
using checked::Sub;

double ModelExp(double a)
{
    if (a >= ExpOverflowArgument)
        return INFINITY;
    if (a <= ExpUnderflowArgument)
        return 0.0;
    return std::exp(a);
}

namespace {

// The model with every operation checked: throws at the operation that
// fails, exactly where the hardware would signal.
[[gnu::noinline]] double CheckedModelCurrent(const TCellParameters& p, double SaturationCurrent, double V, double I)
{
    // Every step in its own statement, so the first failing operation is the
    // one that throws whatever the compiler's argument order.
    const double RsI = Mul(p.Rs, I);
    const double Vd = Sub(V, RsI);
    const double qVd = Mul(ElementaryCharge, Vd);
    const double nk = Mul(p.n, BoltzmannConstant);  // n·k first, then times T
    const double nkT = Mul(nk, p.T);
    const double a = Div(qVd, nkT);
    const double e = ModelExp(a);
    const double diode = Mul(Sub(e, 1.0), SaturationCurrent);
    const double shunt = Div(Vd, p.Rsh);
    const double sum = Add(diode, shunt);
    const double photo = Mul(p.Jph, p.S);
    return Sub(sum, photo);
}

bool Finite(double x) { return std::fabs(x) <= DBL_MAX; }  // false for ±inf and NaN

}  // namespace

double ModelCurrent(const TCellParameters& p, double SaturationCurrent, double V, double I)
{
    // The same operations first without checks. Addition, subtraction and
    // multiplication never turn an infinity or a NaN back into a finite
    // number; only the division by n·k·T and the exponential's limits can
    // absorb one (x/inf = 0, exp(-inf) = 0). So any fault on the way leaves a
    // non-finite n·k·T, exponent argument or model current: when all three
    // are finite, nothing failed and the result stands. Otherwise the checked
    // evaluation repeats the identical arithmetic and either throws at the
    // failing operation or returns a legitimate infinity.
    const double Vd = V - p.Rs * I;
    const double nkT = (p.n * BoltzmannConstant) * p.T;
    const double a = (ElementaryCharge * Vd) / nkT;
    const double model = ((ModelExp(a) - 1.0) * SaturationCurrent + Vd / p.Rsh) - p.Jph * p.S;
    if (Finite(nkT) & Finite(a) & Finite(model)) [[likely]]
        return model;
    return CheckedModelCurrent(p, SaturationCurrent, V, I);
}

TCurrentSearch::TCurrentSearch(const TCellParameters& parameters)
    : Parameters(parameters), Saturation(Mul(parameters.Jo, parameters.S))
{
}

double TCurrentSearch::Evaluate(double V, double I)
{
    ++EvaluationCount;
    return ModelCurrent(Parameters, Saturation, V, I);
}

double TCurrentSearch::FindCurrent(double V)
{
    // Once the trial current has passed the ceiling the loop does not run
    // and the last evaluation's current is returned again.
    while (Trial <= SearchCeiling) {
        Model = Evaluate(V, Trial);
        const double d = Sub(Trial, Model);
        if (std::fabs(d) < SearchTolerance)
            break;
        // Accumulated by repeated addition, never recomputed from a count:
        // the rounding of each addition is part of the result.
        Trial = Trial + SearchStep;
    }
    return Model;
}
