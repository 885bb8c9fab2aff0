#include "core/cell_model.h"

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

double ModelCurrent(const TCellParameters& p, double SaturationCurrent, double V, double I)
{
    const double Vd = Sub(V, Mul(p.Rs, I));
    // The denominator is n·k first, then times T.
    const double a = Div(Mul(ElementaryCharge, Vd), Mul(Mul(p.n, BoltzmannConstant), p.T));
    const double e = ModelExp(a);
    const double diode = Mul(Sub(e, 1.0), SaturationCurrent);
    const double shunt = Div(Vd, p.Rsh);
    return Sub(Add(diode, shunt), Mul(p.Jph, p.S));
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
