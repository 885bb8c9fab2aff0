// The check of a datasheet fit with the exact model: the fitted module's
// figures at the reference condition and at 25 °C + ΔT, computed by the
// exact model of the translated parameters, against the datasheet.
#pragma once

#include "fit/datasheet.h"

// The residuals of the module as written and its own temperature
// coefficients (see TDatasheetResiduals and TDatasheetFit).
struct TDatasheetCheck {
    TDatasheetResiduals Residuals;
    double BetaVoc = 0;   // V/K
    double GammaPmp = 0;  // %/K
};

// Returns the check of fit against d. Throws the exact model's errors when
// the fitted parameters lie outside its domain.
TDatasheetCheck ExactDatasheetCheck(const TDatasheet& d, const TDatasheetFit& fit);
