// The check of a datasheet fit with the exact model: the fitted module's
// figures at the reference condition and at 25 °C + ΔT, computed by the
// exact model of the translated parameters, against the datasheet.
#pragma once

#include "fit/datasheet.h"

// Returns the relative residuals of fit against d (see TDatasheetResiduals).
// Throws the exact model's errors when the fitted parameters lie outside its
// domain.
TDatasheetResiduals ExactDatasheetResiduals(const TDatasheet& d, const TDatasheetFit& fit);
