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

TDatasheetResiduals ExactDatasheetResiduals(const TDatasheet& d, const TDatasheetFit& f)
{
    const TDiodeParameters reference{f.IL_ref, f.I0_ref, f.Rs, f.Rsh_ref, f.a_ref};
    const TDiodeFigures atRef = ExactFigures(reference);
    const TDiodeFigures hot = ExactFigures(HotParameters(f));
    const double step = DatasheetTemperatureStep;
    TDatasheetResiduals r;
    r.Isc = atRef.Isc / d.Isc - 1;
    r.Voc = atRef.Voc / d.Voc - 1;
    r.Imp = atRef.Imp / d.Imp - 1;
    r.Vmp = atRef.Vmp / d.Vmp - 1;
    const double vocHot = d.Voc + BetaVocAbsolute(d) * (1 + f.Adjust / 100) * step;
    r.VocHot = hot.Voc / vocHot - 1;
    if (!std::isnan(d.GammaPmp)) {
        const double gamma = (hot.Pmax / atRef.Pmax - 1) / step * 100;
        r.GammaPmp = gamma / d.GammaPmp - 1;
    }
    return r;
}
