// The exact check of a datasheet fit.
#include "fit/datasheet_check.h"

#include <cmath>

#include "core/exact.h"
#include "core/module.h"
#include "fit/datasheet_solver.h"

using namespace datasheet_solver;

namespace {

// The fitted module at 25 °C + ΔT, by the module translation itself.
TDiodeParameters HotParameters(const TDatasheetFit& f)
{
    return TranslateToCondition(DatasheetModule(f),
                                {ReferenceIrradiance, ReferenceCellTemperature + DatasheetTemperatureStep});
}

}  // namespace

TDatasheetCheck ExactDatasheetCheck(const TDatasheet& d, const TDatasheetFit& f)
{
    const TDiodeParameters reference{f.IL_ref, f.I0_ref, f.Rs, f.Rsh_ref, f.a_ref};
    const TDiodeFigures atRef = ExactFigures(reference);
    const TDiodeFigures hot = ExactFigures(HotParameters(f));
    const double step = DatasheetTemperatureStep;
    TDatasheetCheck check;
    TDatasheetResiduals& r = check.Residuals;
    r.Isc = atRef.Isc / d.Isc - 1;
    r.Voc = atRef.Voc / d.Voc - 1;
    r.Imp = atRef.Imp / d.Imp - 1;
    r.Vmp = atRef.Vmp / d.Vmp - 1;
    r.VocHot = hot.Voc / (d.Voc + BetaVocAbsolute(d) * step) - 1;
    check.BetaVoc = (hot.Voc - atRef.Voc) / step;
    check.GammaPmp = (hot.Pmax / atRef.Pmax - 1) / step * 100;
    if (!std::isnan(d.GammaPmp))
        r.GammaPmp = (check.GammaPmp - d.GammaPmp) / std::fabs(d.GammaPmp);
    return check;
}
