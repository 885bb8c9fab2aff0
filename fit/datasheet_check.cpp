// TEMPORARY until the exact diode model lands: the solver's own evaluation.
#include "fit/datasheet_check.h"
#include <cmath>
#include "fit/datasheet_solver.h"
using namespace datasheet_solver;
TDatasheetResiduals ExactDatasheetResiduals(const TDatasheet& d, const TDatasheetFit& f)
{
    TTargets t{d.Isc, d.Voc, d.Imp, d.Vmp, AlphaIscAbsolute(d) * (1 - f.Adjust / 100),
               BetaVocAbsolute(d) * (1 + f.Adjust / 100), d.Bandgap};
    auto r = Residuals(t, {f.IL_ref, f.I0_ref, f.Rs, f.Rsh_ref, f.a_ref});
    TDatasheetResiduals out;
    out.Isc = r[0]; out.Voc = r[1]; out.Imp = r[2]; out.Vmp = r[3]; out.VocHot = r[4];
    double Vm, Im;
    MaximumPower({f.IL_ref, f.I0_ref, f.Rs, f.Rsh_ref, f.a_ref}, d.Vmp, d.Imp, Vm, Im);
    out.Vmp = Vm / d.Vmp - 1; out.Imp = Im / d.Imp - 1;
    return out;
}
