#include "core/cell_model.h"

#include <cfloat>
#include <cmath>

#include "core/checked_math.h"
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

double SaturationCurrent(const TCellParameters& p) { return checked::Mul(p.Jo, p.S); }

double ScanCurrent(const TCellParameters& p, double saturation, double V, TScanPosition& at)
{
    // Once the trial current has passed the ceiling the loop does not run
    // and the last evaluation's current is returned again.
    while (at.Trial <= SearchCeiling) {
        ++at.Evaluations;
        at.Model = ModelCurrent(p, saturation, V, at.Trial);
        const double d = checked::Sub(at.Trial, at.Model);
        if (std::fabs(d) < SearchTolerance)
            break;
        // Accumulated by repeated addition, never recomputed from a count:
        // the rounding of each addition is part of the result.
        at.Trial = at.Trial + SearchStep;
    }
    return at.Model;
}
