#include "core/cell_model.h"

#include <cfloat>
#include <cmath>

#include "core/checked_math.h"
#include "core/fast_search.h"
#include "core/model_arithmetic.h"

namespace {

// The model with every operation checked: throws at the operation that
// fails, exactly where the hardware would signal. Out of line: it is the
// rare path.
[[gnu::noinline]] double CheckedModelCurrent(const TCellParameters& p, double SaturationCurrent, double V, double I)
{
    return ComputeModelTerms<CheckedArithmetic>(p, SaturationCurrent, V, I).model;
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
    const TModelTerms t = ComputeModelTerms<PlainArithmetic>(p, SaturationCurrent, V, I);
    if (Finite(t.nkT) & Finite(t.a) & Finite(t.model)) [[likely]]
        return t.model;
    return CheckedModelCurrent(p, SaturationCurrent, V, I);
}

TCurrentSearch::TCurrentSearch(const TCellParameters& p, TSearchMethod method)
    : Parameters(p), Method(method), Saturation(checked::Mul(p.Jo, p.S))
{
    FiniteInputs = Finite(p.S) && Finite(p.Jo) && Finite(p.Jph) && Finite(p.Rs) && Finite(p.Rsh) && Finite(p.n) &&
                   Finite(p.T);
    Photo = p.Jph * p.S;
    Monotone = FiniteInputs && CertifiesMonotoneSweep(Parameters, Saturation, MemberWobble);
}

double TCurrentSearch::Evaluate(double V, double I)
{
    ++EvaluationCount;
    return ModelCurrent(Parameters, Saturation, V, I);
}

double TCurrentSearch::Scan(double V)
{
    // Once the trial current has passed the ceiling the loop does not run
    // and the last evaluation's current is returned again.
    while (Trial <= SearchCeiling) {
        Model = Evaluate(V, Trial);
        const double d = checked::Sub(Trial, Model);
        if (std::fabs(d) < SearchTolerance)
            break;
        // Accumulated by repeated addition, never recomputed from a count:
        // the rounding of each addition is part of the result.
        Trial = Trial + SearchStep;
    }
    return Model;
}
